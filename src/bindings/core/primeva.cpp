// zemno.core.primeva: the boot image.
#include "common.hpp"

#include "core/primeva.hpp"
#include "paths.hpp"

namespace nb = nanobind;
using namespace nb::literals;
using zemno::core::Primeva;

NB_MODULE(primeva, m) {
    zemno::bind::init_module(m);
    m.doc() = "The boot image, the 256 bytes that run before the cartridge's program.";
    nb::class_<Primeva>(m, "Primeva", "The 256-byte boot image.")
        .def(
            "__init__",
            [](Primeva *self, nb::handle primeva_file) {
                // primeva_file_arg resolves the argument before Primeva is constructed. The
                // Motherboard's constructor passes its own `primeva_file` through the same helper,
                // so a change to the accepted forms there affects both classes.
                new (self) Primeva(zemno::bind::primeva_file_arg(primeva_file));
            },
            "primeva_file"_a.none(),
            "Reads the 256-byte boot image from the file `primeva_file`; None reads primeva.bin beside this module "
            "and \"zemno_fast\" gives 256 zero bytes, so the cartridge starts at once. A missing file or one of "
            "another size raises.");
}
