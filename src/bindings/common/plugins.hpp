#pragma once
// What every plug-in module binds with: the trampolines through which Python
// plug-ins override the contract (`enabled` too), the creation stage that
// stores the front, the Motherboard and the options before any __init__ runs,
// and the window base's __init__.
#include "common.hpp"
#include "events.hpp"

#include <string>
#include <type_traits>

#include "core/vostra.hpp"
#include "plugins/ostrade.hpp"

namespace zemno::bind {

using plugins::ZemnoGameWrapper;
using plugins::ZemnoPlugin;
using plugins::ZemnoWindowPlugin;

// "<module>.<qualified name>" of an object's class, the prefix of its error contexts.
std::string class_path(nb::handle obj);
// Reports the exception in flight under "<class path>.<operation>"; call in a catch block.
void report_plugin_error(nb::handle self, const char *operation) noexcept;

// The engine plug-in behind a script object, and the script object of a plug-in.
inline ZemnoPlugin &plugin_of(nb::handle self) { return *nb::inst_ptr<ZemnoPlugin>(self); }
inline nb::handle host_of(const ZemnoPlugin &plugin) {
    return nb::handle(static_cast<PyObject *>(plugin.host_self));
}

// ---- trampolines --------------------------------------------------------------

// The body of a Python override of handle_events: the list it returns is
// written back into `events` when it is the list it was given, else into `own`.
utils::EventList &call_handle_events(const Override &method, utils::EventList &events, utils::EventList &own);
// A Python override of an operation without an error result: errors are reported.
void call_reported(nb::handle self, const Override &method, const char *operation) noexcept;
std::string call_window_title(const Override &method);
bool call_frame_limiter(nb::handle self, const Override &method, int32_t speed) noexcept;
// A none title reaches the script as None.
void call_set_title(nb::handle self, const Override &method, const plugins::Title &title) noexcept;

// The trampoline of plug-in class T: a script's subclass replaces the contract.
template <class T> class PyPlugin : public Trampoline<T> {
  public:
    using Trampoline<T>::Trampoline;
    using Trampoline<T>::script_override;
    using Trampoline<T>::self;

    utils::EventList &handle_events(utils::EventList &events) override {
        if (Override method = script_override("handle_events")) return call_handle_events(method, events, returned_);
        return T::handle_events(events);
    }
    void post_tick() override {
        if (Override method = script_override("post_tick")) return call_reported(self(), method, "post_tick");
        T::post_tick();
    }
    std::string window_title() override {
        if (Override method = script_override("window_title")) return call_window_title(method);
        return T::window_title();
    }
    void stop() override {
        if (Override method = script_override("stop")) return call_reported(self(), method, "stop");
        T::stop();
    }
    // A script's answer counts by its truth; its errors are reported under
    // CONTEXT_ENABLED and count as false.
    bool enabled() override {
        try {
            if (Override method = script_override("enabled")) return to_bool(method());
        } catch (...) {
            host::report_current_exception(plugins::ostrade::CONTEXT_ENABLED);
            return false;
        }
        return T::enabled();
    }

  private:
    utils::EventList returned_;
};

// A window's trampoline: the contract and the window's two operations.
template <class T> class PyWindowPlugin : public PyPlugin<T> {
  public:
    using PyPlugin<T>::PyPlugin;
    using PyPlugin<T>::script_override;
    using PyPlugin<T>::self;

    bool frame_limiter(int32_t speed) override {
        if (Override method = script_override("frame_limiter")) return call_frame_limiter(self(), method, speed);
        return T::frame_limiter(speed);
    }
    void set_title(const plugins::Title &title) override {
        if (Override method = script_override("set_title")) return call_set_title(self(), method, title);
        T::set_title(title);
    }
};

// ---- creation stage -------------------------------------------------------------

// Checks and stores the three fields (and a window's renderer); throws TypeError.
void store_plugin_fields(ZemnoPlugin &plugin, PyTypeObject *type, bool window, PyObject *args, PyObject *kwargs);

// tp_new of a plug-in class: builds T (Alias for a script's subclass, so that
// its overrides are seen) and runs the creation stage.
template <class T, class Alias> PyObject *plugin_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
    try {
        nb::object self = new_instance<T, Alias>(type);
        nb::inst_ptr<T>(self)->host_self = self.ptr();
        store_plugin_fields(*nb::inst_ptr<T>(self), type, std::is_base_of_v<ZemnoWindowPlugin, T>, args, kwargs);
        return self.release().ptr();
    } catch (...) {
        set_error_from_current();
        return nullptr;
    }
}

