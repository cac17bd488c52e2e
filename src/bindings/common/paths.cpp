#include "paths.hpp"

#include "files.hpp"

namespace zemno::bind {

void replace_file(nb::handle path, nb::handle data) {
    const std::string target = path_arg(path);
    Py_buffer view;
    if (PyObject_GetBuffer(data.ptr(), &view, PyBUF_SIMPLE) != 0) throw nb::python_error();
    struct Release {
        Py_buffer *view;
        ~Release() { PyBuffer_Release(view); }
    } release{&view};
    // The buffer stays exported, so the bytes cannot change while the lock is off.
    nb::gil_scoped_release unlocked;
    files::replace_file(target, static_cast<const uint8_t *>(view.buf), size_t(view.len));
}

} // namespace zemno::bind
