// zemno.core.cartridge.cartridge: the cartridge loader.
#include "common.hpp"

#include <nanobind/stl/unique_ptr.h>

#include "core/cartridge/cartridge.hpp"
#include "paths.hpp"

namespace nb = nanobind;
using namespace nb::literals;
using namespace zemno::core::cartridge;

NB_MODULE(cartridge, m) {
    zemno::bind::init_module(m);
    m.doc() = "The cartridge loader: load_cartridge reads a ROM file and builds the bank controller its header "
              "asks for.";
    nb::module_::import_("zemno.utils");
    // nanobind can return a C++ object to Python only when its class is bound, so the sibling
    // modules are loaded before load_cartridge can be called.
    for (const char *sibling : {"stavrin", "horolin", "tessel1", "tessel2", "tessel3", "tessel5"})
        nb::module_::import_((std::string("zemno.core.cartridge.") + sibling).c_str());
    // The unique_ptr hands ownership of the controller to the Python object that wraps it. None is
    // accepted as an argument here, so rom_path_arg decides what becomes of it.
    m.def(
        "load_cartridge",
        [](nb::handle filename) -> std::unique_ptr<BaseMBC> {
            return load_cartridge(zemno::bind::rom_path_arg(filename));
        },
        "filename"_a.none(),
        "Reads the ROM file `filename`, checks its header checksum and returns the bank controller of its "
        "cartridge type, with its battery RAM and clock read from their side files when present.");
}
