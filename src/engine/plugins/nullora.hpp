#pragma once
// The dummy window: it shows nothing, switches the Motherboard's whole-screen
// rendering off when it opens, and logs the titles it is handed.
#include <string>

#include "plugins/ostrade.hpp"

namespace zemno::plugins {

namespace nullora {
// The value of the option "window_type" that selects this window.
inline constexpr const char *WINDOW_TYPE = "dummy";
inline constexpr const char *CONTEXT_ENABLED = "zemno.plugins.nullora.WindowDummy.enabled";
inline constexpr const char *CONTEXT_SET_TITLE = "zemno.plugins.nullora.WindowDummy.set_title";
} // namespace nullora

class WindowDummy : public ZemnoWindowPlugin {
  public:
    WindowDummy(PluginOptions &options, TitleSink &titles) noexcept : options_(options), titles_(titles) {}

    // Errors are reported and answer false.
    bool enabled() override;
    // The title goes to the log; errors are reported.
    void set_title(const std::string &title) override;
    // Called once the window is enabled: the Motherboard (if any) stops drawing.
    void open() noexcept;

  private:
    PluginOptions &options_;
    TitleSink &titles_;
};

} // namespace zemno::plugins
