// zemno.plugins.lullen: AutoPause, the engine's auto-pause over the script's options.
#include "adapters.hpp"
#include "common.hpp"
#include "plugins.hpp"

#include "plugins/lullen.hpp"

namespace zb = zemno::bind;
namespace lu = zemno::plugins::lullen;

// Binds the engine's auto-pause plug-in through an adapter that lets it read the script's options,
// with ZemnoPlugin as its Python base. Flag and help text come from the engine's constants, so the
// command line declares exactly what the engine defines.
NB_MODULE(lullen, m) {
    zb::init_module(m);
    m.doc() = "AutoPause, the plug-in that pauses the emulation while the window has lost the input focus "
              "(option \"autopause\", flag --autopause).";
    zb::bind_flag_plugin<zb::WithScriptOptions<zemno::plugins::AutoPause>, zemno::plugins::ZemnoPlugin>(
        m, "AutoPause", "Pauses the emulation while the window has lost the input focus.", lu::FLAG, lu::HELP,
        "True when the option \"autopause\" is set. The plug-in manager asks once, right after building it.");
}
