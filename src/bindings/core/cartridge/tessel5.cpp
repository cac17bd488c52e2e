// zemno.core.cartridge.tessel5: the Tessel5 bank controller.
#include "common.hpp"
#include "controller.hpp"

#include "core/cartridge/tessel5.hpp"

namespace nb = nanobind;
using namespace zemno::core::cartridge;

NB_MODULE(tessel5, m) {
    zemno::bind::init_module(m);
    m.doc() = "The Tessel5 bank controller: a 9-bit ROM bank written in two parts, a 4-bit RAM bank and a RAM enable switch.";
    nb::module_::import_("zemno.utils");
    // Has to stay ahead of bind_controller: it makes BaseMBC known to nanobind, so that Tessel5
    // can be created as its subclass whichever controller module a script imports first.
    nb::module_::import_("zemno.core.cartridge.stavrin");
    nb::module_::import_("zemno.core.cartridge.horolin");

    zemno::bind::bind_controller<Tessel5, BaseMBC>(
        m, "Tessel5", "Bank controller of cartridge types 0x19-0x1E.");
}
