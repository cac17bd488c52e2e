#pragma once
// The headless window: it shows nothing while the renderer goes on drawing
// every frame, and logs the titles it is handed.
#include <string>

#include "plugins/ostrade.hpp"

namespace zemno::plugins {

namespace quietta {
// The value of the option "window_type" that selects this window.
inline constexpr const char *WINDOW_TYPE = "headless";
inline constexpr const char *CONTEXT_ENABLED = "zemno.plugins.quietta.WindowHeadless.enabled";
inline constexpr const char *CONTEXT_SET_TITLE = "zemno.plugins.quietta.WindowHeadless.set_title";
} // namespace quietta

class WindowHeadless : public ZemnoWindowPlugin {
  public:
    WindowHeadless(PluginOptions &options, TitleSink &titles) noexcept
        : WindowHeadless(options, titles, {quietta::WINDOW_TYPE, quietta::CONTEXT_ENABLED, quietta::CONTEXT_SET_TITLE}) {}

    // Errors are reported and answer false.
    bool enabled() override;
    // The title goes to the log; errors, a none title among them, are reported.
    void set_title(const Title &title) override;

  protected:
    // The option value that selects a window of this kind, and the names its
    // errors are reported under.
    struct Kind {
        const char *window_type;
        const char *context_enabled;
        const char *context_set_title;
    };
    WindowHeadless(PluginOptions &options, TitleSink &titles, const Kind &kind) noexcept
        : options_(options), titles_(titles), kind_(kind) {}

  private:
    PluginOptions &options_;
    TitleSink &titles_;
    Kind kind_;
};

} // namespace zemno::plugins
