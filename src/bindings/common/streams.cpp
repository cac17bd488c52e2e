/*
 * Carries bytes between a C++ stream and a Python file object in blocks. Reads are served from in_
 * until refill() fetches more, and writes gather in out_ until flush_writes() passes them on. Both
 * directions share the object's one position, so refill() sends pending writes first.
 */
#include "streams.hpp"

namespace zemno::bind {

Override PyIntIOInterface::pure(const char *name) const {
    Override method = script_override(name);
    if (!method) raise(PyExc_RuntimeError, std::string("IntIOInterface.") + name + "() is abstract: a subclass defines it");
    return method;
}

IntIOWrapper::~IntIOWrapper() {
    // Once the interpreter is gone no Python call is possible, so bytes still buffered are
    // dropped.
    if ((out_.empty() && in_.empty()) || !Py_IsInitialized()) return;
    try {
        flush_writes();
        give_back_reads();
    } catch (nb::python_error &e) {
        // An exception must not leave a destructor, so the Python error is reported as unraisable.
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
    // Emptied before the call, so that a chunk whose write raises is not sent again by a later
    // flush or the destructor.
    out_.clear();
    try {
        file_.attr("write")(chunk);
    } catch (...) {
        failed_ = true;
        throw;
    }
}

IntIOWrapper::Reading IntIOWrapper::reading() {
    if (reading_ == Reading::Unknown) {
        nb::object seekable = nb::getattr(file_, "seekable", nb::none());
        if (!seekable.is_none() && to_bool(seekable()))
            reading_ = Reading::Seek;
        else
            reading_ = nb::hasattr(file_, "peek") ? Reading::Peek : Reading::Single;
    }
    return reading_;
}

bool IntIOWrapper::refill() {
    flush_writes();
    nb::object data;
    switch (reading()) {
    case Reading::Peek:
        // Peeking does not move the object, so the consumed bytes are read off first; otherwise
        // the same ones would come back.
        consume_peeked();
        data = file_.attr("peek")(BLOCK);
        break;
    case Reading::Single: data = file_.attr("read")(1); break;
    default: data = file_.attr("read")(BLOCK); break;
    }
    Py_buffer view;
    if (PyObject_GetBuffer(data.ptr(), &view, PyBUF_SIMPLE) != 0) throw nb::python_error();
    const auto *p = static_cast<const uint8_t *>(view.buf);
    in_.assign(p, p + view.len);
    PyBuffer_Release(&view);
    in_pos_ = 0;
    return !in_.empty();
}

void IntIOWrapper::consume_peeked() {
    const size_t used = in_pos_;
    in_.clear();
    in_pos_ = 0;
    if (used > 0) file_.attr("read")(used);
}

void IntIOWrapper::give_back_reads() {
    if (reading_ == Reading::Peek) return consume_peeked();
    // With 65536 bytes read and 10 consumed, 65526 are unread and the object seeks back by that
    // many.
    const size_t unread = in_.size() - in_pos_;
    in_.clear();
    in_pos_ = 0;
    // Only a seekable object reads ahead by more than a byte of look-ahead.
    if (unread > 0 && reading_ == Reading::Seek) file_.attr("seek")(-static_cast<long long>(unread), 1);
}

} // namespace zemno::bind
