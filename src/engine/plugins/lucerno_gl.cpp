// The OpenGL window's GLUT side, built when the build found OpenGL, freeglut and X11.
#include "plugins/lucerno.hpp"

#define GL_GLEXT_PROTOTYPES 1 // glWindowPos2i
#include <GL/freeglut.h>
#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstdarg>
#include <string>

#include "errors.hpp"

namespace zemno::plugins {

using namespace lucerno;

extern const bool lucerno::opengl_enabled = true;

namespace {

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

// One GLUT window. Its callbacks only record: they find their sink through
// the GLUT window's data and queue the input for the next event_pass.
class GLUTSink final : public OpenGLSink {
  public:
    GLUTSink(int32_t width, int32_t height) {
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
        glutReshapeFunc(glut_reshape);
        glutDisplayFunc(glut_display);
        pending_.reserve(EVENT_RESERVE);
    }
    ~GLUTSink() override { close(); }

    bool is_open() const noexcept override { return window_ != 0; }

    void draw(const uint8_t *pixels, double zoom) noexcept override {
        if (!window_) return;
        glutSetWindow(window_);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // GL fills pixel rectangles bottom-up; a negative vertical zoom from the
        // picture's top edge shows line 0 at the top without reordering the rows.
        glWindowPos2i(0, static_cast<GLint>(zoom * ROWS));
        // GL_UNSIGNED_INT_8_8_8_8 reads red from a word's top byte, as the screen
        // buffer holds it, whatever the byte order.
        glDrawPixels(COLS, ROWS, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8, pixels);
        glFlush();
    }

    void set_zoom(double zoom) noexcept override {
        if (!window_) return;
        glutSetWindow(window_);
        glPixelZoom(static_cast<GLfloat>(zoom), static_cast<GLfloat>(-zoom));
    }

    void set_title(const char *title) noexcept override {
        if (!window_) return;
        glutSetWindow(window_);
        glutSetWindowTitle(title);
    }

    void event_pass(std::vector<Input> &inputs) override {
        if (!window_) return;
        glutMainLoopEvent();
        flush_glut();
        inputs.insert(inputs.end(), pending_.begin(), pending_.end());
        pending_.clear();
    }

    void close() noexcept override {
        if (!window_) return;
        glutSetWindow(window_);
        glutSetWindowData(nullptr);
        glutDestroyWindow(window_);
        window_ = 0;
        // freeglut takes a window down in its next event pass; run one so it goes
        // now, and wait until the server has taken it down too.
        glutMainLoopEvent();
        if (glut_connection) XSync(glut_connection, False);
    }

  private:
    static GLUTSink *current() noexcept { return static_cast<GLUTSink *>(glutGetWindowData()); }

    static void queue(Input input) noexcept {
        GLUTSink *self = current();
        if (!self) return;
        try {
            self->pending_.push_back(input);
        } catch (...) {
            // Out of memory: the input is dropped rather than thrown through GLUT.
        }
    }

    static void glut_key(unsigned char key, int x, int y) { queue({Input::KEY, key, x, y}); }
    static void glut_key_up(unsigned char key, int x, int y) { queue({Input::KEY_UP, key, x, y}); }
    static void glut_special(int key, int x, int y) { queue({Input::SPECIAL, key, x, y}); }
    static void glut_special_up(int key, int x, int y) { queue({Input::SPECIAL_UP, key, x, y}); }
    static void glut_reshape(int width, int height) { queue({Input::RESHAPE, 0, width, height}); }
    static void glut_display() { queue({Input::DISPLAY, 0, 0, 0}); }
    // The user closed the window: GLUT destroys it after this returns.
    static void glut_close() {
        if (GLUTSink *self = current()) {
            glutSetWindowData(nullptr);
            self->window_ = 0;
        }
    }

    int window_ = 0; // GLUT's window id, 0 once the window is gone
    std::vector<Input> pending_;
};

} // namespace

std::unique_ptr<OpenGLSink> open_opengl_sink(int32_t width, int32_t height) {
    return std::make_unique<GLUTSink>(width, height);
}

} // namespace zemno::plugins
