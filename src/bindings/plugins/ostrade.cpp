// zemno.plugins.ostrade: the plug-in base classes ZemnoPlugin, ZemnoWindowPlugin
// and ZemnoGameWrapper.
#include "common.hpp"
#include "plugins.hpp"

namespace nb = nanobind;
using namespace nb::literals;
namespace zb = zemno::bind;
using zemno::plugins::ZemnoGameWrapper;
using zemno::plugins::ZemnoPlugin;
using zemno::plugins::ZemnoWindowPlugin;

NB_MODULE(ostrade, m) {
    zb::init_module(m);
    nb::module_::import_("zemno.utils");
    nb::module_::import_("zemno.core.vostra");

    auto plugin = zb::bind_plugin<ZemnoPlugin>(
        m, "ZemnoPlugin", "Base class of every plug-in: built from the front, the Motherboard and the options.");
    plugin.def(
        "__init__", [](nb::handle, nb::handle, nb::handle, nb::handle) {}, "zemno"_a.none(), "vostra"_a.none(),
        "zemno_argv"_a.none());
    plugin.attr("argv") = nb::list();
    // What a plug-in was built with, for plug-ins written in Python.
    plugin.def_prop_ro("zemno", [](ZemnoPlugin &p) { return zb::py_object(p.zemno); });
    plugin.def_prop_ro("vostra", [](ZemnoPlugin &p) { return zb::py_object(p.vostra_object); });
    plugin.def_prop_ro("zemno_argv", [](ZemnoPlugin &p) { return zb::py_object(p.zemno_argv); });

    auto window = zb::bind_plugin<ZemnoWindowPlugin, ZemnoPlugin>(
        m, "ZemnoWindowPlugin", "Base class of the display back-ends.");
    window.def("__init__", &zb::window_init);

    auto wrapper = zb::bind_plugin<ZemnoGameWrapper, ZemnoPlugin>(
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
}
