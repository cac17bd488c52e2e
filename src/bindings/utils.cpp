// zemno.utils: window events, the save-state byte stream, STATE_VERSION, color_code.
#include "common.hpp"
#include "events.hpp"
#include "paths.hpp"
#include "streams.hpp"

#include "utils.hpp"
#include "utils_events.hpp"

namespace nb = nanobind;
using namespace nb::literals;
using zemno::bind::IntIOWrapper;
using zemno::bind::PyIntIOInterface;
using zemno::bind::WindowEventMouse;
using zemno::utils::IntIOInterface;
using zemno::utils::WindowEvent;

// Binds the event types, the state byte streams and a few helpers that the other script modules
// import. Events compare and hash as their integer code, so event objects, the code constants and
// plain ints can stand for one another in lists and dictionaries. The event class is bound first,
// then the int subclass for bare codes, and only then the class constants, which are instances of
// that subclass. Streams have two layers: an interface that scripts may subclass, and a wrapper
// over a file object that inherits the interface's script methods.
NB_MODULE(utils, m) {
    zemno::bind::init_module(m);
    m.doc() = "The utilities: window events (WindowEvent with its event codes, WindowEventMouse), the save-state "
              "byte streams (IntIOInterface, IntIOWrapper), STATE_VERSION and color_code.";
    namespace zb = zemno::bind;

    auto window_event = nb::class_<WindowEvent>(m, "WindowEvent", "An input or command event with one code.");
    // nanobind hands `__init__` raw storage, so the lambda constructs the event in place; if the
    // conversion of the code throws, no event has been built.
    window_event
        .def("__init__", [](WindowEvent *self, nb::handle code) { new (self) WindowEvent(zb::to_int<int32_t>(code)); },
             "event"_a, "An event of the code `event`; it compares equal to that bare code and hashes as it.")
        .def("__eq__",
             [](const WindowEvent &self, nb::handle other) -> nb::object {
                 // `code` is set only when event_code accepts the operand. Returning
                 // NotImplemented lets Python try the other operand and then fall back to
                 // identity, so `==` with a foreign object gives False and no error.
                 int32_t code;
                 if (!zb::event_code(other, code)) return nb::borrow(Py_NotImplemented);
                 return nb::bool_(code == self.event);
             })
        .def("__ne__",
             [](const WindowEvent &self, nb::handle other) -> nb::object {
                 // The refusal works as in `__eq__`, but here Python's fallback to identity makes
                 // `!=` with a foreign object True.
                 int32_t code;
                 if (!zb::event_code(other, code)) return nb::borrow(Py_NotImplemented);
                 return nb::bool_(code != self.event);
             })
        .def("__hash__", [](const WindowEvent &self) { return nb::hash(nb::int_(self.event)); })
        .def("__index__", [](const WindowEvent &self) { return self.event; })
        .def("__int__", [](const WindowEvent &self) { return self.event; })
        .def("__repr__", [](const WindowEvent &self) { return "WindowEvent(" + std::to_string(self.event) + ")"; });
    zb::def_uint_member(window_event, "event", &WindowEvent::event, "The event code.");

    // Bare codes are ints that also answer `event`, so lists may mix them with events.
    nb::object builtins = nb::module_::import_("builtins");
    nb::dict code_ns;
    // A getter alone makes the property read-only, and the conversion returns an exact int, not
    // another WindowEventCode.
    code_ns["event"] = builtins.attr("property")(
        nb::cpp_function([](nb::handle self) { return nb::int_(nb::borrow(self)); }, nb::is_method()), nb::none(),
        nb::none(), "The code itself, as a plain int.");
    // Without this entry type() would take the module name from whatever Python frame is running
    // the import.
    code_ns["__module__"] = "zemno.utils";
    code_ns["__doc__"] = "An event code: an int that also answers `event`, as an event does. The class constants of "
                         "WindowEvent are of this type.";
    // Empty slots keep instances free of a `__dict__`, so a code cannot pick up stray attributes.
    code_ns["__slots__"] = nb::tuple();
    // Same as a class statement with int as its base: arithmetic, comparison and hashing are those
    // of int.
    nb::object code_type =
        builtins.attr("type")("WindowEventCode", nb::make_tuple(builtins.attr("int")), code_ns);
    m.attr("WindowEventCode") = code_type;
// The name serves as both the attribute and the enumerator. key_dictionary in the vindara module
// looks constants up by these names, so a renamed event must change in the shared list and not
// here alone.
#define ZEMNO_EVENT_ATTR(name, value) window_event.attr(#name) = code_type(static_cast<int>(zemno::utils::name));
    ZEMNO_WINDOW_EVENTS(ZEMNO_EVENT_ATTR)
#undef ZEMNO_EVENT_ATTR

    auto mouse = nb::class_<WindowEventMouse, WindowEvent>(m, "WindowEventMouse",
                                                            "A mouse event with window and position.");
    mouse.def(
        "__init__",
        [](WindowEventMouse *self, nb::handle code, nb::handle window_id, nb::handle mouse_x, nb::handle mouse_y,
           nb::handle mouse_button) {
            // All four details default to -1, so a call with only a code gives an event whose
            // window, position and button are all marked unknown.
            new (self) WindowEventMouse(WindowEvent::mouse_event(
                zb::to_int<int32_t>(code), zb::to_int<int32_t>(window_id), zb::to_int<int32_t>(mouse_x),
                zb::to_int<int32_t>(mouse_y), zb::to_int<int32_t>(mouse_button)));
        },
        "event"_a, "window_id"_a = -1, "mouse_x"_a = -1, "mouse_y"_a = -1, "mouse_button"_a = -1,
        "A mouse event of the code `event` with the window's id, the pointer's position and the button; -1 where "
        "not known.");
    zb::def_uint_member(mouse, "window_id", &WindowEventMouse::window_id, "The id of the window, or -1.");
    zb::def_uint_member(mouse, "mouse_x", &WindowEventMouse::mouse_x, "The pointer's x in the window, or -1.");
    zb::def_uint_member(mouse, "mouse_y", &WindowEventMouse::mouse_y, "The pointer's y in the window, or -1.");
    zb::def_uint_member(mouse, "mouse_button", &WindowEventMouse::mouse_button, "The button, or -1.");

    // The second template argument is the trampoline through which engine calls reach a script
    // subclass. IntIOWrapper binds no read or write of its own, so scripts use these entries for
    // it too.
    nb::class_<IntIOInterface, PyIntIOInterface>(m, "IntIOInterface", "A byte stream for state blocks.")
        .def(nb::init<>(), "A stream whose write() and read() a subclass defines.")
        .def("write", [](IntIOInterface &s, nb::handle byte) { return s.write(zb::to_u8(byte)); }, "byte"_a.none(),
             "Writes one byte (0 to 255) and returns how many were stored, 1 or 0; a subclass defines it.")
        .def("read", &IntIOInterface::read, "Reads one byte; a subclass defines it.")
        .def("failed", &IntIOInterface::failed,
             "True once a read ran past the end of the data or a write could not be stored; the base says False.")
        .def("flush", &IntIOInterface::flush, "Passes buffered bytes on; the base has none.")
        .def("read_16bit", &IntIOInterface::read_16bit, "Two bytes read as one 16-bit number, low byte first.")
        .def("peek", &IntIOInterface::peek, "The next byte read() would give, or -1 at the end.")
        .def("write_16bit", [](IntIOInterface &s, nb::handle value) { s.write_16bit(zb::to_u16(value)); },
             "value"_a.none(), "Writes `value` (0 to 0xFFFF) as two bytes, low byte first.");

    nb::class_<IntIOWrapper, IntIOInterface>(m, "IntIOWrapper", "A buffered byte stream over a file-like object.")
        .def(nb::init<nb::object>(), "file"_a,
             "A stream over the binary file-like object `file`, moving bytes in blocks. The object's position ends "
             "where the stream stopped; from one that cannot seek, no byte beyond those read is taken.")
        .def_prop_ro("file", &IntIOWrapper::file, "The wrapped file-like object.");

    // Diagnostics of the host bridge: an engine log line, and a guarded engine write.
    m.def("_log", [](const char *logger, int level, const char *message) { zemno::host::log(logger, level, message); });
    m.def("_report_write_16bit", [](IntIOInterface &stream, nb::handle value, const char *context) {
        // The conversion stands outside the guard: an unusable value raises in the caller, and
        // only the stream write runs under `context`.
        uint16_t v = zb::to_u16(value);
        ZEMNO_GUARD(context, stream.write_16bit(v));
    });

    // The one writer of the package's files, for its Python modules.
    m.def("_replace_file", &zb::replace_file, "path"_a, "data"_a,
          "Replaces the file at path with data (any bytes-like object): written beside it under a new name, "
          "synced and renamed over it (a link is followed, the mode kept); a failure leaves the old file as it "
          "was.");

    m.attr("STATE_VERSION") = zemno::utils::STATE_VERSION;
    m.def(
        "color_code",
        [](nb::handle byte1, nb::handle byte2, nb::handle offset) {
            // The mask keeps the bit number within one byte, so offsets wrap at 8: 13 & 7 is 5,
            // the bit of pixel x = 2, since 7 - 2 = 5.
            return zemno::utils::color_code(zb::to_u8(byte1), zb::to_u8(byte2), zb::to_int<uint8_t>(offset) & 7);
        },
        "byte1"_a, "byte2"_a, "offset"_a, "Colour number 0..3 of one tile-row pixel; pass bit 7 - x for pixel x.");
}
