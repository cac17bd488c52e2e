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

NB_MODULE(utils, m) {
    zemno::bind::init_module(m);
    namespace zb = zemno::bind;

    auto window_event = nb::class_<WindowEvent>(m, "WindowEvent", "An input or command event with one code.");
    window_event
        .def("__init__", [](WindowEvent *self, nb::handle code) { new (self) WindowEvent(zb::to_int<int32_t>(code)); },
             "event"_a)
        .def("__eq__",
             [](const WindowEvent &self, nb::handle other) -> nb::object {
                 int32_t code;
                 if (!zb::event_code(other, code)) return nb::borrow(Py_NotImplemented);
                 return nb::bool_(code == self.event);
             })
        .def("__ne__",
             [](const WindowEvent &self, nb::handle other) -> nb::object {
                 int32_t code;
                 if (!zb::event_code(other, code)) return nb::borrow(Py_NotImplemented);
                 return nb::bool_(code != self.event);
             })
        .def("__hash__", [](const WindowEvent &self) { return nb::hash(nb::int_(self.event)); })
        .def("__index__", [](const WindowEvent &self) { return self.event; })
        .def("__int__", [](const WindowEvent &self) { return self.event; })
        .def("__repr__", [](const WindowEvent &self) { return "WindowEvent(" + std::to_string(self.event) + ")"; });
    zb::def_uint_member(window_event, "event", &WindowEvent::event);

    // Bare codes are ints that also answer `event`, so lists may mix them with events.
    nb::object builtins = nb::module_::import_("builtins");
    nb::dict code_ns;
    code_ns["event"] = builtins.attr("property")(
        nb::cpp_function([](nb::handle self) { return nb::int_(nb::borrow(self)); }, nb::is_method()));
    code_ns["__module__"] = "zemno.utils";
    code_ns["__slots__"] = nb::tuple();
    nb::object code_type =
        builtins.attr("type")("WindowEventCode", nb::make_tuple(builtins.attr("int")), code_ns);
    m.attr("WindowEventCode") = code_type;
#define ZEMNO_EVENT_ATTR(name, value) window_event.attr(#name) = code_type(static_cast<int>(zemno::utils::name));
    ZEMNO_WINDOW_EVENTS(ZEMNO_EVENT_ATTR)
#undef ZEMNO_EVENT_ATTR

    auto mouse = nb::class_<WindowEventMouse, WindowEvent>(m, "WindowEventMouse",
                                                            "A mouse event with window and position.");
    mouse.def(
        "__init__",
        [](WindowEventMouse *self, nb::handle code, nb::handle window_id, nb::handle mouse_x, nb::handle mouse_y,
           nb::handle mouse_button) {
            new (self) WindowEventMouse(WindowEvent::mouse_event(
                zb::to_int<int32_t>(code), zb::to_int<int32_t>(window_id), zb::to_int<int32_t>(mouse_x),
                zb::to_int<int32_t>(mouse_y), zb::to_int<int32_t>(mouse_button)));
        },
        "event"_a, "window_id"_a = -1, "mouse_x"_a = -1, "mouse_y"_a = -1, "mouse_button"_a = -1);
    zb::def_uint_member(mouse, "window_id", &WindowEventMouse::window_id);
    zb::def_uint_member(mouse, "mouse_x", &WindowEventMouse::mouse_x);
    zb::def_uint_member(mouse, "mouse_y", &WindowEventMouse::mouse_y);
    zb::def_uint_member(mouse, "mouse_button", &WindowEventMouse::mouse_button);

    nb::class_<IntIOInterface, PyIntIOInterface>(m, "IntIOInterface", "A byte stream for state blocks.")
        .def(nb::init<>())
        .def("write", [](IntIOInterface &s, nb::handle byte) { return s.write(zb::to_u8(byte)); }, "byte"_a.none())
        .def("read", &IntIOInterface::read)
        .def("failed", &IntIOInterface::failed)
        .def("flush", &IntIOInterface::flush)
        .def("read_16bit", &IntIOInterface::read_16bit)
        .def("peek", &IntIOInterface::peek, "The next byte read() would give, or -1 at the end.")
        .def("write_16bit", [](IntIOInterface &s, nb::handle value) { s.write_16bit(zb::to_u16(value)); },
             "value"_a.none());

    nb::class_<IntIOWrapper, IntIOInterface>(m, "IntIOWrapper", "A buffered byte stream over a file-like object.")
        .def(nb::init<nb::object>(), "file"_a)
        .def_prop_ro("file", &IntIOWrapper::file);

    // Diagnostics of the host bridge: an engine log line, and a guarded engine write.
    m.def("_log", [](const char *logger, int level, const char *message) { zemno::host::log(logger, level, message); });
    m.def("_report_write_16bit", [](IntIOInterface &stream, nb::handle value, const char *context) {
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
            return zemno::utils::color_code(zb::to_u8(byte1), zb::to_u8(byte2), zb::to_int<uint8_t>(offset) & 7);
        },
        "byte1"_a, "byte2"_a, "offset"_a, "Colour number 0..3 of one tile-row pixel; pass bit 7 - x for pixel x.");
}
