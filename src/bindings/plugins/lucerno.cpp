// zemno.plugins.lucerno: WindowOpenGL, the OpenGL window, and opengl_enabled,
// whether this build has OpenGL and freeglut.
#include "botsupport.hpp"
#include "common.hpp"
#include "plugins.hpp"

#include "plugins/lucerno.hpp"

namespace nb = nanobind;
using namespace nb::literals;
namespace zb = zemno::bind;

namespace zemno::plugins::lucerno {
inline constexpr const char *CONTEXT_ENABLED = "zemno.plugins.lucerno.WindowOpenGL.enabled";
} // namespace zemno::plugins::lucerno

namespace zemno::bind {

namespace lucerno = plugins::lucerno;

// The script class WindowOpenGL: the engine's window, enabled by the option
// "window_type" when the build has OpenGL, keeping `_scaledresolution` in step
// with each reshape.
class WindowOpenGLShell : public plugins::WindowOpenGL {
  public:
    bool enabled() override {
        try {
            if (!option_is(*this, "window_type", lucerno::WINDOW_TYPE)) return false;
            if (lucerno::opengl_enabled) return true;
            // Construction asks several times; the user asked once.
            if (!missing_logged_) lucerno::logger.error("%s", lucerno::LOG_MISSING_DEPENDENCY);
            missing_logged_ = true;
            return false;
        } catch (...) {
            host::report_current_exception(lucerno::CONTEXT_ENABLED);
            return false;
        }
    }
    void _glreshape(int32_t width, int32_t height) override {
        plugins::WindowOpenGL::_glreshape(width, height);
        _scaledresolution =
            ref(nb::make_tuple(static_cast<int32_t>(scaled_width), static_cast<int32_t>(scaled_height)));
    }

  private:
    // The missing-dependency line was logged for this window.
    bool missing_logged_ = false;
};

namespace {

// A key byte as the script hands it to a keyboard callback: decoded as ASCII
// (UnicodeDecodeError beyond it), then matched against the one-character keys.
// Positions and codes, here and below, are truncated to integers.
void script_key(WindowOpenGLShell &window, nb::handle c, nb::handle x, nb::handle y, bool up) {
    nb::object text = c.attr("decode")("ascii");
    const int32_t xi = to_int_trunc<int32_t>(x), yi = to_int_trunc<int32_t>(y);
    // Only a one-character string can equal a key.
    if (!PyUnicode_Check(text.ptr()) || PyUnicode_GetLength(text.ptr()) != 1) return;
    window._glkeyboard(static_cast<char>(PyUnicode_ReadChar(text.ptr(), 0)), xi, yi, up);
}

// A special-key code as a signed byte, with the char conversion's message.
int32_t special_code(nb::handle c) {
    nb::object index = integer_of(c);
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
    if (overflow || v < INT8_MIN || v > INT8_MAX)
        raise(PyExc_OverflowError, std::string(lucerno::MSG_SPECIAL_KEY_RANGE));
    return static_cast<int32_t>(v);
}

void script_special(WindowOpenGLShell &window, nb::handle c, nb::handle x, nb::handle y, bool up) {
    const int32_t code = special_code(c);
    const int32_t xi = to_int_trunc<int32_t>(x), yi = to_int_trunc<int32_t>(y);
    if (up)
        window._specUp(code, xi, yi);
    else
        window._spec(code, xi, yi);
}

} // namespace

} // namespace zemno::bind

NB_MODULE(lucerno, m) {
    namespace lucerno = zemno::plugins::lucerno;
    using zemno::bind::WindowOpenGLShell;
    zb::init_module(m);
    m.doc() = "WindowOpenGL, the GLUT window drawn with OpenGL (window_type \"OpenGL\"); opengl_enabled says "
              "whether this build has OpenGL and freeglut.";
    nb::module_::import_("zemno.plugins.ostrade");
    nb::module_::import_("zemno.utils");
    m.attr("logger") = nb::module_::import_("logging").attr("getLogger")(lucerno::logger.name());
    m.attr("opengl_enabled") = lucerno::opengl_enabled;
    m.attr("ROWS") = lucerno::ROWS;
    m.attr("COLS") = lucerno::COLS;

    auto cls = zb::bind_plugin<WindowOpenGLShell, zemno::plugins::ZemnoWindowPlugin>(
        m, "WindowOpenGL", "Shows the screen in a GLUT window drawn with OpenGL and reads the keyboard.",
        "True when the option \"window_type\" is \"OpenGL\" and the build has OpenGL; without it, logs an error "
        "once and answers False. The plug-in manager asks once, right after building it.");
    cls.def(
        "__init__",
        [](nb::handle self, nb::handle zemno, nb::handle vostra, nb::handle zemno_argv) {
            if (zb::window_init_to_open(self, zemno, vostra, zemno_argv))
                static_cast<WindowOpenGLShell &>(zb::plugin_of(self)).open();
        },
        "zemno"_a.none(), "vostra"_a.none(), "zemno_argv"_a.none(),
        "Builds the window base and, when enabled, opens the GLUT window at the scaled resolution.");
    cls.def("_gldraw", [](WindowOpenGLShell &self) { ZEMNO_GUARD(lucerno::CONTEXT_GLDRAW, self._gldraw()); });
    cls.def(
        "_glreshape",
        [](WindowOpenGLShell &self, nb::handle width, nb::handle height) {
            const int32_t w = zb::to_int_trunc<int32_t>(width), h = zb::to_int_trunc<int32_t>(height);
            ZEMNO_GUARD(lucerno::CONTEXT_GLRESHAPE, self._glreshape(w, h));
        },
        "width"_a.none(), "height"_a.none());
    for (auto [name, up] : {std::pair{"_key", false}, std::pair{"_keyUp", true}})
        cls.def(
            name,
            [up](WindowOpenGLShell &self, nb::handle c, nb::handle x, nb::handle y) {
                zb::script_key(self, c, x, y, up);
            },
            "c"_a.none(), "x"_a.none(), "y"_a.none());
    for (auto [name, up] : {std::pair{"_spec", false}, std::pair{"_specUp", true}})
        cls.def(
            name,
            [up](WindowOpenGLShell &self, nb::handle c, nb::handle x, nb::handle y) {
                zb::script_special(self, c, x, y, up);
            },
            "c"_a.none(), "x"_a.none(), "y"_a.none());
}
