#pragma once
// Shared by every binding file: module set-up (host bridge, error
// translation), the optional Pillow, the value converters behind
// script-visible arguments and fields, and the property helpers that use them.
#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "errors.hpp"
#include "arguments.hpp"
#include "host.hpp"
#include "trampolines.hpp"

namespace zemno::bind {

namespace nb = nanobind;

// Call first in every NB_MODULE: installs the Python host bridge and the
// translation of engine errors (once per process).
void init_module(nb::module_ &m);

// Python exception type for an engine error kind.
PyObject *exception_type(ErrorType type) noexcept;

// Raise a Python exception of `type` with `message` (as a C++ exception nanobind passes on).
[[noreturn]] void raise(PyObject *type, const std::string &message);
// The same with str(value) after `message`, whatever characters it holds.
[[noreturn]] void raise_with_str(PyObject *type, const std::string &message, nb::handle value);

// Turns the C++ exception in flight into the current Python error; call only in
// a catch block (for C slots such as tp_new, which return NULL on error).
void set_error_from_current() noexcept;

// ---- interrupts --------------------------------------------------------------

// Reports the current Python error through the host's unraisable hook under
// `context`. A KeyboardInterrupt or SystemExit is never reported and dropped:
// it is kept for its thread and raised again at the next point that can, by
// raise_deferred or, in the main thread, at the interpreter's next check for
// pending calls outside any WholeOperation.
void write_unraisable(const char *context) noexcept;
// Raises the interrupt kept for this thread, if any.
void raise_deferred();

// An operation whose steps all run whatever one of them reports (a tick, a
// stop): while one is in progress on this thread, a kept interrupt waits for
// its end instead of breaking into the Python code of its later steps (a
// plug-in's stop that writes a file, say).
class WholeOperation {
  public:
    WholeOperation() noexcept;
    ~WholeOperation();
    WholeOperation(const WholeOperation &) = delete;
    WholeOperation &operator=(const WholeOperation &) = delete;
};

// Runs `body` as a WholeOperation, then raises the interrupt kept meanwhile.
template <class F> decltype(auto) run_whole(F &&body) {
    if constexpr (std::is_void_v<std::invoke_result_t<F &>>) {
        {
            WholeOperation operation;
            body();
        }
        raise_deferred();
    } else {
        auto result = [&] {
            WholeOperation operation;
            return body();
        }();
        raise_deferred();
        return result;
    }
}

// Between frames of a loop that does not return to the script: raises what a
// pending signal's handler raises (KeyboardInterrupt for Ctrl-C), or the kept interrupt.
void check_interrupts();
// Clears the current Python error, which the caller turns into its own; an
// interrupt is raised instead of being replaced.
void clear_error_unless_interrupt();

// The name of an object's type as the messages show it: a class's own name, a
// built-in type's tp_name.
std::string obj_type_name(nb::handle obj);

// ---- optional libraries ------------------------------------------------------

// Sets `m.Image` to Pillow's Image module, or None when importing it raises ImportError.
void import_pillow(nb::module_ &m);
// `m.Image` as it is now (None when Pillow is missing).
nb::object pillow(nb::handle m);

// ---- host references ---------------------------------------------------------

// The Python object behind an engine reference (None for an empty one).
inline nb::handle py(const host::Ref &ref) noexcept {
    return ref ? nb::handle(static_cast<PyObject *>(ref.get())) : nb::none();
}
inline nb::object py_object(const host::Ref &ref) { return nb::borrow(py(ref)); }
// A new engine reference to `obj`; None is kept as None, not as empty.
inline host::Ref ref(nb::handle obj) noexcept { return host::Ref(obj.ptr()); }

// tp_traverse and tp_clear of a bound class C whose object holds host
// references: the members `Refs` lists (clearing also drops the object's
// Motherboard pointer, so later reads refuse), or without a list the ones C's
// visit_refs(host::RefVisitor, void *) walks, dropped by its clear_refs().
template <class C, host::Ref C::*... Refs> struct HostReferences {
    static int traverse(PyObject *self, visitproc visit, void *arg) {
        Py_VISIT(Py_TYPE(self));
        if (!nb::inst_ready(self)) return 0;
        C &object = *nb::inst_ptr<C>(self);
        if constexpr (sizeof...(Refs) > 0) {
            for (host::Ref *r : {&(object.*Refs)...}) Py_VISIT(static_cast<PyObject *>(r->get()));
            return 0;
        } else {
            struct Context {
                visitproc visit;
                void *arg;
            } context{visit, arg};
            return object.visit_refs(
                [](host::Ref &r, void *c) -> int {
                    auto *x = static_cast<Context *>(c);
                    return r ? x->visit(static_cast<PyObject *>(r.get()), x->arg) : 0;
                },
                &context);
        }
    }
    static int clear(PyObject *self) {
        if (!nb::inst_ready(self)) return 0;
        C &object = *nb::inst_ptr<C>(self);
        if constexpr (sizeof...(Refs) > 0) {
            object.vostra = nullptr;
            for (host::Ref *r : {&(object.*Refs)...}) r->reset();
        } else {
            object.clear_refs();
        }
        return 0;
    }
    static inline PyType_Slot slots[] = {{Py_tp_traverse, reinterpret_cast<void *>(&traverse)},
                                         {Py_tp_clear, reinterpret_cast<void *>(&clear)},
                                         {0, nullptr}};
};

// ---- converters -----------------------------------------------------------

inline constexpr const char *MSG_INTEGER_REQUIRED = "an integer is required";
inline constexpr const char *MSG_DEL = "__del__";

template <class T> constexpr const char *c_type_name() {
    if constexpr (std::is_same_v<T, uint8_t>) return "uint8_t";
    else if constexpr (std::is_same_v<T, uint16_t>) return "uint16_t";
    else if constexpr (std::is_same_v<T, uint32_t>) return "uint32_t";
    else if constexpr (std::is_same_v<T, uint64_t>) return "uint64_t";
    else if constexpr (std::is_same_v<T, int8_t>) return "int8_t";
    else if constexpr (std::is_same_v<T, int16_t>) return "int16_t";
    else if constexpr (std::is_same_v<T, int32_t>) return "int32_t";
    else if constexpr (std::is_same_v<T, int64_t>) return "int64_t";
    else return "int";
}

// Integer conversion with the system's messages:
// OverflowError "can't convert negative value to uint16_t" /
// "value too large to convert to uint16_t", TypeError "an integer is required".
long long to_long_long(nb::handle value, const char *ctype, bool is_signed, long long min, unsigned long long max);

template <class T> T to_int(nb::handle value) {
    static_assert(std::is_integral_v<T>);
    if constexpr (std::is_signed_v<T>) {
        return static_cast<T>(to_long_long(value, c_type_name<T>(), true, std::numeric_limits<T>::min(),
                                           static_cast<unsigned long long>(std::numeric_limits<T>::max())));
    } else {
        return static_cast<T>(static_cast<unsigned long long>(
            to_long_long(value, c_type_name<T>(), false, 0, std::numeric_limits<T>::max())));
    }
}

inline uint8_t to_u8(nb::handle v) { return to_int<uint8_t>(v); }
inline uint16_t to_u16(nb::handle v) { return to_int<uint16_t>(v); }
inline uint64_t to_u64(nb::handle v) { return to_int<uint64_t>(v); }

// Truth value of any object, as Python's `bool()`.
bool to_bool(nb::handle value);

// A string field: exactly a str or None, else TypeError "Expected str, got <type>".
// Returns false for None. The text is taken as utf8() takes it.
bool to_str_or_none(nb::handle value, std::string &out);
// The same for a file name, taken as fs_path() takes it.
bool to_path_or_none(nb::handle value, std::string &out);

// ---- text and file names ------------------------------------------------------
// Engine text is UTF-8; file names are the system's bytes, as os.fsencode makes
// them. A name from os.listdir that is not UTF-8 holds surrogate escapes, which
// go back to their bytes, and engine text comes back with such bytes escaped.

// The UTF-8 of a str; UnicodeEncodeError for one with lone surrogates.
std::string utf8(nb::handle str);
// The UTF-8 of str(value).
std::string str_text(nb::handle value);
// The bytes of a file name given as a str or bytes; UnicodeEncodeError for a
// str that os.fsencode refuses.
std::string fs_path(nb::handle name);
// A file name of the engine as os.fsdecode gives it.
nb::str fs_str(std::string_view path);
// Engine text (which may hold a file name's bytes) as a str.
nb::str text_str(std::string_view text);

inline constexpr const char *MSG_NEVER_INITIALIZED = ": the object was never initialized";

// A class-typed field: an instance of T (or a subclass) or None, else
// TypeError "Cannot convert <type> to <class>", followed by
// MSG_NEVER_INITIALIZED for an instance whose C++ object was never built (its
// __init__ did not run). Returns nullptr for None.
template <class T> T *to_instance_or_none(nb::handle value) {
    if (value.is_none()) return nullptr;
    const bool instance = nb::isinstance<T>(value);
    if (!instance || !nb::inst_ready(value)) {
        nb::handle target = nb::type<T>();
        raise(PyExc_TypeError, "Cannot convert " + obj_type_name(value) + " to " +
                                   std::string(nb::type_name(target).c_str()) +
                                   (instance ? MSG_NEVER_INITIALIZED : ""));
    }
    return nb::inst_ptr<T>(value);
}

// ---- properties -------------------------------------------------------------

// A numeric field exposed as a property of `cls`: typed conversion on write and
// NotImplementedError "__del__" on delete.
template <class Cls, class Getter, class Setter>
void def_numeric_field(Cls &cls, const char *name, Getter &&getter, Setter &&setter, const char *doc = nullptr) {
    nb::object fget = nb::cpp_function(std::forward<Getter>(getter), nb::is_method());
    // The setter sees every value, None included: the conversion decides.
    nb::object fset = nb::cpp_function(std::forward<Setter>(setter), nb::is_method(), nb::arg("value").none());
    nb::object fdel = nb::cpp_function([](nb::handle) { raise(PyExc_NotImplementedError, MSG_DEL); },
                                       nb::is_method());
    nb::object property = nb::module_::import_("builtins").attr("property");
    cls.attr(name) = property(fget, fset, fdel, doc ? nb::object(nb::str(doc)) : nb::none());
}

// A plain unsigned member `T C::*` as a numeric property.
template <class C, class T, class Cls>
void def_uint_member(Cls &cls, const char *name, T C::*member, const char *doc = nullptr) {
    def_numeric_field(
        cls, name, [member](const C &self) { return self.*member; },
        [member](C &self, nb::handle v) { self.*member = to_int<T>(v); }, doc);
}

} // namespace zemno::bind
