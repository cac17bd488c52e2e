#pragma once
// The script's side of the engine plug-ins' narrow interfaces: the options
// dictionary, and the module logger that takes a window's titles.
#include "common.hpp"

#include <string>

#include "plugins/ostrade.hpp"

namespace zemno::bind {

// The plug-in's options as the script gave them: `zemno_argv.get(key)`, read at each call.
class ScriptOptions final : public plugins::PluginOptions {
  public:
    explicit ScriptOptions(const plugins::ZemnoPlugin &plugin) noexcept : plugin_(plugin) {}
    bool is_true(const char *key) override;
    bool equals(const char *key, const char *value) override;

  private:
    const plugins::ZemnoPlugin &plugin_;
};

// The titles as their UTF-8 bytes on the `logger` of `module`, looked up at
// each call (a script may replace it).
class ScriptTitleLog final : public plugins::TitleSink {
  public:
    explicit ScriptTitleLog(nb::handle module) noexcept : module_(module) {}
    void log_title(const std::string &title) override;

  private:
    nb::handle module_;
};

// Engine plug-in T, built from its options, over the script's options.
template <class T> class WithScriptOptions : public T {
  public:
    WithScriptOptions() : T(options_) {}

  private:
    ScriptOptions options_{*this};
};

} // namespace zemno::bind
