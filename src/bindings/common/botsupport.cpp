/*
 * Converts, compares and checks Python values for the bindings that share these helpers. The C API
 * calls used for conversion and comparison signal failure by a null or negative result, which is
 * turned into nb::python_error at once. Callers therefore get either a usable value or an
 * exception.
 */
#include "botsupport.hpp"

namespace zemno::bind {

MotherboardArg motherboard_arg(nb::handle value) {
    core::Motherboard *vostra = to_instance_or_none<core::Motherboard>(value);
    return {ref(value), vostra};
}

// The import runs on the first call; if it throws, the static stays uninitialised and the next
// call tries again.
bool assertions_enabled() {
    // Fixed when the interpreter starts.
    static const bool enabled =
        nb::cast<int>(nb::module_::import_("sys").attr("flags").attr("optimize")) == 0;
    return enabled;
}

void assertion_error(const std::string &message) {
    if (message.empty()) {
        PyErr_SetNone(PyExc_AssertionError);
        throw nb::python_error();
    }
    raise(PyExc_AssertionError, message);
}

void raise_argument_count(const char *function, size_t expected, size_t given) {
    raise(PyExc_TypeError, std::string(function) + "() takes exactly " + std::to_string(expected) +
                               " positional argument" + (expected == 1 ? "" : "s") + " (" + std::to_string(given) +
                               " given)");
}

nb::object integer_of(nb::handle value) {
    if (PyLong_Check(value.ptr())) return nb::borrow(value);
    PyNumberMethods *number = Py_TYPE(value.ptr())->tp_as_number;
    // Strings and bytes have no integer conversion of their own, so int() parsing never applies.
    if (!number || (!number->nb_index && !number->nb_int)) raise(PyExc_TypeError, MSG_INTEGER_REQUIRED);
    // __index__ is preferred because it is exact; a float has only __int__, so 2.9 gives 2 and
    // -2.9 gives -2.
    PyObject *result = number->nb_index ? PyNumber_Index(value.ptr()) : PyNumber_Long(value.ptr());
    if (!result) throw nb::python_error();
    return nb::steal(result);
}

bool in_range(nb::handle value, long long low, long long high) {
    if (PyLong_Check(value.ptr())) {
        int overflow = 0;
        const long long v = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
        // On overflow v is -1, which could lie inside the bounds, so the flag is tested first:
        // 2**70 against -5 and 5 is out of range.
        return !overflow && low <= v && v < high;
    }
    // Other values are compared by Python itself, so 2.5 is inside 0 to 3, and a NaN, failing the
    // first comparison, is outside.
    nb::int_ lower(low), upper(high);
    const int above = PyObject_RichCompareBool(lower.ptr(), value.ptr(), Py_LE);
    if (above < 0) throw nb::python_error();
    if (!above) return false;
    const int below = PyObject_RichCompareBool(value.ptr(), upper.ptr(), Py_LT);
    if (below < 0) throw nb::python_error();
    return below;
}

void check_exact_or_none(nb::handle value, PyTypeObject *type, const char *type_name) {
    if (value.is_none() || Py_TYPE(value.ptr()) == type) return;
    raise(PyExc_TypeError, std::string("Expected ") + type_name + ", got " + obj_type_name(value));
}

nb::object equal_by_attribute(nb::handle value, nb::handle other, const char *attribute) {
    nb::object theirs = other.attr(attribute);
    PyObject *result = PyObject_RichCompare(value.ptr(), theirs.ptr(), Py_EQ);
    if (!result) throw nb::python_error();
    return nb::steal(result);
}

nb::object not_equal_by_attribute(nb::handle value, nb::handle other, const char *attribute) {
    nb::object equal = equal_by_attribute(value, other, attribute);
    if (equal.is(nb::handle(Py_NotImplemented))) return equal;
    return nb::bool_(!to_bool(equal));
}

void import_names(nb::module_ &m, const char *source, std::initializer_list<const char *> names) {
    nb::module_ from = nb::module_::import_(source);
    // A name the source lacks throws here, with the names before it already set in m.
    for (const char *name : names) m.attr(name) = from.attr(name);
}

bool overrides(nb::handle self, nb::handle base, const char *name) {
    nb::handle type = self.type();
    if (type.is(base)) return false;
    nb::object own = nb::getattr(self, "__dict__", nb::none());
    if (PyDict_Check(own.ptr()) && PyDict_GetItemString(own.ptr(), name)) return true;
    nb::str key(name);
    // The lookup follows the base classes without binding, so an inherited method is the same
    // object on both sides and a redefinition in a subclass differs.
    return !nb::type_lookup(type, key).is(nb::type_lookup(base, key));
}

} // namespace zemno::bind
