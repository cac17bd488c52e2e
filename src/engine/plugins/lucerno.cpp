#include "plugins/lucerno.hpp"

#include <cstdarg>
#include <cstdio>
#include <span>
#include <string>

#include "core/lcd_renderer.hpp"
#include "errors.hpp"

#if ZEMNO_HAVE_OPENGL
#define GL_GLEXT_PROTOTYPES 1 // glWindowPos2i
#include <GL/freeglut.h>
#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#endif

namespace zemno::plugins {

using namespace lucerno;

#if ZEMNO_HAVE_OPENGL
extern const bool lucerno::opengl_enabled = true;
#else
extern const bool lucerno::opengl_enabled = false;
#endif

namespace {

// Room for the keys of a busy frame before the queues grow.
constexpr size_t EVENT_RESERVE = 64;

// The character of a key byte, which must be ASCII.
char ascii_key(uint8_t c) {
    if (c >= 0x80) {
        char message[96];
        std::snprintf(message, sizeof message, MSG_KEY_NOT_ASCII, c);
        raise(ErrorType::Value, message);
    }
    return static_cast<char>(c);
}

// A special-key code as the signed byte the translation compares.
int8_t special_key(int32_t c) {
    if (c < -128 || c > 127) raise(ErrorType::Overflow, std::string(MSG_SPECIAL_KEY_RANGE));
    return static_cast<int8_t>(c);
}

#if ZEMNO_HAVE_OPENGL
static_assert(KEYBOARD_SPECIAL[0].key == GLUT_KEY_UP && KEYBOARD_SPECIAL[1].key == GLUT_KEY_DOWN &&
              KEYBOARD_SPECIAL[2].key == GLUT_KEY_LEFT && KEYBOARD_SPECIAL[3].key == GLUT_KEY_RIGHT);

// Called by freeglut: nothing may unwind through it, so a failing log call is reported.
void glut_warning(const char *fmt, va_list args) {
    try {
        host::vlogf(logger.name(), host::WARNING, fmt, args);
    } catch (...) {
        host::report_current_exception(CONTEXT_GLUT_WARNING);
    }
}

// freeglut ends the process when it cannot open its display or find a GL
// visual, so ask the display first; once started, GLUT stays for the
// process (it cannot be initialised twice).
void start_glut() {
    static bool started = false;
    if (started) return;
    Display *display = XOpenDisplay(nullptr);
    if (!display) raise(ErrorType::Generic, std::string(MSG_INIT_FAILED));
    int error_base = 0, event_base = 0;
    const bool glx = glXQueryExtension(display, &error_base, &event_base);
    XCloseDisplay(display);
    if (!glx) raise(ErrorType::Generic, std::string(MSG_INIT_FAILED));

    int argc = 1;
    char name[] = "zemno";
    char *argv[] = {name, nullptr};
    glutInitWarningFunc(glut_warning);
    glutInit(&argc, argv);
    // A closed window leaves the process running, so stop still writes its files.
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
    started = true;
}

// GLUT's own connection to the display. freeglut sends what an event pass
// asked for (a window taken down, say) only at its next pass; flushing after
// each pass makes a closed window go at once.
Display *glut_connection = nullptr;

void flush_glut() noexcept {
    if (glut_connection) XFlush(glut_connection);
}

WindowOpenGL *current_window() noexcept {
    return static_cast<WindowOpenGL *>(glutGetWindowData());
}
#endif

} // namespace

WindowOpenGL::~WindowOpenGL() {
    close_window();
}

void WindowOpenGL::open() {
    const int32_t width = ostrade::window_extent(scaled_width);
    const int32_t height = ostrade::window_extent(scaled_height);
#if ZEMNO_HAVE_OPENGL
    if (window_) close_window();
    start_glut();
    glutInitDisplayMode(GLUT_SINGLE | GLUT_RGBA);
    glutInitWindowSize(width, height);
    window_ = glutCreateWindow(WINDOW_TITLE);
    if (!glut_connection) glut_connection = glXGetCurrentDisplay();
    glutSetWindowData(this);
    glutKeyboardFunc(glut_key);
    glutKeyboardUpFunc(glut_key_up);
    glutSpecialFunc(glut_special);
    glutSpecialUpFunc(glut_special_up);
    glutCloseFunc(glut_close);
    events.emplace();
    events->reserve(EVENT_RESERVE);
    input_.reserve(EVENT_RESERVE);
    zoom = scale;
    apply_zoom();
    glutReshapeFunc(glut_reshape);
    glutDisplayFunc(glut_display);
#else
    (void)width;
    (void)height;
    raise(ErrorType::Generic, std::string(MSG_INIT_FAILED));
#endif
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
#if ZEMNO_HAVE_OPENGL
    if (!window_) return;
    glutMainLoopEvent();
    flush_glut();
#endif
    for (const Input &input : input_) deliver(input);
    input_.clear();
    if (reshaped_) {
        reshaped_ = false;
        ZEMNO_GUARD(CONTEXT_GLRESHAPE, _glreshape(reshape_width_, reshape_height_));
    }
    if (redisplay_) {
        redisplay_ = false;
        ZEMNO_GUARD(CONTEXT_GLDRAW, _gldraw());
    }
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
    }
}

