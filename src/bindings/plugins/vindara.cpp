// zemno.plugins.vindara: WindowSDL2, the SDL2 window, with the key tables
// KEY_DOWN and KEY_UP and the event pump sdl2_event_pump.
#include "common.hpp"
#include "events.hpp"
#include "plugins.hpp"

#include <cstdio>

#include "plugins/vindara.hpp"

namespace nb = nanobind;
using namespace nb::literals;
namespace zb = zemno::bind;

namespace zemno::plugins::vindara {
inline constexpr const char *CONTEXT_ENABLED = "zemno.plugins.vindara.WindowSDL2.enabled";
inline constexpr const char *MSG_EVENTS_TYPE = "Argument 'events' has incorrect type (expected list, got %s)";
nb::handle module;
} // namespace zemno::plugins::vindara

namespace zemno::bind {

namespace vindara = plugins::vindara;

namespace {

// The event of a key from the module's tables as they are now: a script may
// change the dictionaries or bind the names to others. Asked only at key events.
utils::WindowEvent script_key(void *, int32_t key, bool down) {
    nb::object table = vindara::module.attr(down ? "KEY_DOWN" : "KEY_UP");
    return event_from(table.attr("get")(nb::int_(key), nb::int_(int(utils::PASS))));
}

// The names of the event codes, in code order.
constexpr const char *EVENT_NAMES[] = {
#define ZEMNO_EVENT_NAME(name, value) #name,
    ZEMNO_WINDOW_EVENTS(ZEMNO_EVENT_NAME)
#undef ZEMNO_EVENT_NAME
};

// A key table as a dictionary from key symbol to the WindowEvent class constant of its code.
nb::dict key_dictionary(vindara::KeyTable table) {
    nb::object window_event = nb::module_::import_("zemno.utils").attr("WindowEvent");
    nb::dict d;
    for (const vindara::KeyBinding &b : table) d[nb::int_(b.key)] = window_event.attr(EVENT_NAMES[b.event]);
    return d;
}

// Appends the engine's events to a script's list (or whatever `events` is, by its `append`).
void append_events(nb::handle events, const utils::EventList &found) {
    if (found.empty()) return;
    nb::object append = events.attr("append");
    for (const utils::WindowEvent &e : found) append(event_object(e));
}

nb::object script_pump(nb::handle events) {
    if (!events.is_none() && !PyList_Check(events.ptr())) {
        char message[160];
        std::snprintf(message, sizeof message, vindara::MSG_EVENTS_TYPE, Py_TYPE(events.ptr())->tp_name);
        raise(PyExc_TypeError, message);
    }
    utils::EventList found;
    try {
        plugins::sdl2_event_pump(found, &script_key, nullptr);
    } catch (...) {
        append_events(events, found); // what came before the failing event stays
        throw;
    }
    append_events(events, found);
    return nb::borrow(events);
}

} // namespace

// The script class WindowSDL2: the engine's window, enabled by the option
// "window_type", translating keys through the module's tables.
class WindowSDL2Shell : public plugins::WindowSDL2 {
  public:
    bool enabled() override {
        try {
            // The dictionary is read twice, as a missing key and none both mean this window.
            return option_is(*this, "window_type", vindara::WINDOW_TYPE) || option(*this, "window_type").is_none();
        } catch (...) {
            host::report_current_exception(vindara::CONTEXT_ENABLED);
            return false;
        }
    }
    utils::EventList &handle_events(utils::EventList &events) override {
        plugins::sdl2_event_pump(events, &script_key, nullptr);
        return events;
    }
};

} // namespace zemno::bind

NB_MODULE(vindara, m) {
    namespace vindara = zemno::plugins::vindara;
    using zemno::bind::WindowSDL2Shell;
    zb::init_module(m);
    m.doc() = "WindowSDL2, the SDL2 window (window_type \"SDL2\", the default), with its key tables KEY_DOWN and "
              "KEY_UP (SDL key symbol to event code) and the event pump sdl2_event_pump.";
    nb::module_::import_("zemno.plugins.ostrade");
    nb::module_::import_("zemno.utils");
    vindara::module = m;

    m.attr("ROWS") = vindara::ROWS;
    m.attr("COLS") = vindara::COLS;
    m.attr("KEY_DOWN") = zb::key_dictionary(vindara::KEY_DOWN);
    m.attr("KEY_UP") = zb::key_dictionary(vindara::KEY_UP);
    m.def("sdl2_event_pump", &zb::script_pump, "events"_a.none(),
          "Appends a window event for each pending SDL event it translates to `events` and returns it.");

    zb::bind_plugin<WindowSDL2Shell, zemno::plugins::ZemnoWindowPlugin>(
        m, "WindowSDL2", "Shows the screen in an SDL2 window, paces the frames and reads keyboard, mouse and focus.",
        "True when the option \"window_type\" is \"SDL2\" or None, or missing. The plug-in manager asks once, "
        "right after building it.")
        .def(
            "__init__",
            [](nb::handle self, nb::handle zemno, nb::handle vostra, nb::handle zemno_argv) {
                if (zb::window_init_to_open(self, zemno, vostra, zemno_argv))
                    static_cast<WindowSDL2Shell &>(zb::plugin_of(self)).open();
            },
            "zemno"_a.none(), "vostra"_a.none(), "zemno_argv"_a.none(),
            "Builds the window base and, when enabled, opens the SDL2 window at the scaled resolution.");
}
