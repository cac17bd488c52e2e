/*
 * Carries window events between Python objects and engine values. An incoming entry is tried as a
 * built event object, which is copied whole, and then as an int within int32. The list functions
 * run these single conversions entry by entry, and going out, the engine event's mouse flag picks
 * the class.
 */
#include "events.hpp"

namespace zemno::bind {

namespace {
// A WindowEvent whose C++ object exists (its __init__ ran).
bool built_event(nb::handle obj) { return nb::isinstance<utils::WindowEvent>(obj) && nb::inst_ready(obj); }
} // namespace

bool event_code(nb::handle obj, int32_t &code) noexcept {
    if (built_event(obj)) {
        code = nb::inst_ptr<utils::WindowEvent>(obj)->event;
        return true;
    }
    if (PyLong_Check(obj.ptr())) {
        int overflow = 0;
        long long v = PyLong_AsLongLongAndOverflow(obj.ptr(), &overflow);
        // -1 is also a valid code, so only a set error tells failure; it is cleared, since false
        // alone informs the caller.
        if (v == -1 && PyErr_Occurred()) {
            PyErr_Clear();
            return false;
        }
        if (!overflow && v >= INT32_MIN && v <= INT32_MAX) {
            code = static_cast<int32_t>(v);
            return true;
        }
    }
    return false;
}

utils::WindowEvent event_from(nb::handle obj) {
    if (built_event(obj)) return *nb::inst_ptr<utils::WindowEvent>(obj);
    int32_t code;
    if (event_code(obj, code)) return utils::WindowEvent(code);
    raise(PyExc_TypeError, "Cannot convert " + obj_type_name(obj) + " to " + WINDOW_EVENT_TYPE);
}

nb::object event_object(const utils::WindowEvent &event) {
    if (event.mouse) return nb::cast(WindowEventMouse(event));
    return nb::cast(event);
}

void events_from_list(nb::handle list, utils::EventList &out) {
    if (!PyList_Check(list.ptr()))
        raise(PyExc_TypeError, "Expected list, got " + obj_type_name(list));
    // Emptied only after the type check, so a non-list leaves `out` as it was.
    out.clear();
    Py_ssize_t n = PyList_GET_SIZE(list.ptr());
    for (Py_ssize_t i = 0; i < n; ++i)
        out.push_back(event_from(PyList_GET_ITEM(list.ptr(), i)));
}

nb::list events_to_list(const utils::EventList &events) {
    nb::list list;
    for (const auto &e : events) list.append(event_object(e));
    return list;
}

} // namespace zemno::bind
