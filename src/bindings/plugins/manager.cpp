// zemno.plugins.manager: PluginManager, which builds the fourteen plug-ins of
// a front in their fixed order and calls them, and parser_arguments() for the launcher.
#include "common.hpp"
#include "plugins.hpp"

#include "plugins/manager.hpp"

namespace nb = nanobind;
using namespace nb::literals;
namespace zb = zemno::bind;
using zemno::plugins::PluginManager;

namespace {

namespace pm = zemno::plugins::manager;

// The classes, taken when the module loads; they live as long as the process.
nb::handle place_class[pm::SLOTS];

// The front's `window_title` read anew for each window: a str or None.
bool front_title(PluginManager &manager, std::string &title) {
    nb::object value = zb::py(manager.zemno).attr("window_title");
    return zb::to_str_or_none(value, title);
}

// A script's subclass: its `_set_title`, where it has one, is what the front and the frame call.
class PyPluginManager : public zb::Trampoline<PluginManager> {
  public:
    void _set_title() override {
        if (zb::Override method = script_override("_set_title")) return void(method());
        PluginManager::_set_title();
    }
};

void set_place(PluginManager &manager, int slot, nb::handle value) {
    if (!value.is_none() && !nb::isinstance(value, place_class[slot]))
        zb::raise(PyExc_TypeError, "Cannot convert " + zb::obj_type_name(value) + " to " + pm::PLACES[slot].module +
                                       "." + pm::PLACES[slot].cls);
    manager.place(slot, value.is_none() ? nullptr : &zb::plugin_of(value), zb::ref(value));
}


} // namespace

NB_MODULE(manager, m) {
    zb::init_module(m);
    m.doc() = "PluginManager, which builds the fourteen plug-ins of a front in their fixed order and calls them "
              "each frame, and parser_arguments(), their command-line flags for the launcher.";
    nb::module_::import_("zemno.plugins.ostrade");
    nb::module_::import_("zemno.core.vostra");
    for (int s = 0; s < pm::SLOTS; ++s)
        place_class[s] = nb::object(nb::module_::import_(pm::PLACES[s].module).attr(pm::PLACES[s].cls)).release();

    auto cls = nb::class_<PluginManager, PyPluginManager>(
        m, "PluginManager", "Builds the plug-ins of one front and calls them.",
        nb::type_slots(zb::HostReferences<PluginManager>::slots));
    cls.def(
        "__init__",
        [](nb::pointer_and_handle<PluginManager> made, nb::handle zemno, nb::handle vostra,
           nb::handle zemno_argv) {
            // An exact PluginManager hands titles over in C++ alone.
            PluginManager *self = made.h.type().is(nb::type<PluginManager>())
                                      ? new (made.p) PluginManager()
                                      : new (made.p) PyPluginManager();
            self->zemno = zb::ref(zemno);
            self->title_source = &front_title;
            try {
                for (int s = 0; s < pm::SLOTS; ++s) {
                    nb::object plugin = nb::borrow(place_class[s])(zemno, vostra, zemno_argv);
                    set_place(*self, s, plugin);
                    self->set_enabled(s, zb::plugin_of(plugin).enabled());
                }
            } catch (...) {
                self->~PluginManager(); // the failed object is never finished, so nothing else drops its references
                throw;
            }
        },
        "zemno"_a.none(), "vostra"_a.none(), "zemno_argv"_a.none(),
        "Builds each plug-in class in the fixed order from the front `zemno`, its Motherboard `vostra` and the "
        "options dictionary `zemno_argv`, and asks each once whether it is enabled; a disabled one is never called.");
    for (int s = 0; s < pm::SLOTS; ++s) {
        nb::object fget = nb::cpp_function(
            [s](PluginManager &self) { return zb::py_object(self.object(s)); }, nb::is_method());
        nb::object fset = nb::cpp_function(
            [s](PluginManager &self, nb::handle value) { set_place(self, s, value); }, nb::is_method(),
            "value"_a.none());
        nb::object fdel = nb::cpp_function([s](PluginManager &self) { set_place(self, s, nb::none()); },
                                           nb::is_method());
        const std::string doc = std::string("The ") + pm::PLACES[s].module + "." + pm::PLACES[s].cls +
                                " plug-in, or None; takes an instance of that class or None. The manager calls "
                                "what it holds only when the plug-in first built here answered enabled() True.";
        cls.attr(pm::PLACES[s].name) =
            nb::module_::import_("builtins").attr("property")(fget, fset, fdel, nb::str(doc.c_str()));
    }
    cls.def("gamewrapper", [](PluginManager &self) -> nb::object {
        int s = self.gamewrapper();
        return s < 0 ? nb::none() : zb::py_object(self.object(s));
    }, "The enabled game wrapper (Super Mario Land, then Tetris, then Kirby's Dream Land), or None.");
    cls.def("_set_title", [](PluginManager &self) { self.PluginManager::_set_title(); });

    // Each call makes a new generator over the fourteen classes; each class's
    // argv is read when the generator reaches it.
    nb::list classes;
    for (nb::handle c : place_class) classes.append(c);
    nb::object argv_of = nb::module_::import_("zemno.plugins").attr("_argv_of");
    m.def(
        "parser_arguments", [argv_of, classes]() { return argv_of(classes); },
        "The command-line flag declarations of the plug-ins, class by class, in the manager's order.");
}
