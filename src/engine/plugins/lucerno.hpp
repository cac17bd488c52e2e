#pragma once
// The OpenGL window: draws the renderer's screen buffer into a GLUT window
// with OpenGL pixel operations and turns its keyboard input into window
// events. GL and GLUT stay in lucerno_gl.cpp, behind the OpenGLSink
// interface; that file is built only when the build found them
// (opengl_enabled), and without it open() fails. The window's own logic is
// the same over any sink; tests supply a recording one.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host.hpp"
#include "plugins/ostrade.hpp"
#include "utils_events.hpp"

namespace zemno::plugins {

namespace lucerno {
inline constexpr int32_t ROWS = 144;
inline constexpr int32_t COLS = 160;

inline constexpr Logger logger{"zemno.plugins.lucerno"};

// True when this build has OpenGL and freeglut.
extern const bool opengl_enabled;

// The option value "window_type" that selects this window.
inline constexpr const char *WINDOW_TYPE = "OpenGL";
inline constexpr const char *WINDOW_TITLE = "Zemno";

inline constexpr const char *LOG_MISSING_DEPENDENCY =
    "Missing depencency \"PyOpenGL\". OpenGL window disabled";
inline constexpr std::string_view MSG_INIT_FAILED = "OpenGL couldn't initialize!";
inline constexpr std::string_view MSG_SPECIAL_KEY_RANGE = "value too large to convert to char";
inline constexpr std::string_view MSG_NO_EVENTS = "'NoneType' object has no attribute 'append'";

inline constexpr const char *CONTEXT_SET_TITLE = "zemno.plugins.lucerno.WindowOpenGL.set_title";
inline constexpr const char *CONTEXT_KEY = "zemno.plugins.lucerno.WindowOpenGL._key";
inline constexpr const char *CONTEXT_GLUT_WARNING = "zemno.plugins.lucerno.WindowOpenGL._glut_warning";
inline constexpr const char *CONTEXT_KEY_UP = "zemno.plugins.lucerno.WindowOpenGL._keyUp";
inline constexpr const char *CONTEXT_SPEC = "zemno.plugins.lucerno.WindowOpenGL._spec";
inline constexpr const char *CONTEXT_SPEC_UP = "zemno.plugins.lucerno.WindowOpenGL._specUp";
inline constexpr const char *CONTEXT_GLKEYBOARD = "zemno.plugins.lucerno.WindowOpenGL._glkeyboard";
inline constexpr const char *CONTEXT_GLKEYBOARDSPECIAL =
    "zemno.plugins.lucerno.WindowOpenGL._glkeyboardspecial";
inline constexpr const char *CONTEXT_GLDRAW = "zemno.plugins.lucerno.WindowOpenGL._gldraw";
inline constexpr const char *CONTEXT_GLRESHAPE = "zemno.plugins.lucerno.WindowOpenGL._glreshape";

// A character key and the event it queues.
struct CharKey {
    char key;
    int32_t event;
};

// Character keys on the way down and on the way up, in the order they are
// tested; case counts, and a character in neither table queues nothing.
inline constexpr std::array<CharKey, 7> KEYBOARD_PRESS{{
    {'a', utils::PRESS_BUTTON_A},
    {'s', utils::PRESS_BUTTON_B},
    {27, utils::QUIT}, // escape
    {' ', utils::PRESS_SPEED_UP},
    {'i', utils::SCREEN_RECORDING_TOGGLE},
    {8, utils::PRESS_BUTTON_SELECT}, // backspace
    {13, utils::PRESS_BUTTON_START}, // carriage return
}};
inline constexpr std::array<CharKey, 8> KEYBOARD_RELEASE{{
    {'a', utils::RELEASE_BUTTON_A},
    {'s', utils::RELEASE_BUTTON_B},
    {'z', utils::STATE_SAVE},
    {'x', utils::STATE_LOAD},
    {' ', utils::RELEASE_SPEED_UP},
    {8, utils::RELEASE_BUTTON_SELECT}, // backspace
    {13, utils::RELEASE_BUTTON_START}, // carriage return
    {'o', utils::SCREENSHOT_RECORD},
}};

// GLUT's special keys that queue events: the arrows.
struct SpecialKey {
    int32_t key;
    int32_t press;
    int32_t release;
};
inline constexpr std::array<SpecialKey, 4> KEYBOARD_SPECIAL{{
    {101, utils::PRESS_ARROW_UP, utils::RELEASE_ARROW_UP},       // GLUT_KEY_UP
    {103, utils::PRESS_ARROW_DOWN, utils::RELEASE_ARROW_DOWN},   // GLUT_KEY_DOWN
    {100, utils::PRESS_ARROW_LEFT, utils::RELEASE_ARROW_LEFT},   // GLUT_KEY_LEFT
    {102, utils::PRESS_ARROW_RIGHT, utils::RELEASE_ARROW_RIGHT}, // GLUT_KEY_RIGHT
}};

// The whole-number zoom at which the screen fits a window of `width` x
// `height` pixels; at least 1.
constexpr int32_t reshape_zoom(int32_t width, int32_t height) noexcept {
    const int32_t s = height / ROWS < width / COLS ? height / ROWS : width / COLS;
    return s < 1 ? 1 : s;
}

// Room for the input of a busy frame before the queues grow.
inline constexpr size_t EVENT_RESERVE = 64;

// One callback of the window system, recorded during an event pass and
// handled after it: a key byte or special-key code going down or up, a new
// window size, a request to redraw.
struct Input {
    enum Kind : uint8_t { KEY, KEY_UP, SPECIAL, SPECIAL_UP, RESHAPE, DISPLAY } kind;
    int32_t key, x, y; // RESHAPE: x and y are the new width and height
};
} // namespace lucerno

// Where the OpenGL window draws, and what its window system reports.
// The GLUT implementation comes from open_opengl_sink().
class OpenGLSink {
  public:
    virtual ~OpenGLSink() = default;
    // False once the window is gone, closed here or by its user.
    virtual bool is_open() const noexcept = 0;
    // Draws ROWS x COLS pixel words (0xRRGGBBAA, row after row) at pixel zoom
    // `zoom`, screen line 0 at the top, anchored at the lower-left corner.
    virtual void draw(const uint8_t *pixels, double zoom) noexcept = 0;
    // The pixel zoom later draws use.
    virtual void set_zoom(double zoom) noexcept = 0;
    virtual void set_title(const char *title) noexcept = 0;
    // Runs one non-blocking pass over the window system's events and appends
    // what it reported for this window since the last pass, in order.
    virtual void event_pass(std::vector<lucerno::Input> &inputs) = 0;
    // Destroys the window at once; once the window is gone, calls do nothing.
    virtual void close() noexcept = 0;
};

// Opens a window of `width` x `height`, single-buffered RGBA, titled "Zemno".
// GLUT starts on the first call in the process, once a display with GL
// answers; closing the window later ends neither GLUT nor the process.
// Raises ErrorType::Generic "OpenGL couldn't initialize!" without such a
// display or without OpenGL in this build.
std::unique_ptr<OpenGLSink> open_opengl_sink(int32_t width, int32_t height);

class WindowOpenGL : public ZemnoWindowPlugin {
  public:
    WindowOpenGL() = default;
    // Also destroys a window that stop() has not destroyed.
    ~WindowOpenGL() override;

