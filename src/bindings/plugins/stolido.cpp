// zemno.plugins.stolido: DisableInput, the engine's input disabling over the script's options.
#include "adapters.hpp"
#include "common.hpp"
#include "plugins.hpp"

#include "plugins/stolido.hpp"

namespace zb = zemno::bind;
namespace st = zemno::plugins::stolido;

// Registers one script class over the engine's input-dropping plug-in. The binding helper takes
// the option flag and its help text from the plug-in's own header, so the module adds only the
// class name and the wording of its docs.
NB_MODULE(stolido, m) {
    zb::init_module(m);
    m.doc() = "DisableInput, the plug-in that drops every input and command event (option \"no_input\", flag "
              "--no-input).";
    zb::bind_flag_plugin<zb::WithScriptOptions<zemno::plugins::DisableInput>, zemno::plugins::ZemnoPlugin>(
        m, "DisableInput", "Drops every input and command event; for runs without a user.", st::FLAG, st::HELP,
        "True when the option \"no_input\" is set. The plug-in manager asks once, right after building it.");
}
