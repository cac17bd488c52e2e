#pragma once
// Window events between Python and the engine: the Python classes wrap
// utils::WindowEvent, and lists cross as EventLists. A list entry may be an
// event object or a bare code (an int, as the WindowEvent attributes are).
#include "common.hpp"

#include "utils_events.hpp"

namespace zemno::bind {

// The C++ type behind the script class WindowEventMouse.
struct WindowEventMouse : utils::WindowEvent {
    WindowEventMouse() = default;
    explicit WindowEventMouse(const utils::WindowEvent &e) : utils::WindowEvent(e) {}
};

inline constexpr const char *WINDOW_EVENT_TYPE = "zemno.utils.WindowEvent";

// The code of an event object or a bare code; false for anything else.
bool event_code(nb::handle obj, int32_t &code) noexcept;
// The engine event for a list entry; TypeError for an object that is neither.
utils::WindowEvent event_from(nb::handle obj);
// A new script object for an engine event (WindowEventMouse for mouse events).
nb::object event_object(const utils::WindowEvent &event);

// Replaces `out` with the entries of the Python list `list` (TypeError for a non-list).
void events_from_list(nb::handle list, utils::EventList &out);
nb::list events_to_list(const utils::EventList &events);

} // namespace zemno::bind
