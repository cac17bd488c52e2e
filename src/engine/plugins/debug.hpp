#pragma once
// The debug window's place among the plug-ins: switched on by its option, it
// has no display of its own.
#include "plugins/ostrade.hpp"

namespace zemno::plugins {

namespace debug {
inline constexpr const char *OPTION = "debug";
inline constexpr const char *FLAG = "--debug";
inline constexpr const char *HELP = "Enable emulator debugging mode";
inline constexpr const char *CONTEXT_ENABLED = "zemno.plugins.debug.Debug.enabled";
} // namespace debug

class Debug : public ZemnoWindowPlugin {
  public:
    explicit Debug(PluginOptions &options) noexcept : options_(options) {}

    // The truth of the option; errors are reported and answer false.
    bool enabled() override;

  private:
    PluginOptions &options_;
};

} // namespace zemno::plugins
