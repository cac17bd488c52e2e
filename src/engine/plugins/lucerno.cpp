/*
 * Runs the emulator window over whatever sink it is given: each tick draws the screen buffer, lets
 * the sink collect input, and only then acts on that input. Keys pass through the range checks and
 * lookup tables into `events`, which `handle_events` drains into the caller's list. The pixel zoom
 * is shared state: opening and reshaping set it, and each draw reads it. Nothing is queued until
 * `open` has created `events`, and closing the window leaves that list in place.
 */
#include "plugins/lucerno.hpp"

#include <span>
#include <string>

#include "core/lcd_renderer.hpp"
#include "errors.hpp"

namespace zemno::plugins {

using namespace lucerno;

namespace {

// The character of a key byte, which must be ASCII.
char ascii_key(uint8_t c) {
    if (c >= 0x80) throw Error::not_ascii(std::string(1, static_cast<char>(c)));
    return static_cast<char>(c);
}

// A special-key code as the signed byte the translation compares.
int8_t special_key(int32_t c) {
    // Checked before narrowing, since a code such as 357 would otherwise wrap to 101 and pass for
    // the up arrow.
    if (c < -128 || c > 127) raise(ErrorType::Overflow, std::string(MSG_SPECIAL_KEY_RANGE));
    return static_cast<int8_t>(c);
}

} // namespace

WindowOpenGL::~WindowOpenGL() {
    close_window();
}

void WindowOpenGL::open() {
    // Both sizes are worked out before the old window closes, so a size that overflows leaves that
    // window open.
    const int32_t width = ostrade::window_extent(scaled_width);
    const int32_t height = ostrade::window_extent(scaled_height);
    if (is_open()) close_window();
    open(open_opengl_sink(width, height));
}

void WindowOpenGL::open(std::unique_ptr<OpenGLSink> sink) {
    if (is_open()) close_window();
    sink_ = std::move(sink);
    // Reopening starts a fresh list, so events not yet fetched from an earlier window are dropped.
    events.emplace();
    events->reserve(EVENT_RESERVE);
    input_.reserve(EVENT_RESERVE);
    zoom = scale;
    apply_zoom();
}

utils::EventList &WindowOpenGL::handle_events(utils::EventList &list) {
    if (!events) return list;
    list.insert(list.end(), events->begin(), events->end());
    events->clear();
    return list;
}

void WindowOpenGL::post_tick() {
    ZEMNO_GUARD(CONTEXT_GLDRAW, _gldraw());
    event_pass();
}

void WindowOpenGL::event_pass() {
    if (!is_open()) return;
    sink_->event_pass(input_);
    // Resizes and redraws are collapsed: reports of 320x288 and then 480x432 in one pass cause a
    // single reshape, to 480x432.
    bool reshaped = false, redisplay = false;
    int32_t width = 0, height = 0;
    for (const Input &input : input_) {
        switch (input.kind) {
        case Input::RESHAPE:
            reshaped = true;
            width = input.x;
            height = input.y;
            break;
        case Input::DISPLAY: redisplay = true; break;
        default: deliver(input); break;
        }
    }
    // The sink appends to this buffer, so keys left in it would be delivered again on the next
    // tick.
    input_.clear();
    // Reshaping comes first so that the redraw already uses the new zoom.
    if (reshaped) ZEMNO_GUARD(CONTEXT_GLRESHAPE, _glreshape(width, height));
    if (redisplay) ZEMNO_GUARD(CONTEXT_GLDRAW, _gldraw());
}

void WindowOpenGL::deliver(const Input &input) noexcept {
    switch (input.kind) {
    case Input::KEY:
        ZEMNO_GUARD(CONTEXT_KEY, _key(static_cast<uint8_t>(input.key), input.x, input.y));
        break;
    case Input::KEY_UP:
        ZEMNO_GUARD(CONTEXT_KEY_UP, _keyUp(static_cast<uint8_t>(input.key), input.x, input.y));
        break;
    case Input::SPECIAL:
        ZEMNO_GUARD(CONTEXT_SPEC, _spec(input.key, input.x, input.y));
        break;
    case Input::SPECIAL_UP:
        ZEMNO_GUARD(CONTEXT_SPEC_UP, _specUp(input.key, input.x, input.y));
        break;
    default:
        break;
    }
}

void WindowOpenGL::set_title(const Title &title) {
    if (const std::string *text = ostrade::title_text(title, lucerno::CONTEXT_SET_TITLE))
        if (is_open()) sink_->set_title(text->c_str());
}

void WindowOpenGL::stop() {
    close_window();
}

void WindowOpenGL::close_window() noexcept {
    // Tests the pointer rather than `is_open()`, so the sink of a window its user closed is
    // released too.
    if (sink_) {
        sink_->close();
        sink_.reset();
    }
    input_.clear();
}

void WindowOpenGL::_glkeyboard(char c, int32_t, int32_t, bool up) {
    try {
        const std::span<const CharKey> table =
            up ? std::span<const CharKey>(KEYBOARD_RELEASE) : std::span<const CharKey>(KEYBOARD_PRESS);
        for (const CharKey &k : table) {
            if (k.key != c) continue;
            // Checked only after a match, so an unmapped key is ignored even when no list exists.
            if (!events) raise(ErrorType::Attribute, std::string(MSG_NO_EVENTS));
            events->push_back(k.event);
            break;
        }
    } catch (...) {
        host::report_current_exception(CONTEXT_GLKEYBOARD);
    }
}

void WindowOpenGL::_glkeyboardspecial(int8_t c, int32_t, int32_t, bool up) {
    try {
        for (const SpecialKey &k : KEYBOARD_SPECIAL) {
            if (k.key != c) continue;
            if (!events) raise(ErrorType::Attribute, std::string(MSG_NO_EVENTS));
            events->push_back(up ? k.release : k.press);
        }
    } catch (...) {
        host::report_current_exception(CONTEXT_GLKEYBOARDSPECIAL);
    }
}

void WindowOpenGL::_gldraw() {
    if (is_open() && renderer) sink_->draw(renderer->screenbuffer_raw(), zoom);
}

void WindowOpenGL::_glreshape(int32_t width, int32_t height) {
    // For 500x300, 300 / 144 gives 2 and 500 / 160 gives 3; the smaller wins, so the scaled size
    // becomes 320x288. A later `open()` takes its window size from these fields.
    const int32_t s = reshape_zoom(width, height);
    scaled_width = double(s) * COLS;
    scaled_height = double(s) * ROWS;
    zoom = s;
    apply_zoom();
}

void WindowOpenGL::apply_zoom() noexcept {
    if (is_open()) sink_->set_zoom(zoom);
}

void WindowOpenGL::_key(uint8_t c, int32_t x, int32_t y) {
    // The conversion runs outside the try block of `_glkeyboard`, so a non-ASCII byte throws out
    // of this method to its caller.
    _glkeyboard(ascii_key(c), x, y, false);
}
void WindowOpenGL::_keyUp(uint8_t c, int32_t x, int32_t y) {
    _glkeyboard(ascii_key(c), x, y, true);
}
void WindowOpenGL::_spec(int32_t c, int32_t x, int32_t y) {
    _glkeyboardspecial(special_key(c), x, y, false);
}
void WindowOpenGL::_specUp(int32_t c, int32_t x, int32_t y) {
    _glkeyboardspecial(special_key(c), x, y, true);
}

} // namespace zemno::plugins
