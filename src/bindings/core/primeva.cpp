// zemno.core.primeva: the boot image.
#include "common.hpp"

#include "core/primeva.hpp"
#include "paths.hpp"

namespace nb = nanobind;
using namespace nb::literals;
using zemno::core::Primeva;

NB_MODULE(primeva, m) {
    zemno::bind::init_module(m);
    nb::class_<Primeva>(m, "Primeva", "The 256-byte boot image.")
        .def(
            "__init__",
            [](Primeva *self, nb::handle primeva_file) {
                new (self) Primeva(zemno::bind::primeva_file_arg(primeva_file));
            },
            "primeva_file"_a.none());
}
