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

// What the first class on `type`'s method resolution order holds under `key`
// in its own namespace (borrowed), or null when none does. Unlike getattr on
// the class, a miss raises and formats no AttributeError: the plug-ins look up
// their operations every frame.
PyObject *class_attribute(nb::handle type, nb::handle key) {
    PyObject *mro = reinterpret_cast<PyTypeObject *>(type.ptr())->tp_mro;
    if (!mro) return nullptr;
    for (Py_ssize_t i = 0, n = PyTuple_GET_SIZE(mro); i < n; ++i) {
        // Null for the interpreter's static types (object), which hold none of these names.
        PyObject *own = reinterpret_cast<PyTypeObject *>(PyTuple_GET_ITEM(mro, i))->tp_dict;
        if (!own) continue;
        if (PyObject *value = PyDict_GetItemWithError(own, key.ptr())) return value;
        if (PyErr_Occurred()) throw nb::python_error();
    }
    return nullptr;
}

struct ClassAndName {
    PyObject *type, *key;
    bool operator==(const ClassAndName &) const = default;
};
struct ClassAndNameHash {
    size_t operator()(const ClassAndName &c) const noexcept {
        return std::hash<const void *>()(c.type) * 31 + std::hash<const void *>()(c.key);
    }
};
struct Answer {
    unsigned int version; // the class's version tag when it was given; 0 never matches
    bool overrides;
};

// Whether `type`, a subclass of `cpp_class`, holds its own version of `key`.
// The answer is kept for as long as the class's version tag stands: the
// interpreter clears the tag of a class and of its subclasses when any of
// them changes, and never gives one again. The plug-ins ask every frame.
bool class_overrides(nb::handle type, nb::handle cpp_class, nb::handle key) {
    static auto *answers = new std::unordered_map<ClassAndName, Answer, ClassAndNameHash>();
    Answer &known = (*answers)[{type.ptr(), key.ptr()}];
    const unsigned int version = reinterpret_cast<PyTypeObject *>(type.ptr())->tp_version_tag;
    if (version != 0 && known.version == version) return known.overrides;
    const bool overrides = class_attribute(type, key) != class_attribute(cpp_class, key);
    known = {version, overrides};
    return overrides;
}

} // namespace

nb::object script_override(nb::handle self, nb::handle cpp_class, const char *name) {
    nb::handle type = self.type();
    if (type.is(cpp_class)) return nb::object();
    nb::handle key = interned(name);
    nb::object own = nb::getattr(self, interned("__dict__"), nb::none());
    const bool in_object = PyDict_Check(own.ptr()) && PyDict_Contains(own.ptr(), key.ptr()) == 1;
    if (!in_object && !class_overrides(type, cpp_class, key)) return nb::object();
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
