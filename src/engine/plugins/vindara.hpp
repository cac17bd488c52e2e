#pragma once
// The SDL2 window: shows the renderer's screen buffer scaled into a resizable
// window, paces the frames to the target speed, and turns SDL's keyboard,
// pointer and focus events into window events. SDL itself stays in
// vindara.cpp, behind the VideoSink interface; tests supply their own sink.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "core/lcd.hpp"
#include "host.hpp"
#include "plugins/ostrade.hpp"
#include "utils_events.hpp"

namespace zemno::plugins {

namespace vindara {
inline constexpr int32_t ROWS = core::lcd::ROWS;
inline constexpr int32_t COLS = core::lcd::COLS;
// Bytes per screen row of packed 32-bit pixel words.
inline constexpr int32_t SCREEN_PITCH = COLS * 4;

inline constexpr Logger logger{"zemno.plugins.vindara"};

// The option value "window_type" that selects this window (a missing or none value does too).
inline constexpr const char *WINDOW_TYPE = "SDL2";
inline constexpr const char *WINDOW_TITLE = "Zemno";
inline constexpr const char *CONTEXT_SET_TITLE = "zemno.plugins.vindara.WindowSDL2.set_title";
// SDL numbers its windows from 1 once its video starts; focus changes count
// only for that first window, the one this plug-in opens before any other.
inline constexpr uint32_t FOCUS_WINDOW_ID = 1;

// mouse_button of a pointer event: motion and other buttons, left and right release.
inline constexpr int32_t MOUSE_BUTTON_NONE = -1;
inline constexpr int32_t MOUSE_BUTTON_LEFT = 0;
inline constexpr int32_t MOUSE_BUTTON_RIGHT = 1;

inline constexpr const char *LOG_VIDEO_FAILED = "SDL could not start its video subsystem: %s";
inline constexpr const char *LOG_WINDOW_FAILED = "SDL could not create the window: %s";
inline constexpr const char *LOG_ACCELERATED_FAILED =
    "SDL could not create an accelerated renderer (%s); trying the software renderer";
inline constexpr const char *LOG_RENDERER_FAILED = "SDL could not create a renderer: %s";
inline constexpr const char *LOG_TEXTURE_FAILED = "SDL could not create the screen texture: %s";

// One entry of a key table: an SDL key symbol (layout key, not position) and
// the window-event code it gives.
struct KeyBinding {
    int32_t key;
    int32_t event;
};
using KeyTable = std::span<const KeyBinding>;

// Key presses: the joypad, and the held speed-up and rewind keys.
inline constexpr std::array<KeyBinding, 11> KEY_DOWN{{
    {0x40000052, utils::PRESS_ARROW_UP},    // SDLK_UP
    {0x40000051, utils::PRESS_ARROW_DOWN},  // SDLK_DOWN
    {0x4000004F, utils::PRESS_ARROW_RIGHT}, // SDLK_RIGHT
    {0x40000050, utils::PRESS_ARROW_LEFT},  // SDLK_LEFT
    {'a', utils::PRESS_BUTTON_A},           // SDLK_a
    {'s', utils::PRESS_BUTTON_B},           // SDLK_s
    {'\r', utils::PRESS_BUTTON_START},      // SDLK_RETURN
    {'\b', utils::PRESS_BUTTON_SELECT},     // SDLK_BACKSPACE
    {' ', utils::PRESS_SPEED_UP},           // SDLK_SPACE
    {',', utils::PRESS_REWIND_BACK},        // SDLK_COMMA
    {'.', utils::PRESS_REWIND_FORWARD},     // SDLK_PERIOD
}};

// Key releases: the joypad and held keys again, and the commands, which act on release.
inline constexpr std::array<KeyBinding, 17> KEY_UP{{
    {0x40000052, utils::RELEASE_ARROW_UP},    // SDLK_UP
    {0x40000051, utils::RELEASE_ARROW_DOWN},  // SDLK_DOWN
    {0x4000004F, utils::RELEASE_ARROW_RIGHT}, // SDLK_RIGHT
    {0x40000050, utils::RELEASE_ARROW_LEFT},  // SDLK_LEFT
    {'a', utils::RELEASE_BUTTON_A},           // SDLK_a
    {'s', utils::RELEASE_BUTTON_B},           // SDLK_s
    {'\r', utils::RELEASE_BUTTON_START},      // SDLK_RETURN
    {'\b', utils::RELEASE_BUTTON_SELECT},     // SDLK_BACKSPACE
    {'z', utils::STATE_SAVE},                 // SDLK_z
    {'x', utils::STATE_LOAD},                 // SDLK_x
    {' ', utils::RELEASE_SPEED_UP},           // SDLK_SPACE
    {'p', utils::PAUSE_TOGGLE},               // SDLK_p
    {'i', utils::SCREEN_RECORDING_TOGGLE},    // SDLK_i
    {'o', utils::SCREENSHOT_RECORD},          // SDLK_o
    {0x1B, utils::QUIT},                      // SDLK_ESCAPE
    {',', utils::RELEASE_REWIND_BACK},        // SDLK_COMMA
    {'.', utils::RELEASE_REWIND_FORWARD},     // SDLK_PERIOD
}};

// The code `table` gives `key`, or PASS for a key it does not hold.
constexpr int32_t key_event(KeyTable table, int32_t key) noexcept {
    for (const KeyBinding &binding : table)
        if (binding.key == key) return binding.event;
    return utils::PASS;
}
} // namespace vindara

// Drains SDL's pending events and appends one window event for each it
// translates, in SDL's order, after what `events` holds: quit requests, key
// presses and releases through the two tables, focus changes of window 1 and
// pointer motion and button releases of any window. Throws only what
// appending throws.
void sdl2_event_pump(utils::EventList &events, vindara::KeyTable key_down = vindara::KEY_DOWN,
                     vindara::KeyTable key_up = vindara::KEY_UP);

// The event of a key symbol, pressed (`down`) or released, from tables that
// may change between events (a script's). What it throws leaves the pump,
// with the events appended before it kept.
using KeyLookup = utils::WindowEvent (*)(void *context, int32_t key, bool down);
// The same pump, asking `lookup` at each key event.
void sdl2_event_pump(utils::EventList &events, KeyLookup lookup, void *context);

// Where the SDL2 window's frames go, with the clock and the sleep it paces by.
// The SDL implementation comes from open_sdl2_video_sink().
class VideoSink {
  public:
    virtual ~VideoSink() = default;
    // Shows ROWS x COLS pixel words (0xRRGGBBAA, row after row) stretched over the window.
    virtual void show(const uint8_t *pixels) noexcept = 0;
    virtual void set_title(const char *title) noexcept = 0;
    // Seconds on a monotonic clock.
    virtual double clock() noexcept = 0;
    virtual void delay(uint32_t ms) noexcept = 0;
    // Closes the window; later calls show nothing. Twice is harmless.
    virtual void close() noexcept = 0;
};

// Starts SDL's video subsystem (only that one) and opens a centred, resizable
// window of `width` x `height` titled "Zemno", with a renderer (accelerated,
// else software) and a 160 x 144 RGBA8888 streaming texture. A step that
// fails is logged as a warning with SDL's message; the sink then shows nothing.
std::unique_ptr<VideoSink> open_sdl2_video_sink(int32_t width, int32_t height);

class WindowSDL2 : public ZemnoWindowPlugin {
  public:
    WindowSDL2() = default;
    // Also closes a window that stop() has not closed.
    ~WindowSDL2() override;

