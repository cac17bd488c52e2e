/*
 * Supports the plug-in bindings in three stages of a plug-in's life: filling its fields at
 * creation, running the window base's __init__, and calling script overrides for the trampolines.
 * Creation stores the front, the Motherboard and the options first, so window_init finds a plug-in
 * whose enabled() can already be asked. Overrides called through the noexcept helpers have their
 * errors reported here, while errors from handle_events and window_title pass to the caller. The
 * closing helpers declare command-line flags and read the stored options.
 */
#include "plugins.hpp"

#include <nanobind/stl/string.h>

#include <array>

namespace zemno::bind {

namespace ostrade = plugins::ostrade;

// A class Foo in module bar gives "bar.Foo". Without __module__ the prefix is dropped, and without
// __qualname__ the type's tp_name is used.
std::string class_path(nb::handle obj) {
    nb::handle type = obj.type();
    nb::object module = nb::getattr(type, "__module__", nb::none());
    nb::object name = nb::getattr(type, "__qualname__", nb::none());
    std::string path = module.is_none() ? std::string() : str_text(module) + ".";
    return path + (name.is_none() ? std::string(Py_TYPE(obj.ptr())->tp_name) : str_text(name));
}

void report_plugin_error(nb::handle self, const char *operation) noexcept {
    // Captured first, because building the context calls into the host and may throw an error of
    // its own; the rethrow below makes the original current again for the report.
    std::exception_ptr error = std::current_exception();
    std::string context;
    try {
        context = class_path(self) + "." + operation;
    } catch (...) {
        context = operation;
    }
    try {
        std::rethrow_exception(error);
    } catch (...) {
        host::report_current_exception(context.c_str());
    }
}

// ---- trampolines --------------------------------------------------------------

utils::EventList &call_handle_events(const Override &method, utils::EventList &events, utils::EventList &own) {
    nb::list given = events_to_list(events);
    nb::object result = method(given);
    // Identity decides, not equality: a list edited in place and returned goes back into `events`,
    // whereas an equal but new list goes into `own`. The caller must therefore use the returned
    // reference.
    if (result.is(given)) {
        events_from_list(given, events);
        return events;
    }
    events_from_list(result, own);
    return own;
}

void call_reported(nb::handle self, const Override &method, const char *operation) noexcept {
    try {
        method();
    } catch (...) {
        report_plugin_error(self, operation);
    }
}

// Errors are not caught here, unlike in the noexcept helpers around it.
std::string call_window_title(const Override &method) {
    nb::object title = method();
    std::string out;
    if (!to_str_or_none(title, out)) return {};
    return out;
}

bool call_frame_limiter(nb::handle self, const Override &method, int32_t speed) noexcept {
    try {
        // The truth test stays inside the try because a result's __bool__ can raise too; either
        // failure counts as False.
        return to_bool(method(speed));
    } catch (...) {
        report_plugin_error(self, "frame_limiter");
        return false;
    }
}

void call_set_title(nb::handle self, const Override &method, const plugins::Title &title) noexcept {
    try {
        if (title)
            method(*title);
        else
            method(nb::none());
    } catch (...) {
        report_plugin_error(self, "set_title");
    }
}

// ---- creation stage -------------------------------------------------------------

namespace {
// The order is that of the positional arguments and fixes the indices 0, 1 and 2 used below.
constexpr std::array<const char *, 3> FIELD_NAMES{"zemno", "vostra", "zemno_argv"};
} // namespace

void store_plugin_fields(ZemnoPlugin &plugin, PyTypeObject *type, bool window, PyObject *args, PyObject *kwargs) {
    // Extras are left for __init__ to refuse.
    const std::string name = str_text(nb::handle(reinterpret_cast<PyObject *>(type)).attr("__name__"));
    const auto a = parse_args(name, args, kwargs, FIELD_NAMES, {.leave_surplus = true, .missing_by_name = true});
    plugin.zemno = ref(a[0]);
    // Converted before either Motherboard field is set, so a wrong type leaves both untouched. The
    // object and the bare pointer taken from it must be stored together.
    core::Motherboard *vostra = to_instance_or_none<core::Motherboard>(a[1]);
    plugin.vostra_object = ref(a[1]);
    plugin.vostra = vostra;
    if (!a[2].is_none() && !PyDict_CheckExact(a[2].ptr()))
        raise(PyExc_TypeError, "Expected dict, got " + obj_type_name(a[2]));
    // Here the options are either None or exactly a dict; a dict subclass has been refused.
    plugin.zemno_argv = ref(a[2]);
    if (window) {
        // A window shows the Motherboard's screen: it cannot be made without one.
        if (!vostra)
            raise(PyExc_TypeError,
                  "Cannot convert NoneType to " + std::string(nb::type_name(nb::type<core::Motherboard>()).c_str()));
        // The cast holds because plugin_new passes `window` as true only for classes derived from
        // ZemnoWindowPlugin.
        static_cast<ZemnoWindowPlugin &>(plugin).renderer = &vostra->renderer;
    }
}

// ---- the bases' __init__ -----------------------------------------------------------

nb::object plugin_init_function() {
    // Looked up at each call, so an __init__ replaced on the script class is the one that runs.
    return nb::module_::import_("zemno.plugins.ostrade").attr("ZemnoPlugin").attr("__init__");
}

void window_init(nb::handle self, nb::args args, nb::kwargs kwargs) {
    // Runs first to refuse a wrong argument list, so that zemno_argv is present below, by position
    // or by keyword.
    plugin_init_function()(self, *args, **kwargs);
    // A disabled window stops before the options are read, so it needs no "scale".
    if (!plugin_of(self).enabled()) return;
    auto &window = static_cast<ZemnoWindowPlugin &>(plugin_of(self));
    // The option comes from the argument, as given, not from the stored field.
    nb::object argv = args.size() >= 3 ? nb::borrow(args[2]) : nb::borrow(kwargs["zemno_argv"]);
    nb::object scale = argv.attr("get")("scale");
    // A float scale keeps its fraction in the resolution only.
    window.scale = PyFloat_Check(scale.ptr()) ? static_cast<int32_t>(PyFloat_AS_DOUBLE(scale.ptr()))
                                              : to_int<int32_t>(scale);
    // Tested first so that the strings are built only when the line will be logged.
    if (ostrade::logger.enabled(host::INFO)) {
        std::string name = str_text(self.type().attr("__name__"));
        ostrade::logger.info(ostrade::LOG_INITIALIZATION, name.c_str());
    }
    // Multiplied as host objects, so the scale's type carries over: for 160 columns, 3 gives 480
    // and 2.5 gives 400.0, although window.scale then holds 2.
    nb::object width = scale * nb::int_(ostrade::COLS);
    nb::object height = scale * nb::int_(ostrade::ROWS);
    nb::tuple resolution = nb::make_tuple(width, height);
    window._scaledresolution = ref(resolution);
    window.scaled_width = nb::cast<double>(nb::float_(width));
    window.scaled_height = nb::cast<double>(nb::float_(height));
    if (ostrade::logger.enabled(host::INFO)) {
        std::string s = str_text(nb::int_(window.scale));
        std::string r = str_text(resolution);
        ostrade::logger.info(ostrade::LOG_SCALE, s.c_str(), r.c_str());
    }
    // Set last, so an error in any step above leaves the flag as it was.
    window.enable_title = true;
}

void window_init(nb::handle self, nb::handle zemno, nb::handle vostra, nb::handle zemno_argv) {
    window_init(self, nb::borrow<nb::args>(nb::make_tuple(zemno, vostra, zemno_argv)), nb::kwargs());
}

bool window_init_to_open(nb::handle self, nb::handle zemno, nb::handle vostra, nb::handle zemno_argv) {
    window_init(self, zemno, vostra, zemno_argv);
    if (!plugin_of(self).enabled()) return false;
    if (py(static_cast<ZemnoWindowPlugin &>(plugin_of(self))._scaledresolution).is_none())
        raise(PyExc_TypeError, MSG_NO_SCALED_RESOLUTION);
    return true;
}

nb::tuple store_true_flag(const char *flag, const char *help) {
    nb::dict options;
    options["action"] = "store_true";
    options["help"] = help;
    return nb::make_tuple(flag, options);
}

void set_flag_argv(nb::handle cls, const char *flag, const char *help) {
    nb::list argv;
    argv.append(store_true_flag(flag, help));
    // Assigned on the class itself, so the new list hides an inherited argv rather than extending
    // it.
    cls.attr("argv") = argv;
}

nb::object option(const ZemnoPlugin &plugin, const char *key) { return py(plugin.zemno_argv).attr("get")(key); }

bool option_is(const ZemnoPlugin &plugin, const char *key, const char *value) {
    // The comparison may return an object other than a bool, or raise, so its result is checked
    // for null before its truth is taken. A missing key compares None with the text, which gives
    // False.
    nb::object result = nb::steal(PyObject_RichCompare(option(plugin, key).ptr(), nb::str(value).ptr(), Py_EQ));
    if (!result) throw nb::python_error();
    return to_bool(result);
}

} // namespace zemno::bind
