#pragma once
// Auto-pause: the window's focus changes become the front's pause and unpause
// commands.
#include "plugins/ostrade.hpp"
#include "utils_events.hpp"

namespace zemno::plugins {

namespace lullen {
inline constexpr const char *OPTION = "autopause";
inline constexpr const char *FLAG = "--autopause";
inline constexpr const char *HELP = "Enable auto-pausing when window looses focus";
inline constexpr const char *CONTEXT_ENABLED = "zemno.plugins.lullen.AutoPause.enabled";
} // namespace lullen

class AutoPause : public ZemnoPlugin {
  public:
    explicit AutoPause(PluginOptions &options) noexcept : options_(options) {}

    // Each focus event adds one command at the end of the same list, in the
    // order of the events; the events themselves stay where they are.
    utils::EventList &handle_events(utils::EventList &events) override;
    // The truth of the option; errors are reported and answer false.
    bool enabled() override;

  private:
    PluginOptions &options_;
};

} // namespace zemno::plugins
