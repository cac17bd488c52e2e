// zemno.core.cartridge.tessel3: the Tessel3 bank controller.
#include "common.hpp"
#include "controller.hpp"

#include "core/cartridge/tessel3.hpp"

namespace nb = nanobind;
using namespace zemno::core::cartridge;

NB_MODULE(tessel3, m) {
    zemno::bind::init_module(m);
    m.doc() = "The Tessel3 bank controller: a 7-bit ROM bank, a RAM bank number that also selects the clock registers, and the clock latch.";
    nb::module_::import_("zemno.utils");
    // Brings in the registered BaseMBC type, which must exist before Tessel3 is bound as its
    // subclass. The import is harmless when stavrin is already loaded, because Python then returns
    // the existing module.
    nb::module_::import_("zemno.core.cartridge.stavrin");
    nb::module_::import_("zemno.core.cartridge.horolin");

    zemno::bind::bind_controller<Tessel3, BaseMBC>(
        m, "Tessel3", "Bank controller of cartridge types 0x0F-0x13, with the clock on 0x0F and 0x10.");
}
