// zemno.plugins.cinevel: ScreenRecorder, which captures the screen once per tick
// between two SCREEN_RECORDING_TOGGLE events and writes the frames into one
// looping GIF in the "recordings" folder. A frame without the toggle, while no
// recording runs, costs no call into the host; Pillow is reached only to
// capture and to save.
#include "common.hpp"
#include "plugins.hpp"

#include <algorithm>

namespace nb = nanobind;
using namespace nb::literals;
namespace zb = zemno::bind;

namespace zemno::plugins {

namespace cinevel {
inline constexpr int32_t FPS = 60;
inline constexpr const char *FOLDER = "recordings";
inline constexpr const char *TIME_PATTERN = "-%Y.%m.%d-%H.%M.%S.gif";

inline constexpr const char *CONTEXT_ENABLED = "zemno.plugins.cinevel.ScreenRecorder.enabled";
inline constexpr const char *CONTEXT_POST_TICK = "zemno.plugins.cinevel.ScreenRecorder.post_tick";
inline constexpr const char *LOG_MISSING_PILLOW =
    "zemno.plugins.cinevel: Missing dependency \"Pillow\". Recording disabled";
inline constexpr const char *LOG_STARTED = "ScreenRecorder started";
inline constexpr const char *LOG_SAVING = "ScreenRecorder saving...";
inline constexpr const char *LOG_SAVED = "Screen recording saved in {}";
inline constexpr const char *LOG_NO_FRAMES = "Screen recording failed: no frames";
inline constexpr const char *LOG_SAVE_FAILED = "Screen recording could not be saved: %s";
nb::handle module;

// Milliseconds per frame for `fps` (any number), rounded to a multiple of 10
// with ties to even, as GIF players count: 20 at 60 frames per second.
nb::object frame_duration(nb::handle fps) {
    nb::object quotient = nb::int_(1000) / fps;
    return nb::int_(nb::module_::import_("builtins").attr("round")(quotient, -1));
}
} // namespace cinevel

class ScreenRecorder : public ZemnoPlugin {
  public:
    // The first toggle of a frame flips the recording; any further ones are ignored.
    utils::EventList &handle_events(utils::EventList &events) override {
        if (std::find(events.begin(), events.end(), utils::SCREEN_RECORDING_TOGGLE) == events.end())
            return events;
        bool was_recording = recording;
        recording = !was_recording;
        if (was_recording)
            // The frames stay for the next save; the toggle is spent, so the
            // recording stays stopped and the frame goes on.
            zb::save_or_log(*this, cinevel::module, cinevel::LOG_SAVE_FAILED);
        else
            zb::module_logger(cinevel::module).attr("info")(cinevel::LOG_STARTED);
        return events;
    }
    void post_tick() override {
        if (!recording) return;
        try {
            nb::object add_frame = zb::host_of(*this).attr("add_frame");
            add_frame(zb::py(zemno).attr("botsupport_manager")().attr("screen")().attr("screen_image")());
        } catch (...) {
            host::report_current_exception(cinevel::CONTEXT_POST_TICK);
        }
    }
    bool enabled() override {
        return zb::pillow_enabled(cinevel::module, cinevel::LOG_MISSING_PILLOW, cinevel::CONTEXT_ENABLED);
    }

    // Appends a copy of `frame` (a Pillow image of any mode) in mode "RGBA".
    void add_frame(nb::handle frame) { zb::py(frames).attr("append")(frame.attr("convert")("RGBA")); }

    // Writes the frames so far to `path` (none: the default name) at `fps`
    // frames per second, then starts a new, empty list. On an error the frames
    // are kept for the next save.
    void save(nb::handle path, nb::handle fps) {
        nb::object logger = zb::module_logger(cinevel::module);
        logger.attr("info")(cinevel::LOG_SAVING);
        nb::object target = path.is_none() ? zb::capture_path(*this, cinevel::FOLDER, cinevel::TIME_PATTERN)
                                           : nb::borrow(path);
        nb::object all = zb::py_object(frames);
        if (zb::to_bool(all)) {
            nb::object rest = all[nb::slice(nb::int_(1), nb::none(), nb::none())];
            nb::kwargs options;
            options["save_all"] = true;
            options["interlace"] = false;
            options["loop"] = 0;
            options["optimize"] = true;
            options["append_images"] = rest;
            options["duration"] = cinevel::frame_duration(fps);
            zb::save_image(all[0], target, options);
            logger.attr("info")(nb::str(cinevel::LOG_SAVED).attr("format")(target));
        } else {
            logger.attr("error")(cinevel::LOG_NO_FRAMES);
        }
        frames = zb::ref(nb::list());
    }

    bool recording = false;
    // The captured frames, oldest first: a list of Pillow images.
    host::Ref frames;

    int visit_refs(RefVisitor visit, void *context) override {
        if (int rc = visit(frames, context)) return rc;
        return ZemnoPlugin::visit_refs(visit, context);
    }
};

} // namespace zemno::plugins

NB_MODULE(cinevel, m) {
    zb::init_module(m);
    namespace cv = zemno::plugins::cinevel;
    using zemno::plugins::ScreenRecorder;
    nb::module_::import_("zemno.plugins.ostrade");
    cv::module = m;
    m.doc() = "Screen recorder: while a recording runs, one frame of the screen per tick; the toggle that "
              "ends it writes every frame into one looping GIF in the \"recordings\" folder.";
    auto cls = zb::bind_plugin<ScreenRecorder, zemno::plugins::ZemnoPlugin>(
        m, "ScreenRecorder",
        "Records the screen into an animated GIF between two SCREEN_RECORDING_TOGGLE events.");
    cls.def(
        "__init__",
        [](nb::handle self, nb::handle zemno, nb::handle vostra, nb::handle zemno_argv) {
            zb::plugin_init_function()(self, zemno, vostra, zemno_argv);
            auto &recorder = static_cast<ScreenRecorder &>(zb::plugin_of(self));
            recorder.recording = false;
            recorder.frames = zb::ref(nb::list());
        },
        nb::arg().none(), nb::arg().none(), nb::arg().none(),
        nb::sig("def __init__(self, zemno: object, vostra: object, zemno_argv: object, /) -> None"));
    cls.def_prop_rw(
        "recording", [](const ScreenRecorder &r) { return r.recording; },
        [](ScreenRecorder &r, nb::handle value) { r.recording = zb::to_bool(value); },
        nb::arg("value").none(), "True while a recording runs.");
    cls.def_prop_rw(
        "frames", [](const ScreenRecorder &r) { return zb::py_object(r.frames); },
        [](ScreenRecorder &r, nb::handle value) { r.frames = zb::ref(value); }, nb::arg("value").none(),
        "The frames captured so far, oldest first.");
    cls.def("add_frame", &ScreenRecorder::add_frame, "frame"_a.none(),
            "Adds frame, a Pillow image, to the recording.");
    cls.def("save", &ScreenRecorder::save, "path"_a.none() = nb::none(), "fps"_a.none() = cv::FPS,
            "Writes the frames so far to path (default: recordings/TITLE-time.gif) at fps frames per second "
            "and starts a new, empty list of frames.");

    m.def("frame_duration", &cv::frame_duration, "fps"_a.none(),
          "Milliseconds per frame for fps, rounded to a multiple of 10 (ties to even) as GIF players count.");
    m.attr("FPS") = cv::FPS;
    m.attr("WindowEvent") = nb::module_::import_("zemno.utils").attr("WindowEvent");
    zb::import_pillow(m);
    m.attr("logger") = nb::module_::import_("logging").attr("getLogger")("zemno.plugins.cinevel");
}
