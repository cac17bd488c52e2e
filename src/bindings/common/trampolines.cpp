#include "trampolines.hpp"

#include <cstring>
#include <unordered_map>

namespace zemno::bind {

namespace {

// The override running on this thread, innermost.
thread_local const void *running_object = nullptr;
thread_local const char *running_name = nullptr;

// `name` as an interned string, made once per literal; they live as long as the process.
PyObject *interned(const char *name) {
    static auto *keys = new std::unordered_map<const char *, PyObject *>();
    auto it = keys->find(name);
    if (it != keys->end()) return it->second;
    PyObject *key = PyUnicode_InternFromString(name);
    if (!key) throw nb::python_error();
    keys->emplace(name, key);
    return key;
}

// What `type.<key>` gives, or an invalid object when the class has no such attribute.
nb::object class_attribute(nb::handle type, nb::handle key) {
    PyObject *value = PyObject_GetAttr(type.ptr(), key.ptr());
    if (value) return nb::steal(value);
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw nb::python_error();
    PyErr_Clear();
    return nb::object();
}

} // namespace

nb::object script_override(nb::handle self, nb::handle cpp_class, const char *name) {
    nb::handle type = self.type();
    if (type.is(cpp_class)) return nb::object();
    nb::handle key = interned(name);
    nb::object own = nb::getattr(self, "__dict__", nb::none());
    const bool in_object = PyDict_Check(own.ptr()) && PyDict_Contains(own.ptr(), key.ptr()) == 1;
    if (!in_object && class_attribute(type, key).is(class_attribute(cpp_class, key))) return nb::object();
    return self.attr(key);
}

bool Override::running(const void *object, const char *name) noexcept {
    return running_object == object && running_name && std::strcmp(running_name, name) == 0;
}

Override::Entered::Entered(const Override &o) noexcept : saved_object(running_object), saved_name(running_name) {
    running_object = o.object_;
    running_name = o.name_;
}

Override::Entered::~Entered() {
    running_object = saved_object;
    running_name = saved_name;
}

} // namespace zemno::bind
