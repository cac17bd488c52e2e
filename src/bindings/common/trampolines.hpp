#pragma once
// How a script's override of an operation is found and called: one helper
// that asks an object whether a script put its own version of an operation in
// place of the C++ class's, the trampoline base that every bound class with
// virtual operations uses for its script subclasses, and the creation of an
// object before its __init__ runs, as a T or as T's trampoline.
#include <nanobind/nanobind.h>

#include <new>
#include <utility>

namespace zemno::bind {

namespace nb = nanobind;

// The script's version of the operation `name` of `self`, an instance of the
// bound class `cpp_class` or of a subclass: `self.<name>`, bound, when the
// object's class (a script's subclass) or the object itself holds something
// other than what `cpp_class` binds under that name; an invalid object when
// the C++ operation stands. An exact instance of `cpp_class` costs one test.
nb::object script_override(nb::handle self, nb::handle cpp_class, const char *name);

// A script's version of one operation of one object, ready to call. While it
// runs, the same operation of the same object is the C++ one: a script method
// that calls a C++ method bound without qualification (`super().read_16bit()`
// reaching a virtual call) gets the C++ body instead of itself again.
class Override {
  public:
    Override() = default;
    Override(nb::object method, const void *object, const char *name)
        : method_(std::move(method)), object_(object), name_(name) {}
    explicit operator bool() const { return method_.is_valid(); }
    template <class... Args> nb::object operator()(Args &&...args) const {
        Entered entered(*this);
        return method_(std::forward<Args>(args)...);
    }
    // True while the override of `name` of `object` runs on this thread.
    static bool running(const void *object, const char *name) noexcept;

  private:
    // Marks the override as running for its lifetime, keeping the one it interrupts.
    struct Entered {
        explicit Entered(const Override &o) noexcept;
        ~Entered();
        const void *saved_object;
        const char *saved_name;
    };
    nb::object method_;
    const void *object_ = nullptr;
    const char *name_ = nullptr;
};

// The base of a trampoline, the C++ object behind an instance of a script's
// subclass of T. Each virtual operation a script may replace is overridden in
// the shape
//     if (Override method = script_override("name")) return <its answer, checked>;
//     return T::name(...);
// and the script-visible methods bind T's own bodies (`self.T::name()`).
template <class T> class Trampoline : public T {
  public:
    using T::T;

  protected:
    Override script_override(const char *name) const {
        if (Override::running(this, name)) return Override();
        return Override(bind::script_override(self(), nb::type<T>(), name), this, name);
    }
    // The script object that owns this C++ object.
    nb::handle self() const {
        if (!self_) self_ = nb::find(static_cast<const T &>(*this)).ptr();
        return self_;
    }

  private:
    mutable PyObject *self_ = nullptr; // borrowed: the object owns this one
};

// tp_new body for classes whose object exists before any __init__ runs: the
// object of `type` holds a default-built T, or Alias (T's trampoline) for a
// script's subclass, so that its overrides are seen.
template <class T, class Alias> nb::object new_instance(PyTypeObject *type) {
    nb::object self = nb::inst_alloc(nb::handle(reinterpret_cast<PyObject *>(type)));
    void *storage = nb::inst_ptr<void>(self);
    if (nb::type<T>().ptr() == reinterpret_cast<PyObject *>(type))
        new (storage) T();
    else
        new (storage) Alias();
    nb::inst_mark_ready(self);
    return self;
}

} // namespace zemno::bind
