#pragma once
// What every plug-in module binds with: the trampolines through which Python
// plug-ins override the contract, the creation stage that stores the front,
// the Motherboard and the options before any __init__ runs, the enabled
// dispatch that honours a script's override, and the window base's __init__.
#include "common.hpp"
#include "events.hpp"

#include <nanobind/trampoline.h>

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

// The object's answer to `enabled`, as the manager and the window base ask it:
// a script's override is called (its errors reported under
// CONTEXT_ENABLED, counting as false), else the C++ class answers.
bool dispatch_enabled(nb::handle self);

// The engine plug-in behind a script object, and the script object of a plug-in.
inline ZemnoPlugin &plugin_of(nb::handle self) { return *nb::inst_ptr<ZemnoPlugin>(self); }
inline nb::handle host_of(const ZemnoPlugin &plugin) {
    return nb::handle(static_cast<PyObject *>(plugin.host_self));
}

// ---- trampolines --------------------------------------------------------------

// The body of a Python override of handle_events: the list it returns is
// written back into `events` when it is the list it was given, else into `own`.
utils::EventList &call_handle_events(nb::handle method, utils::EventList &events, utils::EventList &own);
// A Python override of an operation without an error result: errors are reported.
void call_reported(nb::handle self, nb::handle method, const char *operation) noexcept;
std::string call_window_title(nb::handle method);
bool call_frame_limiter(nb::handle self, nb::handle method, int32_t speed) noexcept;
void call_set_title(nb::handle self, nb::handle method, const std::string &title) noexcept;

// A script's version of the contract operation `name` on the object's class,
// or an invalid handle: the bases bind no script method for these operations,
// so anything found is the script's.
nb::object find_override(nb::handle self, const char *name);

#define ZEMNO_OVERRIDE(name) nb::object override_ = find_override(nb_trampoline.base(), name)

template <class Base> class PyPlugin : public Base {
  public:
    NB_TRAMPOLINE(Base);

    utils::EventList &handle_events(utils::EventList &events) override {
        ZEMNO_OVERRIDE("handle_events");
        if (!override_.is_valid()) return Base::handle_events(events);
        return call_handle_events(override_, events, returned_);
    }
    void post_tick() override {
        ZEMNO_OVERRIDE("post_tick");
        if (!override_.is_valid()) return Base::post_tick();
        call_reported(nb_trampoline.base(), override_, "post_tick");
    }
    std::string window_title() override {
        ZEMNO_OVERRIDE("window_title");
        if (!override_.is_valid()) return Base::window_title();
        return call_window_title(override_);
    }
    void stop() override {
        ZEMNO_OVERRIDE("stop");
        if (!override_.is_valid()) return Base::stop();
        call_reported(nb_trampoline.base(), override_, "stop");
    }

  private:
    utils::EventList returned_;
};

template <class Base> class PyWindowPlugin : public PyPlugin<Base> {
  public:
    using PyPlugin<Base>::PyPlugin;
    using PyPlugin<Base>::nb_trampoline;

    bool frame_limiter(int32_t speed) override {
        ZEMNO_OVERRIDE("frame_limiter");
        if (!override_.is_valid()) return Base::frame_limiter(speed);
        return call_frame_limiter(nb_trampoline.base(), override_, speed);
    }
    void set_title(const std::string &title) override {
        ZEMNO_OVERRIDE("set_title");
        if (!override_.is_valid()) return Base::set_title(title);
        call_set_title(nb_trampoline.base(), override_, title);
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
                                  {Py_tp_traverse, reinterpret_cast<void *>(&traverse_refs<ZemnoPlugin>)},
                                  {Py_tp_clear, reinterpret_cast<void *>(&clear_refs<ZemnoPlugin>)},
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

// Binds plug-in class T on its bound base class Base (none for the root) with
// its trampoline, its creation stage and its script-visible `enabled`, which
// answers T's own test.
template <class T, class... Base>
nb::class_<T, Base..., trampoline_of<T>> bind_plugin(nb::handle scope, const char *name, const char *doc) {
    using Alias = trampoline_of<T>;
    nb::class_<T, Base..., Alias> cls(scope, name, doc, nb::type_slots(plugin_slots<T, Alias>()));
    cls.def("enabled", [](T &self) { return self.T::enabled(); });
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
void bind_flag_plugin(nb::module_ &m, const char *name, const char *doc, const char *flag, const char *help) {
    nb::module_::import_("zemno.plugins.ostrade");
    set_flag_argv(bind_plugin<T, Base>(m, name, doc), flag, help);
}

} // namespace zemno::bind
