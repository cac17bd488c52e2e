#pragma once
// The dummy window: a headless window that also switches the Motherboard's
// whole-screen rendering off when it opens.
#include "plugins/quietta.hpp"

namespace zemno::plugins {

namespace nullora {
// The value of the option "window_type" that selects this window.
inline constexpr const char *WINDOW_TYPE = "dummy";
inline constexpr const char *CONTEXT_ENABLED = "zemno.plugins.nullora.WindowDummy.enabled";
inline constexpr const char *CONTEXT_SET_TITLE = "zemno.plugins.nullora.WindowDummy.set_title";
} // namespace nullora

class WindowDummy : public WindowHeadless {
  public:
    WindowDummy(PluginOptions &options, TitleSink &titles) noexcept
        : WindowHeadless(options, titles, {nullora::WINDOW_TYPE, nullora::CONTEXT_ENABLED, nullora::CONTEXT_SET_TITLE}) {}

    // Called once the window is enabled: the Motherboard (if any) stops drawing.
    void open() noexcept;
};

} // namespace zemno::plugins
