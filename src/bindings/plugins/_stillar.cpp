// zemno.plugins._stillar: the engine's ScreenshotRecorder, the base of the
// script class zemno.plugins.stillar.ScreenshotRecorder, which writes the
// image. The sink calls that class's method by script-level lookup.
#include "common.hpp"
#include "plugins.hpp"

#include "plugins/stillar.hpp"

namespace nb = nanobind;
namespace zb = zemno::bind;
using zemno::plugins::ScreenshotRecorder;
using zemno::plugins::ZemnoPlugin;

namespace {

class ScriptScreenshot final : public zemno::plugins::ScreenshotSink {
  public:
    explicit ScriptScreenshot(const ZemnoPlugin &plugin) noexcept : plugin_(plugin) {}
    void screenshot_requested() override { zb::host_of(plugin_).attr("_screenshot_requested")(); }

  private:
    const ZemnoPlugin &plugin_;
};

class ScreenshotRecorderShell : public ScreenshotRecorder {
  public:
    ScreenshotRecorderShell() : ScreenshotRecorder(sink_) {}

  private:
    ScriptScreenshot sink_{*this};
};

} // namespace

NB_MODULE(_stillar, m) {
    zb::init_module(m);
    m.doc() = "The native base of zemno.plugins.stillar.ScreenshotRecorder: the screenshot request.";
    nb::module_::import_("zemno.plugins.ostrade");
    zb::bind_plugin<ScreenshotRecorderShell, ZemnoPlugin>(
        m, "ScreenshotRecorder", "The screenshot request; the image is the subclass's.");
}
