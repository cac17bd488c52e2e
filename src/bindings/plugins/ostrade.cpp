// zemno.plugins.ostrade: the plug-in base classes ZemnoPlugin, ZemnoWindowPlugin
// and ZemnoGameWrapper.
#include "common.hpp"
#include "gamewrapper/gamewrapper.hpp"
#include "plugins.hpp"

namespace nb = nanobind;
using namespace nb::literals;
namespace zb = zemno::bind;
using zemno::bind::GameWrapper;
namespace gw = zemno::plugins::gamewrapper;
using zemno::plugins::ZemnoPlugin;
using zemno::plugins::ZemnoWindowPlugin;

// Registers the three Python classes that plug-ins derive from, then fills the module with the
// names and helpers their scripts use. ZemnoPlugin has to come first, because the window and game
// wrapper classes name it as their base and nanobind needs a base registered before its
// subclasses. Both subclasses take raw arguments and pass them to shared init functions, which do
// the parsing. The last helper lets Python plug-ins report an error and carry on, the way the
// engine does.
NB_MODULE(ostrade, m) {
    zb::init_module(m);
    m.doc() = "The plug-in base classes: ZemnoPlugin, the root of every plug-in, ZemnoWindowPlugin for the display "
              "back-ends, and ZemnoGameWrapper for the game wrappers.";
    nb::module_::import_("zemno.utils");
    nb::module_::import_("zemno.core.vostra");
    nb::module_::import_("zemno.botsupport.mosaro");

    auto plugin = zb::bind_plugin<ZemnoPlugin>(
        m, "ZemnoPlugin", "Base class of every plug-in: built from the front, the Motherboard and the options.");
    // The body is empty because the three values are stored when the object is made. The binding
    // still matters: it checks the number of arguments and accepts None for each, so a wrong call
    // fails here with a TypeError.
    plugin.def(
        "__init__", [](nb::handle, nb::handle, nb::handle, nb::handle) {}, "zemno"_a.none(), "vostra"_a.none(),
        "zemno_argv"_a.none(),
        "A plug-in of the front `zemno`, its Motherboard `vostra` (or None) and its options dictionary "
        "`zemno_argv` (exactly a dict, or None). The three are stored when the object is made, before any "
        "__init__ runs; a subclass's __init__ calls this one with the same three.");
    // One list on the class, inherited by each subclass that sets no argv of its own. Appending to
    // it in place would give the flag to all of those classes, so a subclass with flags assigns a
    // new list.
    plugin.attr("argv") = nb::list();
    // What a plug-in was built with, for plug-ins written in Python.
    plugin.def_prop_ro("zemno", [](ZemnoPlugin &p) { return zb::py_object(p.zemno); },
                       "The front this plug-in was built for.");
    plugin.def_prop_ro("vostra", [](ZemnoPlugin &p) { return zb::py_object(p.vostra_object); },
                       "The front's Motherboard, or None.");
    plugin.def_prop_ro("zemno_argv", [](ZemnoPlugin &p) { return zb::py_object(p.zemno_argv); },
                       "The front's options dictionary, or None.");

    auto window = zb::bind_plugin<ZemnoWindowPlugin, ZemnoPlugin>(
        m, "ZemnoWindowPlugin", "Base class of the display back-ends.");
    // Further arguments reach ZemnoPlugin.__init__, which refuses them.
    window.def("__init__", static_cast<void (*)(nb::handle, nb::args, nb::kwargs)>(&zb::window_init),
               nb::sig("def __init__(self, zemno: object, vostra: object, zemno_argv: dict | None) -> None"),
               "Builds the plug-in base; when enabled() is true, takes the option \"scale\", sets the scaled "
               "resolution (scale x 160, scale x 144), logs both and switches the title on.");

    auto wrapper = zb::bind_plugin<GameWrapper, ZemnoPlugin>(
        m, "ZemnoGameWrapper",
        "Base class of the game wrappers; provides generic functions such as game_area, which shows the sprites "
        "and tiles of the screen as one simple matrix.");
    // The arguments arrive unparsed and nb::sig only sets the signature that is displayed. The
    // names and defaults written there, such as (0, 0, 32, 32), must therefore be kept in step by
    // hand with what game_wrapper_init accepts.
    wrapper.def(
        "__init__",
        [](nb::handle self, nb::args args, nb::kwargs kwargs) { zb::game_wrapper_init(self, args, kwargs); },
        nb::sig("def __init__(self, zemno: object, vostra: object, zemno_argv: dict | None, *, "
                "game_area_section: tuple[int, int, int, int] = (0, 0, 32, 32), "
                "game_area_wrap_around: bool = False) -> None"),
        "A game wrapper over the front's background tile map. `game_area_section` is the game area's (x, y, "
        "width, height) in tiles of the 32 x 32 map; with `game_area_wrap_around` it follows the screen's "
        "scroll, x and y then counting from the screen's top-left tile.");
    // A new list hides the inherited empty one instead of extending it, so the flag does not
    // spread to plug-ins that are no game wrappers.
    nb::list wrapper_argv;
    wrapper_argv.append(zb::store_true_flag("--game-wrapper", "Enable game wrapper for the current game"));
    wrapper.attr("argv") = wrapper_argv;
    zb::bind_game_wrapper_methods<GameWrapper>(wrapper);
    // The qualified name calls the base body without virtual dispatch, so a script's override that
    // calls super() cannot land in itself again.
    wrapper.def("_sprites_on_screen", [](GameWrapper &w) { return w.GameWrapper::_sprites_on_screen(); });
    wrapper.def("_set_timer_div", &GameWrapper::_set_timer_div, "timer_div"_a.none() = nb::none());
    wrapper.def(
        "game_over", [](GameWrapper &) { zb::raise(PyExc_NotImplementedError, gw::MSG_GAME_OVER); },
        "Whether the game is over; the base raises NotImplementedError, each game's wrapper answers.");
    wrapper.def("_game_area_np", &GameWrapper::_game_area_np, "observation_type"_a.none() = "tiles");
    wrapper.def("_sum_number_on_screen", &GameWrapper::_sum_number_on_screen, "x"_a.none(), "y"_a.none(),
                "length"_a.none(), "blank_tile_identifier"_a.none(), "tile_identifier_offset"_a.none());
    // Python's own property is used because it takes a deleter, which nanobind's def_prop_rw does
    // not. Deleting shape stores None, so a later read gives None rather than an AttributeError.
    nb::object property = nb::module_::import_("builtins").attr("property");
    wrapper.attr("shape") = property(
        nb::cpp_function([](GameWrapper &w) { return zb::py_object(w.shape); }, nb::is_method()),
        nb::cpp_function([](GameWrapper &w, nb::handle v) { w.shape = zb::ref(v); }, nb::is_method(),
                         "value"_a.none()),
        nb::cpp_function([](GameWrapper &w) { w.shape = zb::ref(nb::none()); }, nb::is_method()),
        zb::gamewrapper::SHAPE_DOC);

    // pdoc leaves out of the generated documentation each name that maps to False here.
    nb::dict pdoc;
    for (const char *name : {"ZemnoPlugin", "ZemnoWindowPlugin", "ZemnoGameWrapper.post_tick",
                             "ZemnoGameWrapper.enabled", "ZemnoGameWrapper.argv"})
        pdoc[name] = false;
    m.attr("__pdoc__") = pdoc;
    for (const char *name : {"io", "logging", "random"}) m.attr(name) = nb::module_::import_(name);
    // Loaded without being published as an attribute, unlike the modules around it.
    nb::module_::import_("array");
    m.attr("np") = nb::module_::import_("numpy");
    m.attr("Sprite") = nb::module_::import_("zemno.botsupport.sprite").attr("Sprite");
    m.attr("logger") = nb::module_::import_("logging").attr("getLogger")("zemno.plugins.ostrade");

    // For plug-ins written in Python: reports the exception being handled
    // through the host's unraisable hook under `context`, as the engine does.
    m.def(
        "_report_error",
        [](const char *context) {
            // sys.exc_info() gives type, value and traceback. Outside an except block all three
            // are None, and the function returns without reporting anything.
            nb::tuple info = nb::borrow<nb::tuple>(nb::module_::import_("sys").attr("exc_info")());
            if (info[1].is_none()) return;
            nb::object traceback = info[2];
            // PyErr_Restore takes over the references it is given, so each is a new one that is
            // released to it. A missing traceback has to be a null pointer, not None.
            PyErr_Restore(nb::object(info[0]).release().ptr(), nb::object(info[1]).release().ptr(),
                          traceback.is_none() ? nullptr : traceback.release().ptr());
            try {
                // Constructing python_error takes the error just restored out of the interpreter.
                // Throwing and catching it makes it the current C++ exception, which is what
                // report_current_exception works on.
                throw nb::python_error();
            } catch (...) {
                zemno::host::report_current_exception(context);
            }
        },
        "context"_a, "Call in an except block: reports the exception under context and goes on.");
}
