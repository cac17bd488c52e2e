// zemno.plugins._cinevel: the engine's ScreenRecorder, the base of the script
// class zemno.plugins.cinevel.ScreenRecorder, which holds the frames and writes
// the GIF. The sink calls that class's methods by script-level lookup.
#include "common.hpp"
#include "plugins.hpp"

#include "plugins/cinevel.hpp"

namespace nb = nanobind;
namespace zb = zemno::bind;
using zemno::plugins::ScreenRecorder;
using zemno::plugins::ZemnoPlugin;

namespace {

// Turns the engine's recording events into calls on the Python object behind the plugin. The
// method is looked up by name at each event, so the subclass's version is found, and an exception
// raised there comes back through the engine as a C++ exception.
class ScriptRecording final : public zemno::plugins::RecordingSink {
  public:
    explicit ScriptRecording(const ZemnoPlugin &plugin) noexcept : plugin_(plugin) {}
    void recording_started() override { zb::host_of(plugin_).attr("_recording_started")(); }
    void add_screen() override { zb::host_of(plugin_).attr("_add_screen")(); }
    void recording_stopped() override { zb::host_of(plugin_).attr("_recording_stopped")(); }

  private:
    // Not owned: the plugin has to outlive the sink, which holds here because the sink is a member
    // of that same plugin.
    const ZemnoPlugin &plugin_;
};

class ScreenRecorderShell : public ScreenRecorder {
  public:
    // Bases are constructed before members, so `sink_` does not exist yet when its reference is
    // handed over. ScreenRecorder's constructor may store the reference but must not call through
    // it.
    ScreenRecorderShell() : ScreenRecorder(sink_) {}

  private:
    ScriptRecording sink_{*this};
};

} // namespace

NB_MODULE(_cinevel, m) {
    zb::init_module(m);
    m.doc() = "The native base of zemno.plugins.cinevel.ScreenRecorder: the recording toggle and the frame per "
              "tick.";
    nb::module_::import_("zemno.plugins.ostrade");
    // The shell is what gets registered, so each script subclass carries its own sink and has to
    // provide _recording_started, _add_screen and _recording_stopped. Assigning `recording` only
    // sets the field: it sends no start or stop event to the sink.
    zb::bind_plugin<ScreenRecorderShell, ZemnoPlugin>(
        m, "ScreenRecorder", "The recording toggle and the frame per tick; the images are the subclass's.")
        .def_prop_rw(
            "recording", [](const ScreenRecorderShell &r) { return r.recording; },
            [](ScreenRecorderShell &r, nb::handle value) { r.recording = zb::to_bool(value); }, nb::arg("value").none(),
            "True while a recording runs.");
}
