// zemno.plugins.debug: Debug, the engine's debug-window place over the script's options.
#include "adapters.hpp"
#include "common.hpp"
#include "plugins.hpp"

#include "plugins/debug.hpp"

namespace nb = nanobind;
namespace zb = zemno::bind;
namespace dbg = zemno::plugins::debug;

NB_MODULE(debug, m) {
    zb::init_module(m);
    m.doc() = "Debug, the debug window's plug-in (option \"debug\", flag --debug).";
    // WithScriptOptions wraps the engine's Debug, and the wrapped type is what gets bound, with
    // ZemnoWindowPlugin as its base. The flag and its help text come from the engine's header, so
    // they are changed there.
    zb::bind_flag_plugin<zb::WithScriptOptions<zemno::plugins::Debug>, zemno::plugins::ZemnoWindowPlugin>(
        m, "Debug", "The debug window's plug-in.", dbg::FLAG, dbg::HELP,
        "True when the option \"debug\" is set. The plug-in manager asks once, right after building it.");
}