template <class T, class Alias> PyType_Slot *plugin_slots() {
    static PyType_Slot slots[] = {{Py_tp_new, reinterpret_cast<void *>(&plugin_new<T, Alias>)},
                                  {Py_tp_traverse, reinterpret_cast<void *>(&HostReferences<ZemnoPlugin>::traverse)},
                                  {Py_tp_clear, reinterpret_cast<void *>(&HostReferences<ZemnoPlugin>::clear)},
                                  {0, nullptr}};
    return slots;
}

// The trampoline of plug-in class T: its script subclasses override the
// contract (the window operations too for a window). The game wrappers
// specialise it (gamewrapper.hpp).
template <class T, class = void> struct trampoline_for {
    using type = std::conditional_t<std::is_base_of_v<ZemnoWindowPlugin, T>, PyWindowPlugin<T>, PyPlugin<T>>;
};
template <class T> using trampoline_of = typename trampoline_for<T>::type;

inline constexpr const char *ENABLED_DOC =
    "True: this plug-in takes part. The plug-in manager asks once, right after building it, and never calls a "
    "plug-in that answered False.";
inline constexpr const char *GAME_WRAPPER_ENABLED_DOC =
    "True when the option \"game_wrapper\" is set and the front's cartridge_title() equals this class's "
    "cartridge_title. The plug-in manager asks once, right after building it.";

// Binds plug-in class T on its bound base class Base (none for the root) with
// its trampoline, its creation stage and its script-visible `enabled`, which
// answers T's own test and is documented by `enabled_doc` (by default as
// always true, or for a game wrapper as its option and title test).
template <class T, class... Base>
nb::class_<T, Base..., trampoline_of<T>> bind_plugin(nb::handle scope, const char *name, const char *doc,
                                                      const char *enabled_doc = nullptr) {
    using Alias = trampoline_of<T>;
    nb::class_<T, Base..., Alias> cls(scope, name, doc, nb::type_slots(plugin_slots<T, Alias>()));
    if (!enabled_doc)
        enabled_doc = std::is_base_of_v<plugins::ZemnoGameWrapper, T> ? GAME_WRAPPER_ENABLED_DOC : ENABLED_DOC;
    cls.def("enabled", [](T &self) { return self.T::enabled(); }, enabled_doc);
    // Inherit the base's __init__ until the class defines its own (nanobind
    // gives every bound class an __init__ slot of its own).
    PyObject *base = reinterpret_cast<PyObject *>(reinterpret_cast<PyTypeObject *>(cls.ptr())->tp_base);
    if (nb::type_check(base)) cls.attr("__init__") = nb::handle(base).attr("__init__");
    return cls;
}

// ---- the bases' __init__ -----------------------------------------------------------

// ZemnoPlugin.__init__ as a script calls it: exactly the three arguments.
nb::object plugin_init_function();
// ZemnoWindowPlugin.__init__: the base's, then (when enabled) scale, the
// scaled resolution, the two log lines and the title flag.
void window_init(nb::handle self, nb::args args, nb::kwargs kwargs);
inline constexpr const char *MSG_NO_SCALED_RESOLUTION = "'NoneType' object is not subscriptable";
// The same with exactly the three arguments, as a window's own __init__ takes them.
void window_init(nb::handle self, nb::handle zemno, nb::handle vostra, nb::handle zemno_argv);
// For a window that opens when it is built: window_init, then whether the
// window is enabled (asked anew). Raises TypeError when it is but has no
// scaled resolution, as when a script's `enabled` changed its answer.
bool window_init_to_open(nb::handle self, nb::handle zemno, nb::handle vostra, nb::handle zemno_argv);

// One argv declaration: (flag, {"action": "store_true", "help": help}).
nb::tuple store_true_flag(const char *flag, const char *help);
// Sets the class attribute `argv` of `cls` to a list holding that one declaration.
void set_flag_argv(nb::handle cls, const char *flag, const char *help);

// The options value under `key` (dict.get: none when missing); raises for a
// plug-in without options, as the lookup would.
nb::object option(const ZemnoPlugin &plugin, const char *key);
// Whether the options value under `key` equals `value` by the host's equality; raises as the lookup would.
bool option_is(const ZemnoPlugin &plugin, const char *key, const char *value);
// Binds a tool plug-in that one store-true flag switches on, in its module `m`.
template <class T, class Base>
void bind_flag_plugin(nb::module_ &m, const char *name, const char *doc, const char *flag, const char *help,
                      const char *enabled_doc) {
    nb::module_::import_("zemno.plugins.ostrade");
    set_flag_argv(bind_plugin<T, Base>(m, name, doc, enabled_doc), flag, help);
}

} // namespace zemno::bind
