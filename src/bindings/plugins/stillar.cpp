// zemno.plugins.stillar: ScreenshotRecorder, which writes the screen as a PNG
// file into the "screenshots" folder on SCREENSHOT_RECORD. A frame without the
// request costs no call into the host.
#include "common.hpp"
#include "plugins.hpp"

#include <algorithm>

namespace nb = nanobind;
using namespace nb::literals;
namespace zb = zemno::bind;

namespace zemno::plugins {

namespace stillar {
inline constexpr const char *FOLDER = "screenshots";
inline constexpr const char *TIME_PATTERN = "-%Y.%m.%d-%H.%M.%S.png";

inline constexpr const char *CONTEXT_ENABLED = "zemno.plugins.stillar.ScreenshotRecorder.enabled";
inline constexpr const char *LOG_MISSING_PILLOW =
    "zemno.plugins.stillar: Missing dependency \"Pillow\". Screenshots disabled";
inline constexpr const char *LOG_SAVED = "Screenshot saved in {}";
inline constexpr const char *LOG_SAVE_FAILED = "Screenshot could not be saved: %s";
nb::handle module;
} // namespace stillar

class ScreenshotRecorder : public ZemnoPlugin {
  public:
    // One shot per frame, however many requests it holds; every event passes on.
    utils::EventList &handle_events(utils::EventList &events) override {
        if (std::find(events.begin(), events.end(), utils::SCREENSHOT_RECORD) != events.end())
            zb::save_or_log(*this, stillar::module, stillar::LOG_SAVE_FAILED);
        return events;
    }
    bool enabled() override {
        return zb::pillow_enabled(stillar::module, stillar::LOG_MISSING_PILLOW, stillar::CONTEXT_ENABLED);
    }

    // Writes the current screen to `path` (none: the default name), in the
    // format Pillow takes from its extension.
    void save(nb::handle path) {
        nb::object target = path.is_none() ? zb::capture_path(*this, stillar::FOLDER, stillar::TIME_PATTERN)
                                           : nb::borrow(path);
        nb::object screen = zb::py(zemno).attr("botsupport_manager")().attr("screen")();
        zb::save_image(screen.attr("screen_image")(), target, nb::kwargs());
        zb::module_logger(stillar::module).attr("info")(nb::str(stillar::LOG_SAVED).attr("format")(target));
    }
};

} // namespace zemno::plugins

NB_MODULE(stillar, m) {
    zb::init_module(m);
    using zemno::plugins::ScreenshotRecorder;
    nb::module_::import_("zemno.plugins.ostrade");
    zemno::plugins::stillar::module = m;
    m.doc() =
        "Screenshot recorder: on SCREENSHOT_RECORD, the screen as a PNG file in the \"screenshots\" folder.";
    zb::bind_plugin<ScreenshotRecorder, zemno::plugins::ZemnoPlugin>(
        m, "ScreenshotRecorder",
        "Saves the screen as a PNG file on each SCREENSHOT_RECORD event (one per frame at most).")
        .def("save", &ScreenshotRecorder::save, "path"_a.none() = nb::none(),
             "Writes the current screen to path (default: screenshots/TITLE-time.png).");
    m.attr("WindowEvent") = nb::module_::import_("zemno.utils").attr("WindowEvent");
    zb::import_pillow(m);
    m.attr("logger") = nb::module_::import_("logging").attr("getLogger")("zemno.plugins.stillar");
}
