#pragma once
// Window-event codes and the event lists that the windows, the plug-ins and
// the front pass on each frame.
#include <cstdint>
#include <vector>

namespace zemno::utils {

// Window-event codes with their fixed values; the Python WindowEvent class
// publishes them. Replay files store these numbers, so a code never changes
// its value: new codes take new numbers at the end.
#define ZEMNO_WINDOW_EVENTS(X)                                                                               \
    X(QUIT, 0)                                                                                               \
    X(PRESS_ARROW_UP, 1)                                                                                     \
    X(PRESS_ARROW_DOWN, 2)                                                                                   \
    X(PRESS_ARROW_RIGHT, 3)                                                                                  \
    X(PRESS_ARROW_LEFT, 4)                                                                                   \
    X(PRESS_BUTTON_A, 5)                                                                                     \
    X(PRESS_BUTTON_B, 6)                                                                                     \
    X(PRESS_BUTTON_SELECT, 7)                                                                                \
    X(PRESS_BUTTON_START, 8)                                                                                 \
    X(RELEASE_ARROW_UP, 9)                                                                                   \
    X(RELEASE_ARROW_DOWN, 10)                                                                                \
    X(RELEASE_ARROW_RIGHT, 11)                                                                               \
    X(RELEASE_ARROW_LEFT, 12)                                                                                \
    X(RELEASE_BUTTON_A, 13)                                                                                  \
    X(RELEASE_BUTTON_B, 14)                                                                                  \
    X(RELEASE_BUTTON_SELECT, 15)                                                                             \
    X(RELEASE_BUTTON_START, 16)                                                                              \
    X(PRESS_SPEED_UP, 17)                                                                                    \
    X(RELEASE_SPEED_UP, 18)                                                                                  \
    X(STATE_SAVE, 19)                                                                                        \
    X(STATE_LOAD, 20)                                                                                        \
    X(PASS, 21)                                                                                              \
    X(SCREEN_RECORDING_TOGGLE, 22)                                                                           \
    X(PAUSE, 23)                                                                                             \
    X(UNPAUSE, 24)                                                                                           \
    X(PAUSE_TOGGLE, 25)                                                                                      \
    X(PRESS_REWIND_BACK, 26)                                                                                 \
    X(PRESS_REWIND_FORWARD, 27)                                                                              \
    X(RELEASE_REWIND_BACK, 28)                                                                               \
    X(RELEASE_REWIND_FORWARD, 29)                                                                            \
    X(WINDOW_FOCUS, 30)                                                                                      \
    X(WINDOW_UNFOCUS, 31)                                                                                    \
    X(_INTERNAL_TOGGLE_DEBUG, 32)                                                                            \
    X(_INTERNAL_RENDERER_FLUSH, 33)                                                                          \
    X(_INTERNAL_MOUSE, 34)                                                                                   \
    X(_INTERNAL_MARK_TILE, 35)                                                                               \
    X(SCREENSHOT_RECORD, 36)

enum WindowEventCode : int {
#define ZEMNO_EVENT_ENUM(name, value) name = value,
    ZEMNO_WINDOW_EVENTS(ZEMNO_EVENT_ENUM)
#undef ZEMNO_EVENT_ENUM
    WINDOW_EVENT_COUNT
};

namespace detail {
inline constexpr int WINDOW_EVENT_VALUES[] = {
#define ZEMNO_EVENT_VALUE(name, value) value,
    ZEMNO_WINDOW_EVENTS(ZEMNO_EVENT_VALUE)
#undef ZEMNO_EVENT_VALUE
};
constexpr bool window_event_values_count_up() {
    int expected = 0;
    for (int v : WINDOW_EVENT_VALUES)
        if (v != expected++) return false;
    return expected == WINDOW_EVENT_COUNT;
}
} // namespace detail
// Codes are 0 to WINDOW_EVENT_COUNT - 1 in list order, so the count can size code tables.
static_assert(detail::window_event_values_count_up(), "window-event codes must count up from 0 in list order");

// One input or command event. Mouse events (`WindowEventMouse` for scripts,
// code _INTERNAL_MOUSE) also carry the window and the pointer; the others keep -1.
struct WindowEvent {
    int32_t event = PASS;
    bool mouse = false;
    int32_t window_id = -1;
    int32_t mouse_x = -1;
    int32_t mouse_y = -1;
    int32_t mouse_button = -1;

    constexpr WindowEvent() = default;
    constexpr WindowEvent(int32_t code) : event(code) {}
    static constexpr WindowEvent mouse_event(int32_t code, int32_t window_id, int32_t x, int32_t y,
                                             int32_t button) {
        WindowEvent e(code);
        e.mouse = true;
        e.window_id = window_id;
        e.mouse_x = x;
        e.mouse_y = y;
        e.mouse_button = button;
        return e;
    }
    // An event and a bare code compare equal when the codes do.
    constexpr bool operator==(int32_t code) const { return event == code; }
    constexpr bool operator==(const WindowEvent &other) const { return event == other.event; }
};

// The events of one frame, as the plug-ins and the front pass them on. Lists
// are reused from frame to frame, so handling events allocates nothing.
using EventList = std::vector<WindowEvent>;

} // namespace zemno::utils
