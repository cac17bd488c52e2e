// The OpenGL window's stand-in for its GLUT side, built when the build found
// no OpenGL, freeglut or X11: the window never opens.
#include "plugins/lucerno.hpp"

#include <string>

#include "errors.hpp"

namespace zemno::plugins {

extern const bool lucerno::opengl_enabled = false;

std::unique_ptr<OpenGLSink> open_opengl_sink(int32_t, int32_t) {
    raise(ErrorType::Generic, std::string(lucerno::MSG_INIT_FAILED));
}

} // namespace zemno::plugins
