/*
 * Checks the arguments of hand-bound calls and reports misuse as Python TypeErrors. A failing
 * check ends in raise_type_error, which throws, so the code after it runs only on accepted input.
 * optional_argument returns a handle borrowed from the call's args or kwargs, so those must
 * outlive its use.
 */
#include "arguments.hpp"

namespace zemno::bind {

void raise_argument_count(const std::string &function, size_t expected, size_t given) {
    detail_arguments::raise_type_error(function + "() takes exactly " + std::to_string(expected) +
                                       " positional argument" + (expected == 1 ? "" : "s") + " (" +
                                       std::to_string(given) + " given)");
}

nb::handle optional_argument(const char *function, const nb::args &args, const nb::kwargs &kwargs,
                             const char *name) {
    const size_t given = args.size();
    if (given > 1)
        detail_arguments::raise_type_error(std::string(function) + "() takes at most 1 positional argument (" +
                                           std::to_string(given) + " given)");
    nb::handle value = given ? nb::handle(args[0]) : nb::handle(Py_None);
    for (auto [key, item] : kwargs) {
        const std::string k = str_text(key);
        if (k != name)
            detail_arguments::raise_type_error(std::string(function) + "() got an unexpected keyword argument '" +
                                               k + "'");
        // given is 0 or 1 by now, so the fixed (1) in the message holds: for a parameter x, f(5,
        // x=6) ends here, while f(x=6) returns 6.
        if (given)
            detail_arguments::raise_type_error("argument for " + std::string(function) + "() given by name ('" +
                                               k + "') and position (1)");
        value = item;
    }
    return value;
}

nb::object take_option(nb::dict &kwargs, const char *key, nb::handle fallback) {
    if (!kwargs.contains(key)) return nb::borrow(fallback);
    // Take a reference before the delete, which may drop the last other one.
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
    // nb::python_error captures the error set above, so that must come first.
    throw nb::python_error();
}

} // namespace detail_arguments

} // namespace zemno::bind
