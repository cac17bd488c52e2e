#pragma once
// Input disabling: every event of every frame is dropped before the tools, the
// game wrappers and the front see it.
#include "plugins/ostrade.hpp"
#include "utils_events.hpp"

namespace zemno::plugins {

namespace stolido {
inline constexpr const char *OPTION = "no_input";
inline constexpr const char *FLAG = "--no-input";
inline constexpr const char *HELP = "Disable all user-input (mostly for autonomous testing)";
inline constexpr const char *CONTEXT_ENABLED = "zemno.plugins.stolido.DisableInput.enabled";
} // namespace stolido

class DisableInput : public ZemnoPlugin {
  public:
    explicit DisableInput(PluginOptions &options) noexcept : options_(options) {}

    // The list the later plug-ins get is this plug-in's own, emptied each
    // frame; the front's list keeps what the windows put into it.
    utils::EventList &handle_events(utils::EventList &events) override;
    // The truth of the option; errors are reported and answer false.
    bool enabled() override;

  private:
    PluginOptions &options_;
    utils::EventList dropped_;
};

} // namespace zemno::plugins
