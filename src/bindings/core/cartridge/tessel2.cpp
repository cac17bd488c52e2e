// zemno.core.cartridge.tessel2: the Tessel2 bank controller.
#include "common.hpp"
#include "controller.hpp"

#include "core/cartridge/tessel2.hpp"

namespace nb = nanobind;
using namespace zemno::core::cartridge;

NB_MODULE(tessel2, m) {
    zemno::bind::init_module(m);
    m.doc() = "The Tessel2 bank controller. Writes to its registers are not implemented: it keeps the banks it starts with.";
    nb::module_::import_("zemno.utils");
    // Tessel2 is bound on top of BaseMBC, whose registration lives in the stavrin module; without
    // this import, loading tessel2 on its own would find no base class to derive from.
    nb::module_::import_("zemno.core.cartridge.stavrin");
    nb::module_::import_("zemno.core.cartridge.horolin");

    zemno::bind::bind_controller<Tessel2, BaseMBC>(
        m, "Tessel2", "Bank controller of cartridge types 0x05 and 0x06.");
}
