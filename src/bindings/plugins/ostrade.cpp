// zemno.plugins.ostrade: the plug-in base classes ZemnoPlugin, ZemnoWindowPlugin
// and ZemnoGameWrapper.
#include "common.hpp"
#include "plugins.hpp"

namespace nb = nanobind;
using namespace nb::literals;
namespace zb = zemno::bind;
using zemno::bind::PyPlugin;
using zemno::bind::PyWindowPlugin;
using zemno::plugins::ZemnoGameWrapper;
using zemno::plugins::ZemnoPlugin;
using zemno::plugins::ZemnoWindowPlugin;

NB_MODULE(ostrade, m) {
    zb::init_module(m);
    nb::module_::import_("zemno.utils");
    nb::module_::import_("zemno.core.vostra");

    auto plugin = zb::bind_plugin<ZemnoPlugin, PyPlugin<ZemnoPlugin>>(
        m, "ZemnoPlugin", "Base class of every plug-in: built from the front, the Motherboard and the options.");
    plugin.def(
        "__init__", [](nb::handle, nb::handle, nb::handle, nb::handle) {}, "zemno"_a.none(), "vostra"_a.none(),
        "zemno_argv"_a.none());
    plugin.attr("argv") = nb::list();

    auto window = zb::bind_plugin<ZemnoWindowPlugin, ZemnoPlugin, PyWindowPlugin<ZemnoWindowPlugin>>(
        m, "ZemnoWindowPlugin", "Base class of the display back-ends.");
    window.def("__init__", &zb::window_init);

    auto wrapper = zb::bind_plugin<ZemnoGameWrapper, ZemnoPlugin, PyPlugin<ZemnoGameWrapper>>(
        m, "ZemnoGameWrapper",
        "Base class of the game wrappers; provides generic functions such as game_area, which shows the sprites "
        "and tiles of the screen as one simple matrix.");
    wrapper.def(
        "__init__",
        [](nb::handle self, nb::args args, nb::kwargs kwargs) {
            for (const char *key : {"game_area_section", "game_area_wrap_around"})
                if (kwargs.contains(key)) nb::del(kwargs[key]);
            zb::plugin_init_function()(self, *args, **kwargs);
        });
    nb::list wrapper_argv;
    wrapper_argv.append(zb::store_true_flag("--game-wrapper", "Enable game wrapper for the current game"));
    wrapper.attr("argv") = wrapper_argv;

    nb::dict pdoc;
    for (const char *name : {"ZemnoPlugin", "ZemnoWindowPlugin", "ZemnoGameWrapper.post_tick",
                             "ZemnoGameWrapper.enabled", "ZemnoGameWrapper.argv"})
        pdoc[name] = false;
    m.attr("__pdoc__") = pdoc;
    for (const char *name : {"io", "logging", "random"}) m.attr(name) = nb::module_::import_(name);
    nb::module_::import_("array");
    m.attr("np") = nb::module_::import_("numpy");
    m.attr("logger") = nb::module_::import_("logging").attr("getLogger")("zemno.plugins.ostrade");

    // For plug-ins written in Python: reports the exception being handled
    // through the host's unraisable hook under `context`, as the engine does.
    m.def(
        "_report_error",
        [](const char *context) {
            nb::tuple info = nb::borrow<nb::tuple>(nb::module_::import_("sys").attr("exc_info")());
            if (info[1].is_none()) return;
            nb::object traceback = info[2];
            PyErr_Restore(nb::object(info[0]).release().ptr(), nb::object(info[1]).release().ptr(),
                          traceback.is_none() ? nullptr : traceback.release().ptr());
            try {
                throw nb::python_error();
            } catch (...) {
                zemno::host::report_current_exception(context);
            }
        },
        "context"_a, "Call in an except block: reports the exception under context and goes on.");
}