void WindowOpenGL::set_title(const std::string &title) {
#if ZEMNO_HAVE_OPENGL
    if (!window_) return;
    glutSetWindow(window_);
    glutSetWindowTitle(title.c_str());
#else
    (void)title;
#endif
}

void WindowOpenGL::stop() {
    close_window();
}

void WindowOpenGL::close_window() noexcept {
#if ZEMNO_HAVE_OPENGL
    if (!window_) return;
    glutSetWindow(window_);
    glutSetWindowData(nullptr);
    glutDestroyWindow(window_);
    window_ = 0;
    // freeglut takes a window down in its next event pass; run one so it goes now.
    glutMainLoopEvent();
    flush_glut();
#endif
    input_.clear();
    reshaped_ = redisplay_ = false;
}

void WindowOpenGL::_glkeyboard(char c, int32_t, int32_t, bool up) {
    try {
        const std::span<const CharKey> table =
            up ? std::span<const CharKey>(KEYBOARD_RELEASE) : std::span<const CharKey>(KEYBOARD_PRESS);
        for (const CharKey &k : table) {
            if (k.key != c) continue;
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
#if ZEMNO_HAVE_OPENGL
    if (!window_ || !renderer) return;
    glutSetWindow(window_);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // GL fills pixel rectangles bottom-up; a negative vertical zoom from the
    // picture's top edge shows line 0 at the top without reordering the rows.
    glWindowPos2i(0, static_cast<GLint>(zoom * ROWS));
    // GL_UNSIGNED_INT_8_8_8_8 reads red from a word's top byte, as the screen
    // buffer holds it, whatever the byte order.
    glDrawPixels(COLS, ROWS, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8, renderer->_screenbuffer_raw);
    glFlush();
#endif
}

void WindowOpenGL::_glreshape(int32_t width, int32_t height) {
    const int32_t s = reshape_zoom(width, height);
    scaled_width = double(s) * COLS;
    scaled_height = double(s) * ROWS;
    zoom = s;
    apply_zoom();
}

void WindowOpenGL::apply_zoom() noexcept {
#if ZEMNO_HAVE_OPENGL
    if (!window_) return;
    glutSetWindow(window_);
    glPixelZoom(static_cast<GLfloat>(zoom), static_cast<GLfloat>(-zoom));
#endif
}

void WindowOpenGL::_key(uint8_t c, int32_t x, int32_t y) {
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

// ---- GLUT's side: record, never call back into the plug-in here -------------

void WindowOpenGL::queue_input(Input::Kind kind, int key, int x, int y) noexcept {
#if ZEMNO_HAVE_OPENGL
    WindowOpenGL *self = current_window();
    if (!self) return;
    try {
        self->input_.push_back({kind, key, x, y});
    } catch (...) {
        // Out of memory: the key is dropped rather than thrown through GLUT.
    }
#else
    (void)kind, (void)key, (void)x, (void)y;
#endif
}

void WindowOpenGL::glut_key(unsigned char key, int x, int y) {
    queue_input(Input::KEY, key, x, y);
}
void WindowOpenGL::glut_key_up(unsigned char key, int x, int y) {
    queue_input(Input::KEY_UP, key, x, y);
}
void WindowOpenGL::glut_special(int key, int x, int y) {
    queue_input(Input::SPECIAL, key, x, y);
}
void WindowOpenGL::glut_special_up(int key, int x, int y) {
    queue_input(Input::SPECIAL_UP, key, x, y);
}

void WindowOpenGL::glut_reshape(int width, int height) {
#if ZEMNO_HAVE_OPENGL
    if (WindowOpenGL *self = current_window()) {
        self->reshaped_ = true;
        self->reshape_width_ = width;
        self->reshape_height_ = height;
    }
#else
    (void)width, (void)height;
#endif
}

void WindowOpenGL::glut_display() {
#if ZEMNO_HAVE_OPENGL
    if (WindowOpenGL *self = current_window()) self->redisplay_ = true;
#endif
}

// The user closed the window: GLUT destroys it after this returns.
void WindowOpenGL::glut_close() {
#if ZEMNO_HAVE_OPENGL
    if (WindowOpenGL *self = current_window()) {
        glutSetWindowData(nullptr);
        self->window_ = 0;
    }
#endif
}

} // namespace zemno::plugins