    // Opens the GLUT window (open_opengl_sink) at the scaled resolution,
    // truncated to whole pixels, after closing an open one; raises what
    // open_opengl_sink raises, ErrorType::Overflow for a size outside int32_t.
    void open();
    // The same over another sink (tests): the pixel zoom becomes `scale` and
    // `events` an empty list.
    void open(std::unique_ptr<OpenGLSink> sink);
    bool is_open() const noexcept { return sink_ && sink_->is_open(); }

    // Moves the queued key events to the end of `events`.
    utils::EventList &handle_events(utils::EventList &events) override;
    // Draws, then runs one pass over the window system's events and handles
    // what it reported after the pass, so nothing unwinds through GLUT: the
    // keys in order, then the last new size, then one redraw.
    void post_tick() override;
    // A none title is reported, and the window keeps its title.
    void set_title(const Title &title) override;
    // Destroys the window; twice is harmless.
    void stop() override;

    // Queues the event of character key `c` from the press or release table.
    // Errors (no `events` on a window that never opened) are reported.
    virtual void _glkeyboard(char c, int32_t x, int32_t y, bool up);
    // Queues the event of an arrow's special-key code.
    virtual void _glkeyboardspecial(int8_t c, int32_t x, int32_t y, bool up);
    // Draws the screen buffer, screen line 0 at the top, anchored at the
    // window's lower-left corner.
    virtual void _gldraw();
    // Picks the largest whole-number zoom that fits and records it in the
    // scaled resolution and the pixel zoom; `scale` keeps its value.
    virtual void _glreshape(int32_t width, int32_t height);

    // The keyboard callbacks: the key byte must be ASCII (else Error::not_ascii),
    // a special-key code within -128..127 (else ErrorType::Overflow).
    void _key(uint8_t c, int32_t x, int32_t y);
    void _keyUp(uint8_t c, int32_t x, int32_t y);
    void _spec(int32_t c, int32_t x, int32_t y);
    void _specUp(int32_t c, int32_t x, int32_t y);

    // Key events queued since the last handle_events, in arrival order; none
    // until the window opens.
    std::optional<utils::EventList> events;
    // The pixel zoom of the picture: `scale` when opened, then each reshape's choice.
    double zoom = 0.0;

  private:
    void event_pass();
    void deliver(const lucerno::Input &input) noexcept;
    void close_window() noexcept;
    void apply_zoom() noexcept;

    std::unique_ptr<OpenGLSink> sink_;
    // The inputs of the current event pass.
    std::vector<lucerno::Input> input_;
};

} // namespace zemno::plugins
