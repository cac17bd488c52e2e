#include "streams.hpp"

namespace zemno::bind {

Override PyIntIOInterface::pure(const char *name) const {
    Override method = script_override(name);
    if (!method) raise(PyExc_RuntimeError, std::string("IntIOInterface.") + name + "() is abstract: a subclass defines it");
    return method;
}

IntIOWrapper::~IntIOWrapper() {
    if (out_.empty() || !Py_IsInitialized()) return;
    try {
        flush_writes();
    } catch (nb::python_error &e) {
        e.restore();
        write_unraisable("zemno.utils.IntIOWrapper.__del__");
    } catch (...) {
    }
}

void IntIOWrapper::flush() {
    flush_writes();
    give_back_reads();
    nb::object fl = nb::getattr(file_, "flush", nb::none());
    if (!fl.is_none()) fl();
}

void IntIOWrapper::flush_writes() {
    if (out_.empty()) return;
    nb::bytes chunk(out_.data(), out_.size());
    out_.clear();
    try {
        file_.attr("write")(chunk);
    } catch (...) {
        failed_ = true;
        throw;
    }
}

bool IntIOWrapper::refill() {
    flush_writes();
    nb::object data = file_.attr("read")(BLOCK);
    Py_buffer view;
    if (PyObject_GetBuffer(data.ptr(), &view, PyBUF_SIMPLE) != 0) throw nb::python_error();
    const auto *p = static_cast<const uint8_t *>(view.buf);
    in_.assign(p, p + view.len);
    PyBuffer_Release(&view);
    in_pos_ = 0;
    return !in_.empty();
}

void IntIOWrapper::give_back_reads() {
    size_t unread = in_.size() - in_pos_;
    in_.clear();
    in_pos_ = 0;
    if (unread == 0) return;
    nb::object seekable = nb::getattr(file_, "seekable", nb::none());
    if (!seekable.is_none() && to_bool(seekable()))
        file_.attr("seek")(-static_cast<long long>(unread), 1);
}

} // namespace zemno::bind
