#include "common.hpp"

#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>

namespace zemno::bind {
namespace {

// logging.getLogger(name) for each engine logger, looked up once.
PyObject *python_logger(const char *name) {
    static auto *cache = new std::unordered_map<std::string, PyObject *>(); // lives until exit
    auto it = cache->find(name);
    if (it != cache->end()) return it->second;
    nb::object logger = nb::module_::import_("logging").attr("getLogger")(name);
    PyObject *raw = logger.release().ptr();
    cache->emplace(name, raw);
    return raw;
}

// A failing logging call raises into the engine, which passes it on to its
// caller or reports it under the failing operation's name.
bool bridge_enabled(const char *logger, int level) {
    nb::object result = nb::borrow(python_logger(logger)).attr("isEnabledFor")(level);
    return to_bool(result);
}

void bridge_log(const char *logger, int level, const char *message) {
    nb::borrow(python_logger(logger)).attr("log")(level, text_str(message));
}

// Sets `type` with engine text, whose bytes that are not UTF-8 (a file name's)
// come out as surrogate escapes.
void set_error_text(PyObject *type, std::string_view text) noexcept {
    PyObject *message = PyUnicode_DecodeUTF8(text.data(), Py_ssize_t(text.size()), "surrogateescape");
    if (!message) return; // the decoding error is set instead
    PyErr_SetObject(type, message);
    Py_DECREF(message);
}

// An engine error as the current Python error: a failed file operation as the
// OSError subclass of its errno with its filename (as open() raises it), a
// missing key as KeyError(key), bytes that are not ASCII as the
// UnicodeDecodeError that decoding them raises, the rest by kind; an empty
// message raises the bare type.
void set_engine_error(const Error &e) {
    if (e.errnum() != 0) {
        nb::object message = nb::steal(PyUnicode_DecodeLocale(std::strerror(e.errnum()), "surrogateescape"));
        nb::object path =
            e.path().empty()
                ? nb::none()
                : nb::steal(PyUnicode_DecodeFSDefaultAndSize(e.path().data(), Py_ssize_t(e.path().size())));
        if (!message.is_valid() || !path.is_valid())
            return; // the decoding error is set instead
        nb::object args =
            path.is_none() ? nb::make_tuple(e.errnum(), message) : nb::make_tuple(e.errnum(), message, path);
        // OSError(errno, ...) builds the subclass of that errno.
        nb::object error = nb::steal(PyObject_Call(PyExc_OSError, args.ptr(), nullptr));
        if (error.is_valid())
            PyErr_SetObject(reinterpret_cast<PyObject *>(Py_TYPE(error.ptr())), error.ptr());
        return;
    }
    if (e.key()) {
        nb::object key = nb::steal(PyLong_FromLongLong(*e.key()));
        if (key.is_valid())
            PyErr_SetObject(PyExc_KeyError, key.ptr());
        return;
    }
    if (!e.undecodable().empty()) {
        const std::string &bytes = e.undecodable();
        PyObject *text = PyUnicode_DecodeASCII(bytes.data(), Py_ssize_t(bytes.size()), "strict");
        if (!text) return;
        Py_DECREF(text); // ASCII after all: raised by kind below
    }
    if (*e.what() == '\0')
        PyErr_SetNone(exception_type(e.type()));
    else
        set_error_text(exception_type(e.type()), e.what());
}

// Turns the exception in flight into the current Python error.
void set_python_error_from_current() {
    try {
        throw;
    } catch (nb::python_error &e) {
        e.restore();
    } catch (const Error &e) {
        set_engine_error(e);
    } catch (const nb::builtin_exception &e) {
        // nanobind's own typed errors: let nanobind set them.
        PyObject *t = PyExc_RuntimeError;
        switch (e.type()) {
        case nb::exception_type::type_error: t = PyExc_TypeError; break;
        case nb::exception_type::value_error: t = PyExc_ValueError; break;
        case nb::exception_type::index_error: t = PyExc_IndexError; break;
        case nb::exception_type::key_error: t = PyExc_KeyError; break;
        case nb::exception_type::attribute_error: t = PyExc_AttributeError; break;
        case nb::exception_type::buffer_error: t = PyExc_BufferError; break;
        case nb::exception_type::import_error: t = PyExc_ImportError; break;
        case nb::exception_type::stop_iteration: t = PyExc_StopIteration; break;
        default: break;
        }
        PyErr_SetString(t, e.what());
    } catch (const std::bad_alloc &) {
        PyErr_NoMemory();
    } catch (const std::length_error &) {
        // A size beyond what a container can hold: out of memory, without the library's text.
        PyErr_NoMemory();
    } catch (const std::out_of_range &e) {
        PyErr_SetString(PyExc_IndexError, e.what());
    } catch (const std::overflow_error &e) {
        PyErr_SetString(PyExc_OverflowError, e.what());
    } catch (const std::invalid_argument &e) {
        PyErr_SetString(PyExc_ValueError, e.what());
    } catch (const std::exception &e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
    } catch (...) {
        PyErr_SetString(PyExc_RuntimeError, "unknown C++ exception");
    }
}

void bridge_report(const char *context) {
    set_python_error_from_current();
    write_unraisable(context);
}

void bridge_report_error(const char *context, const Error &error) {
    set_engine_error(error);
    write_unraisable(context);
}

constexpr host::Bridge PYTHON_BRIDGE{bridge_enabled, bridge_log, bridge_report, bridge_report_error};

bool current_is_interrupt() noexcept {
    return PyErr_ExceptionMatches(PyExc_KeyboardInterrupt) || PyErr_ExceptionMatches(PyExc_SystemExit);
}

// The interrupt kept for this thread (a thread that ends with one kept leaks it).
std::unique_ptr<nb::python_error> take_deferred() noexcept {
    return std::unique_ptr<nb::python_error>(
        static_cast<nb::python_error *>(std::exchange(host::interrupts().kept, nullptr)));
}

// Run by the interpreter in the main thread between two bytecodes. Inside a
// whole operation it waits: the operation's end schedules it again.
int raise_pending(void *) {
    if (host::interrupts().whole_operations > 0) return 0;
    std::unique_ptr<nb::python_error> kept = take_deferred();
    if (!kept) return 0;
    kept->restore();
    return -1;
}

void schedule_raise() noexcept {
    const host::Interrupts &state = host::interrupts();
    if (state.kept && state.whole_operations == 0) Py_AddPendingCall(&raise_pending, nullptr);
}

// Keeps the current error, an interrupt; one kept interrupt is enough.
bool defer_current() noexcept {
    host::Interrupts &state = host::interrupts();
    if (state.kept) {
        PyErr_Clear();
        return true;
    }
    try {
        state.kept = new nb::python_error();
    } catch (...) {
        return false; // still set, for the hook
    }
    schedule_raise();
    return true;
}

} // namespace

void write_unraisable(const char *context) noexcept {
    if (current_is_interrupt() && defer_current()) return;
    // The unraisable hook gets the same exception the raising path would give the caller.
    try {
        nb::python_error error;
        nb::str ctx(context);
        error.discard_as_unraisable(ctx);
    } catch (...) {
        PyErr_WriteUnraisable(nullptr);
    }
}

WholeOperation::WholeOperation() noexcept { ++host::interrupts().whole_operations; }

WholeOperation::~WholeOperation() {
    --host::interrupts().whole_operations;
    schedule_raise();
}

void raise_deferred() {
    std::unique_ptr<nb::python_error> kept = take_deferred();
    if (kept) throw nb::python_error(std::move(*kept));
}

void check_interrupts() {
    if (PyErr_CheckSignals() != 0) throw nb::python_error();
    raise_deferred();
}

void clear_error_unless_interrupt() {
    if (current_is_interrupt()) throw nb::python_error();
    PyErr_Clear();
}

PyObject *exception_type(ErrorType type) noexcept {
    switch (type) {
    case ErrorType::Value: return PyExc_ValueError;
    case ErrorType::Type: return PyExc_TypeError;
    case ErrorType::Overflow: return PyExc_OverflowError;
    case ErrorType::Index: return PyExc_IndexError;
    case ErrorType::Key: return PyExc_KeyError;
    case ErrorType::FileNotFound: return PyExc_FileNotFoundError;
    case ErrorType::OS: return PyExc_OSError;
    case ErrorType::NotImplemented: return PyExc_NotImplementedError;
    case ErrorType::Attribute: return PyExc_AttributeError;
    case ErrorType::Generic: return PyExc_Exception;
    case ErrorType::Assertion: return PyExc_AssertionError;
    case ErrorType::Timeout: return PyExc_TimeoutError;
    case ErrorType::Runtime: break;
    }
    return PyExc_RuntimeError;
}

void raise(PyObject *type, const std::string &message) {
    set_error_text(type, message);
    throw nb::python_error();
}

void raise_with_str(PyObject *type, const std::string &message, nb::handle value) {
    nb::object text = nb::steal(PyUnicode_Concat(text_str(message).ptr(), nb::str(value).ptr()));
    if (!text.is_valid()) throw nb::python_error();
    PyErr_SetObject(type, text.ptr());
    throw nb::python_error();
}

std::string obj_type_name(nb::handle obj) {
    PyTypeObject *type = Py_TYPE(obj.ptr());
    // From Python 3.12 on, nanobind gives a bound type the tp_name "module.Name"
    // (before, "Name"); a heap type's __name__ is the bare name on every version.
    if (PyType_HasFeature(type, Py_TPFLAGS_HEAPTYPE))
        return nb::borrow<nb::str>(reinterpret_cast<PyHeapTypeObject *>(type)->ht_name).c_str();
    return type->tp_name;
}

void set_error_from_current() noexcept { set_python_error_from_current(); }

void init_module(nb::module_ &) {
    if (host::installed()) return;
    host::install(PYTHON_BRIDGE);
    host::install_object_hooks({[](void *o) { Py_INCREF(static_cast<PyObject *>(o)); },
                                [](void *o) { Py_DECREF(static_cast<PyObject *>(o)); }});
    nb::register_exception_translator([](const std::exception_ptr &p, void *) {
        try {
            std::rethrow_exception(p);
        } catch (const Error &e) {
            set_engine_error(e);
        } catch (const std::bad_alloc &) {
            PyErr_NoMemory();
        } catch (const std::length_error &) {
            PyErr_NoMemory();
        }
    });
    // Every level change in Python's logging clears the manager's cache: start a
    // new generation of the engine loggers' cached levels there too.
    nb::object manager = nb::module_::import_("logging").attr("Manager");
    nb::object clear_cache = nb::getattr(manager, "_clear_cache", nb::none());
    if (!clear_cache.is_none()) {
        manager.attr("_clear_cache") = nb::cpp_function(
            [clear_cache](nb::handle self) {
                clear_cache(self);
                host::new_generation();
            },
            nb::is_method());
    }
    // inspect.signature for the native functions, methods and bound methods of
    // this domain, from the signature each records (their types take no new
    // attribute from Python, so the property goes into the types' dictionaries).
    nb::object property = nb::module_::import_("builtins").attr("property");
    nb::object signature = property(nb::cpp_function([](nb::handle function) {
        return nb::module_::import_("zemno._signature").attr("signature_of")(function);
    }));
    nb::object function = nb::cpp_function([] {});
    nb::object method = nb::cpp_function([](nb::handle) {}, nb::is_method());
    for (nb::handle type : {function.type(), method.type(), nb::getattr(method, "__get__")(nb::int_(0)).type()}) {
        PyObject *dict = reinterpret_cast<PyTypeObject *>(type.ptr())->tp_dict;
        if (PyDict_SetItemString(dict, "__signature__", signature.ptr()) != 0) throw nb::python_error();
        PyType_Modified(reinterpret_cast<PyTypeObject *>(type.ptr()));
    }
#if PY_VERSION_HEX < 0x030B0000
    // Python 3.10's inspect finds no signature for a class that has __new__ in
    // its dictionary, as every nanobind class does: the domain's metaclass
    // answers __signature__ from the class's __init__. A class bound into a
    // module of its own, never imported, names the metaclass.
    struct SignatureProbe {};
    nb::object scratch = nb::steal(PyModule_New("zemno._signature_probe"));
    if (!scratch.is_valid()) throw nb::python_error();
    nb::handle metaclass = nb::class_<SignatureProbe>(scratch, "SignatureProbe").type();
    nb::object class_signature = property(nb::cpp_function([](nb::handle cls) {
        return nb::module_::import_("zemno._signature").attr("class_signature")(cls);
    }));
    PyObject *meta_dict = reinterpret_cast<PyTypeObject *>(metaclass.ptr())->tp_dict;
    if (PyDict_SetItemString(meta_dict, "__signature__", class_signature.ptr()) != 0) throw nb::python_error();
    PyType_Modified(reinterpret_cast<PyTypeObject *>(metaclass.ptr()));
#endif
    // Python may outlive a module's static state at exit: fall back to stderr then.
    nb::module_::import_("atexit").attr("register")(nb::cpp_function([] { host::reset(); }));
}

long long to_long_long(nb::handle value, const char *ctype, bool is_signed, long long min,
                       unsigned long long max) {
    PyObject *index = PyNumber_Index(value.ptr());
    if (!index) {
        clear_error_unless_interrupt();
        raise(PyExc_TypeError, MSG_INTEGER_REQUIRED);
    }
    nb::object number = nb::steal(index);
    int negative = PyObject_RichCompareBool(index, nb::int_(0).ptr(), Py_LT);
    if (negative < 0) throw nb::python_error();
    if (!is_signed) {
        if (negative) raise(PyExc_OverflowError, std::string("can't convert negative value to ") + ctype);
        unsigned long long v = PyLong_AsUnsignedLongLong(index);
        if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
            PyErr_Clear();
            raise(PyExc_OverflowError, std::string("value too large to convert to ") + ctype);
        }
        if (v > max) raise(PyExc_OverflowError, std::string("value too large to convert to ") + ctype);
        return static_cast<long long>(v);
    }
    int overflow = 0;
    long long v = PyLong_AsLongLongAndOverflow(index, &overflow);
    if (overflow > 0 || (overflow == 0 && v > 0 && static_cast<unsigned long long>(v) > max))
        raise(PyExc_OverflowError, std::string("value too large to convert to ") + ctype);
    if (overflow < 0 || v < min) raise(PyExc_OverflowError, std::string("value too small to convert to ") + ctype);
    return v;
}

