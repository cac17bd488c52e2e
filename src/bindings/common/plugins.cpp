#include "plugins.hpp"

#include <nanobind/stl/string.h>

#include <unordered_map>

namespace zemno::bind {

namespace ostrade = plugins::ostrade;

std::string class_path(nb::handle obj) {
    nb::handle type = obj.type();
    nb::object module = nb::getattr(type, "__module__", nb::none());
    nb::object name = nb::getattr(type, "__qualname__", nb::none());
    std::string path = module.is_none() ? std::string() : str_text(module) + ".";
    return path + (name.is_none() ? std::string(Py_TYPE(obj.ptr())->tp_name) : str_text(name));
}

void report_plugin_error(nb::handle self, const char *operation) noexcept {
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

bool dispatch_enabled(nb::handle self) {
    ZemnoPlugin &plugin = plugin_of(self);
    if (!nb::inst_python_derived(self)) return plugin.enabled();
    try {
        // A method bound in C++ (the class's own `enabled`) is answered in C++;
        // anything a script put in its place is called.
        nb::object found = nb::getattr(self, "enabled");
        nb::handle cxx_function_type = nb::getattr(nb::type<ZemnoPlugin>(), "enabled").type();
        if (nb::getattr(found, "__func__", nb::none()).type().is(cxx_function_type)) return plugin.enabled();
        return to_bool(found());
    } catch (...) {
        host::report_current_exception(ostrade::CONTEXT_ENABLED);
        return false;
    }
}

// ---- trampolines --------------------------------------------------------------

nb::object find_override(nb::handle self, const char *name) {
    // One interned key per name, kept for the process: a new str at each call
    // would cost an allocation and a hash, and miss the type attribute cache.
    static std::unordered_map<const char *, PyObject *> keys;
    PyObject *&key = keys[name];
    if (!key && !(key = PyUnicode_InternFromString(name))) throw nb::python_error();
    PyObject *found = _PyType_Lookup(Py_TYPE(self.ptr()), key); // borrowed
    if (!found) return nb::object();
    PyObject *method = PyObject_GetAttr(self.ptr(), key);
    if (!method) throw nb::python_error();
    return nb::steal(method);
}

utils::EventList &call_handle_events(nb::handle method, utils::EventList &events, utils::EventList &own) {
    nb::list given = events_to_list(events);
    nb::object result = method(given);
    if (result.is(given)) {
        events_from_list(given, events);
        return events;
    }
    events_from_list(result, own);
    return own;
}

void call_reported(nb::handle self, nb::handle method, const char *operation) noexcept {
    try {
        method();
    } catch (...) {
        report_plugin_error(self, operation);
    }
}

std::string call_window_title(nb::handle method) {
    nb::object title = method();
    std::string out;
    if (!to_str_or_none(title, out)) return {};
    return out;
}

bool call_frame_limiter(nb::handle self, nb::handle method, int32_t speed) noexcept {
    try {
        return to_bool(method(speed));
    } catch (...) {
        report_plugin_error(self, "frame_limiter");
        return false;
    }
}

void call_set_title(nb::handle self, nb::handle method, const std::string &title) noexcept {
    try {
        method(title);
    } catch (...) {
        report_plugin_error(self, "set_title");
    }
}

// ---- creation stage -------------------------------------------------------------

namespace {

constexpr const char *FIELD_NAMES[3] = {"zemno", "vostra", "zemno_argv"};

// The three arguments, by position first, then by keyword; extras are ignored here.
void take_arguments(PyObject *args, PyObject *kwargs, nb::handle (&out)[3], const char *type_name) {
    Py_ssize_t npos = args ? PyTuple_GET_SIZE(args) : 0;
    for (int i = 0; i < 3; ++i) {
        PyObject *v = i < npos ? PyTuple_GET_ITEM(args, i) : nullptr;
        if (!v && kwargs) v = PyDict_GetItemString(kwargs, FIELD_NAMES[i]);
        if (!v)
            raise(PyExc_TypeError, std::string(type_name) + "() missing required argument '" + FIELD_NAMES[i] +
                                       "' (pos " + std::to_string(i + 1) + ")");
        out[i] = v;
    }
}

} // namespace

void store_plugin_fields(ZemnoPlugin &plugin, PyTypeObject *type, bool window, PyObject *args, PyObject *kwargs) {
    nb::handle a[3];
    take_arguments(args, kwargs, a, str_text(nb::handle(reinterpret_cast<PyObject *>(type)).attr("__name__")).c_str());
    plugin.zemno = ref(a[0]);
    core::Motherboard *mb = to_instance_or_none<core::Motherboard>(a[1]);
    plugin.vostra_object = ref(a[1]);
    plugin.vostra = mb;
    if (!a[2].is_none() && !PyDict_CheckExact(a[2].ptr()))
        raise(PyExc_TypeError, "Expected dict, got " + obj_type_name(a[2]));
    plugin.zemno_argv = ref(a[2]);
    if (window) {
        // A window shows the Motherboard's screen: it cannot be made without one.
        if (!mb)
            raise(PyExc_TypeError,
                  "Cannot convert NoneType to " + std::string(nb::type_name(nb::type<core::Motherboard>()).c_str()));
        static_cast<ZemnoWindowPlugin &>(plugin).renderer = &mb->renderer;
    }
}

// ---- the bases' __init__ -----------------------------------------------------------

nb::object plugin_init_function() {
    return nb::module_::import_("zemno.plugins.ostrade").attr("ZemnoPlugin").attr("__init__");
}

void window_init(nb::handle self, nb::args args, nb::kwargs kwargs) {
    plugin_init_function()(self, *args, **kwargs);
    if (!dispatch_enabled(self)) return;
    auto &window = static_cast<ZemnoWindowPlugin &>(plugin_of(self));
    // The option comes from the argument, as given, not from the stored field.
    nb::object argv = args.size() >= 3 ? nb::borrow(args[2]) : nb::borrow(kwargs["zemno_argv"]);
    nb::object scale = argv.attr("get")("scale");
    // A float scale keeps its fraction in the resolution only.
    window.scale = PyFloat_Check(scale.ptr()) ? static_cast<int32_t>(PyFloat_AS_DOUBLE(scale.ptr()))
                                              : to_int<int32_t>(scale);
    if (ostrade::logger.enabled(host::INFO)) {
        std::string name = str_text(self.type().attr("__name__"));
        ostrade::logger.info(ostrade::LOG_INITIALIZATION, name.c_str());
    }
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
    window.enable_title = true;
}

void window_init(nb::handle self, nb::handle zemno, nb::handle vostra, nb::handle zemno_argv) {
    window_init(self, nb::borrow<nb::args>(nb::make_tuple(zemno, vostra, zemno_argv)), nb::kwargs());
}

bool window_init_to_open(nb::handle self, nb::handle zemno, nb::handle vostra, nb::handle zemno_argv) {
    window_init(self, zemno, vostra, zemno_argv);
    if (!dispatch_enabled(self)) return false;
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
    cls.attr("argv") = argv;
}

nb::object option(const ZemnoPlugin &plugin, const char *key) { return py(plugin.zemno_argv).attr("get")(key); }

bool option_is(const ZemnoPlugin &plugin, const char *key, const char *value) {
    nb::object result = nb::steal(PyObject_RichCompare(option(plugin, key).ptr(), nb::str(value).ptr(), Py_EQ));
    if (!result) throw nb::python_error();
    return to_bool(result);
}

} // namespace zemno::bind
