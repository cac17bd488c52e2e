#pragma once
// Arguments of calls that bind them by hand (a constructor's stage before
// __init__, a method with both positional and keyword forms): one parser with
// the host's messages, and the keyword options a call takes out of its kwargs.
#include <nanobind/nanobind.h>

#include <array>
#include <cstddef>
#include <string>

namespace zemno::bind {

namespace nb = nanobind;

// A str's text (common.hpp).
std::string str_text(nb::handle value);

// What a call makes of arguments beyond its parameters and of a missing one.
struct ArgumentRules {
    // Surplus positional arguments, keywords that name no parameter and a
    // keyword that repeats a positional argument are left for a later stage to
    // judge; else refused.
    bool leave_surplus = false;
    // Keywords that name no parameter are options the call takes itself; else refused.
    bool keep_options = false;
    // A missing parameter as "f() missing required argument 'x' (pos n)";
    // else as the count "f() takes exactly N positional arguments (M given)".
    bool missing_by_name = false;
    // The word for a parameter given twice: "f() got multiple values for <repeated> 'x'".
    const char *repeated = "keyword argument";
};

// Binds `args` and `kwargs` (a dict, or null for none) to the parameters
// `names`, all required: positional arguments first, then keywords.
template <size_t N>
std::array<nb::handle, N> parse_args(const std::string &function, nb::handle args, nb::handle kwargs,
                                     const std::array<const char *, N> &names, const ArgumentRules &rules = {});

[[noreturn]] void raise_argument_count(const std::string &function, size_t expected, size_t given);

// The one optional parameter `name` of `function` (None when not given), with
// the host's messages: "f() takes at most 1 positional argument (N given)",
// "f() got an unexpected keyword argument 'k'" and "argument for f() given by
// name ('x') and position (1)".
nb::handle optional_argument(const char *function, const nb::args &args, const nb::kwargs &kwargs,
                             const char *name);

// The keyword option `key` taken out of `kwargs`, or `fallback` when the call has none.
nb::object take_option(nb::dict &kwargs, const char *key, nb::handle fallback);

// ---- template definitions -----------------------------------------------------

namespace detail_arguments {
// The index of keyword `key` among `names`, or `count` when it names none.
size_t find(const char *const *names, size_t count, const std::string &key);
[[noreturn]] void raise_type_error(const std::string &message);
} // namespace detail_arguments

template <size_t N>
std::array<nb::handle, N> parse_args(const std::string &function, nb::handle args, nb::handle kwargs,
                                     const std::array<const char *, N> &names, const ArgumentRules &rules) {
    namespace da = detail_arguments;
    const size_t given = size_t(PyTuple_GET_SIZE(args.ptr()));
    if (given > N && !rules.leave_surplus) raise_argument_count(function, N, given);
    std::array<nb::handle, N> out{};
    for (size_t i = 0; i < given && i < N; ++i) out[i] = PyTuple_GET_ITEM(args.ptr(), Py_ssize_t(i));
    if (kwargs.is_valid()) {
        for (auto [key, value] : nb::borrow<nb::dict>(kwargs)) {
            const std::string k = str_text(key);
            const size_t i = da::find(names.data(), N, k);
            if (i == N) {
                if (rules.leave_surplus || rules.keep_options) continue;
                da::raise_type_error(function + "() got an unexpected keyword argument '" + k + "'");
            }
            if (out[i].is_valid()) {
                if (rules.leave_surplus) continue;
                da::raise_type_error(function + "() got multiple values for " + rules.repeated + " '" + k + "'");
            }
            out[i] = value;
        }
    }
    for (size_t i = 0; i < N; ++i) {
        if (out[i].is_valid()) continue;
        if (!rules.missing_by_name) raise_argument_count(function, N, given);
        da::raise_type_error(function + "() missing required argument '" + names[i] + "' (pos " +
                             std::to_string(i + 1) + ")");
    }
    return out;
}

} // namespace zemno::bind
