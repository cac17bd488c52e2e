#pragma once
// Shared by the bot-support modules: the Motherboard argument, assertions that
// follow the interpreter's -O, host-object properties and equality by one attribute.
#include "common.hpp"

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/vostra.hpp"
#include "host.hpp"

namespace zemno::bind {

// ---- the Motherboard ----------------------------------------------------------

struct MotherboardArg {
    host::Ref object;                   // the argument itself, None included
    core::Motherboard *vostra = nullptr; // null for None
};
// A Motherboard (or subclass) or None; else TypeError "Cannot convert <type> to <Motherboard's type>".
MotherboardArg motherboard_arg(nb::handle value);

// ---- assertions ---------------------------------------------------------------

// False when the interpreter runs with assertions disabled (-O).
bool assertions_enabled();
// AssertionError with `message` (none when empty).
[[noreturn]] void assertion_error(const std::string &message = {});

// ---- values -------------------------------------------------------------------

// Integer conversion that truncates a float toward zero (any object with
// __index__ or __int__); TypeError "an integer is required" for anything else.
nb::object integer_of(nb::handle value);
template <class T> T to_int_trunc(nb::handle value) { return to_int<T>(integer_of(value)); }

// low <= value < high as the host compares numbers (TypeError for values that
// do not compare with integers); integers are compared without the host.
bool in_range(nb::handle value, long long low, long long high);

// ---- properties ---------------------------------------------------------------

// A 32-bit integer member as a property: truncating conversion on write,
// NotImplementedError "__del__" on delete.
template <class C, class Cls>
void def_int32_member(Cls &cls, const char *name, int32_t C::*member, const char *doc = nullptr) {
    def_numeric_field(
        cls, name, [member](const C &self) { return self.*member; },
        [member](C &self, nb::handle v) { self.*member = to_int_trunc<int32_t>(v); }, doc);
}
// A boolean member as a property: any value by its truth.
template <class C, class Cls>
void def_bool_member(Cls &cls, const char *name, bool C::*member, const char *doc = nullptr) {
    def_numeric_field(
        cls, name, [member](const C &self) { return self.*member; },
        [member](C &self, nb::handle v) { self.*member = to_bool(v); }, doc);
}

// Raises TypeError "Expected <type_name>, got <type>" unless `value` is None or exactly of `type`.
void check_exact_or_none(nb::handle value, PyTypeObject *type, const char *type_name);

// A host-object member's value; an empty member becomes `make_default(self)` first.
template <class C, class Default> nb::object object_member(C &self, host::Ref C::*member, const Default &make_default) {
    if (!(self.*member)) self.*member = ref(make_default(self));
    return py_object(self.*member);
}

// A host-object member that holds exactly `type` or None. Writing checks the
// type, deleting stores None, and an empty member reads as `make_default(self)`,
// kept from then on.
template <class C, class Cls, class Default>
void def_object_member(Cls &cls, const char *name, host::Ref C::*member, PyTypeObject *type,
                       const char *type_name, Default make_default, const char *doc = nullptr) {
    nb::object fget = nb::cpp_function(
        [member, make_default](C &self) { return object_member(self, member, make_default); }, nb::is_method());
    nb::object fset = nb::cpp_function(
        [member, type, type_name](C &self, nb::handle value) {
            check_exact_or_none(value, type, type_name);
            self.*member = ref(value);
        },
        nb::is_method(), nb::arg("value").none());
    nb::object fdel = nb::cpp_function([member](C &self) { self.*member = ref(nb::none()); }, nb::is_method());
    cls.attr(name) = nb::module_::import_("builtins").attr("property")(
        fget, fset, fdel, doc ? nb::object(nb::str(doc)) : nb::none());
}

// ---- equality -----------------------------------------------------------------

// `value == other.<attribute>` by the host's comparison (AttributeError when
// `other` has none), and its negation (NotImplemented passes unchanged).
nb::object equal_by_attribute(nb::handle value, nb::handle other, const char *attribute);
nb::object not_equal_by_attribute(nb::handle value, nb::handle other, const char *attribute);

// ---- modules ------------------------------------------------------------------

// A method's `self`: the C++ view and its host object (for calls that honour overrides).
template <class C> using Self = nb::pointer_and_handle<C>;

// Copies `names` from the module `source` into `m` (`from source import names`).
void import_names(nb::module_ &m, const char *source, std::initializer_list<const char *> names);

} // namespace zemno::bind
