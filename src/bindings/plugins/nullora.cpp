// zemno.plugins.nullora: WindowDummy, the engine's dummy window over the
// script's options, logging its titles on the module's logger.
#include "adapters.hpp"
#include "common.hpp"
#include "plugins.hpp"

#include "plugins/nullora.hpp"

namespace nb = nanobind;
using namespace nb::literals;
namespace zb = zemno::bind;
using zemno::plugins::WindowDummy;

namespace {

// Gives Python the engine's dummy window through a shell class that supplies it with the script's
// options and a title log on this module. The module handle must be stored before a window is
// built, because each shell hands it to its title log.
nb::handle module;

class WindowDummyShell : public WindowDummy {
  public:
    // The base constructor runs before options_ and titles_ are constructed, so it may keep
    // references to them but must not call through them.
    WindowDummyShell() : WindowDummy(options_, titles_) {}

  private:
    zb::ScriptOptions options_{*this};
    zb::ScriptTitleLog titles_{module};
};

} // namespace

NB_MODULE(nullora, m) {
    zb::init_module(m);
    m.doc() = "WindowDummy, the window of window_type \"dummy\": nothing is shown and frames are not drawn.";
    nb::module_::import_("zemno.plugins.ostrade");
    module = m;
    zb::bind_plugin<WindowDummyShell, zemno::plugins::ZemnoWindowPlugin>(
        m, "WindowDummy", "A window that shows nothing and turns rendering off.",
        "True when the option \"window_type\" is \"dummy\". The plug-in manager asks once, right after building "
        "it.")
        .def(
            "__init__",
            [](nb::handle self, nb::handle zemno, nb::handle vostra, nb::handle zemno_argv) {
                zb::window_init(self, zemno, vostra, zemno_argv);
                // open() follows window_init so that the window base is complete first; a window
                // that is not enabled leaves the Motherboard's rendering alone.
                if (zb::plugin_of(self).enabled()) static_cast<WindowDummy &>(zb::plugin_of(self)).open();
            },
            "zemno"_a.none(), "vostra"_a.none(), "zemno_argv"_a.none(),
            "Builds the window base; when enabled, switches the Motherboard's rendering off. Its titles go to the "
            "module's logger.");
    m.attr("logger") = nb::module_::import_("logging").attr("getLogger")("zemno.plugins.nullora");
}
