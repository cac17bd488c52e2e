#pragma once
// Stand-ins for what the host gives the plug-ins: an options table and a
// title log, each noting what it was asked and able to fail as the host can.
#include <map>
#include <string>
#include <vector>

#include "errors.hpp"
#include "plugins/ostrade.hpp"

namespace plugin_doubles {

inline constexpr const char *MSG_HOST_FAILED = "the host failed";

// Options as texts; a value's truth is that it is not empty, as for a host string.
class OptionsDouble : public zemno::plugins::PluginOptions {
  public:
    OptionsDouble() = default;
    OptionsDouble(std::map<std::string, std::string> values) : values(std::move(values)) {}

    bool is_true(const char *key) override {
        const std::string *v = look_up(key);
        return v && !v->empty();
    }
    bool equals(const char *key, const char *value) override {
        const std::string *v = look_up(key);
        return v && *v == value;
    }

    std::map<std::string, std::string> values;
    // Every read raises, as when there is no options dictionary.
    bool fails = false;
    std::vector<std::string> asked;

  private:
    const std::string *look_up(const char *key) {
        asked.push_back(key);
        if (fails) zemno::raise(zemno::ErrorType::Attribute, MSG_HOST_FAILED);
        const auto it = values.find(key);
        return it == values.end() ? nullptr : &it->second;
    }
};

class TitleLogDouble : public zemno::plugins::TitleSink {
  public:
    void log_title(const std::string &title) override {
        titles.push_back(title);
        if (fails) zemno::raise(zemno::ErrorType::Runtime, MSG_HOST_FAILED);
    }

    std::vector<std::string> titles;
    bool fails = false;
};

} // namespace plugin_doubles
