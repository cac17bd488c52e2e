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
    nb::module_::import_("zemno.plugins.ostrade");
    auto cls = zb::bind_plugin<zb::WithScriptOptions<zemno::plugins::Debug>, zemno::plugins::ZemnoWindowPlugin>(
        m, "Debug", "The debug window's plug-in.");
    zb::set_flag_argv(cls, dbg::FLAG, dbg::HELP);
}