    // Opens the SDL window at the scaled resolution, truncated to whole
    // pixels; raises ErrorType::Overflow when that does not fit int32_t.
    void open();
    // The same over another sink (tests); the deadline starts at 0.
    void open(std::unique_ptr<VideoSink> sink) noexcept;
    bool is_open() const noexcept { return sink_ != nullptr; }

    // Appends the frame's SDL events (sdl2_event_pump).
    utils::EventList &handle_events(utils::EventList &events) override;
    // Shows the renderer's screen buffer.
    void post_tick() override;
    // Closes the window and releases SDL's video subsystem; twice is harmless.
    void stop() override;
    // Waits for the frame's deadline, 1 / (60 x speed) s after the last one;
    // a frame that comes late moves the deadline to now instead. False when
    // not pacing: no open window, or a speed below 1.
    bool frame_limiter(int32_t speed) override;
    // A none title is reported, and the window keeps its title.
    void set_title(const Title &title) override;
    // What post_tick does, as an operation of its own.
    virtual void _update_display();

    // Deadline of the next frame on the sink's clock, in seconds.
    double _next_frame_time = 0.0;

  private:
    void show() noexcept;
    void close_sink() noexcept;

    std::unique_ptr<VideoSink> sink_;
};

} // namespace zemno::plugins