bool to_bool(nb::handle value) {
    int r = PyObject_IsTrue(value.ptr());
    if (r < 0) throw nb::python_error();
    return r == 1;
}

namespace {
// False for None; TypeError for anything but exactly a str.
bool exact_str_or_none(nb::handle value) {
    if (value.is_none()) return false;
    if (!PyUnicode_CheckExact(value.ptr()))
        raise(PyExc_TypeError, "Expected str, got " + obj_type_name(value));
    return true;
}
} // namespace

bool to_str_or_none(nb::handle value, std::string &out) {
    if (!exact_str_or_none(value)) return false;
    out = utf8(value);
    return true;
}

bool to_path_or_none(nb::handle value, std::string &out) {
    if (!exact_str_or_none(value)) return false;
    out = fs_path(value);
    return true;
}

std::string utf8(nb::handle str) {
    Py_ssize_t size;
    const char *data = PyUnicode_AsUTF8AndSize(str.ptr(), &size);
    if (!data) throw nb::python_error();
    return std::string(data, size_t(size));
}

std::string str_text(nb::handle value) { return utf8(nb::str(value)); }

std::string fs_path(nb::handle name) {
    if (PyBytes_Check(name.ptr()))
        return std::string(PyBytes_AS_STRING(name.ptr()), size_t(PyBytes_GET_SIZE(name.ptr())));
    nb::object bytes = nb::steal(PyUnicode_EncodeFSDefault(name.ptr()));
    if (!bytes.is_valid()) throw nb::python_error();
    return std::string(PyBytes_AS_STRING(bytes.ptr()), size_t(PyBytes_GET_SIZE(bytes.ptr())));
}

nb::str fs_str(std::string_view path) {
    PyObject *s = PyUnicode_DecodeFSDefaultAndSize(path.data(), Py_ssize_t(path.size()));
    if (!s) throw nb::python_error();
    return nb::steal<nb::str>(s);
}

nb::str text_str(std::string_view text) {
    PyObject *s = PyUnicode_DecodeUTF8(text.data(), Py_ssize_t(text.size()), "surrogateescape");
    if (!s) throw nb::python_error();
    return nb::steal<nb::str>(s);
}

void import_pillow(nb::module_ &m) {
    try {
        m.attr("Image") = nb::module_::import_("PIL.Image");
    } catch (nb::python_error &e) {
        if (!e.matches(PyExc_ImportError)) throw;
        m.attr("Image") = nb::none();
    }
}

nb::object pillow(nb::handle m) { return nb::getattr(m, "Image", nb::none()); }

} // namespace zemno::bind
