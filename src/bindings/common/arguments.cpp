#include "arguments.hpp"

namespace zemno::bind {

void raise_argument_count(const std::string &function, size_t expected, size_t given) {
    detail_arguments::raise_type_error(function + "() takes exactly " + std::to_string(expected) +
                                       " positional argument" + (expected == 1 ? "" : "s") + " (" +
                                       std::to_string(given) + " given)");
}

nb::object take_option(nb::dict &kwargs, const char *key, nb::handle fallback) {
    if (!kwargs.contains(key)) return nb::borrow(fallback);
    nb::object value = kwargs[key];
    nb::del(kwargs[key]);
    return value;
}

namespace detail_arguments {

size_t find(const char *const *names, size_t count, const std::string &key) {
    size_t i = 0;
    while (i < count && key != names[i]) ++i;
    return i;
}

void raise_type_error(const std::string &message) {
    PyErr_SetString(PyExc_TypeError, message.c_str());
    throw nb::python_error();
}

} // namespace detail_arguments

} // namespace zemno::bind
