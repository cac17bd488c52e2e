// zemno.core.cartridge.tessel1: the Tessel1 bank controller.
#include "common.hpp"
#include "controller.hpp"

#include "core/cartridge/tessel1.hpp"

namespace nb = nanobind;
using namespace zemno::core::cartridge;

NB_MODULE(tessel1, m) {
    zemno::bind::init_module(m);
    m.doc() = "The Tessel1 bank controller: a 5-bit ROM bank register, a 2-bit upper register and two banking modes.";
    nb::module_::import_("zemno.utils");
    // Importing stavrin registers BaseMBC with nanobind. This has to happen before bind_controller
    // below, since a class cannot be created on a base type that nanobind does not know yet.
    nb::module_::import_("zemno.core.cartridge.stavrin");
    nb::module_::import_("zemno.core.cartridge.horolin");

    zemno::bind::bind_controller<Tessel1, BaseMBC>(
        m, "Tessel1", "Bank controller of cartridge types 0x01-0x03.");
}
