// zemno.core.ram: internal RAM and the sizes of its arrays.
#include "common.hpp"

#include "core/ram.hpp"

namespace nb = nanobind;
using namespace nb::literals;
using zemno::core::RAM;

NB_MODULE(ram, m) {
    zemno::bind::init_module(m);
    m.doc() = "Internal RAM: the RAM class and the sizes of its areas in bytes (INTERNAL_RAM0, "
              "NON_IO_INTERNAL_RAM0, IO_PORTS, NON_IO_INTERNAL_RAM1, INTERNAL_RAM1, INTERRUPT_ENABLE_REGISTER).";
    nb::module_::import_("zemno.utils");
    // These are copies of the compile-time sizes, for scripts to read; assigning to one of them
    // does not resize any array in RAM.
    m.attr("INTERNAL_RAM0") = zemno::core::ram::INTERNAL_RAM0;
    m.attr("NON_IO_INTERNAL_RAM0") = zemno::core::ram::NON_IO_INTERNAL_RAM0;
    m.attr("IO_PORTS") = zemno::core::ram::IO_PORTS;
    m.attr("NON_IO_INTERNAL_RAM1") = zemno::core::ram::NON_IO_INTERNAL_RAM1;
    m.attr("INTERNAL_RAM1") = zemno::core::ram::INTERNAL_RAM1;
    m.attr("INTERRUPT_ENABLE_REGISTER") = zemno::core::ram::INTERRUPT_ENABLE_REGISTER;
    // The flag goes through to_bool before RAM is constructed, so a value it refuses raises first.
    // For a true flag it is the RAM constructor that throws, inside the placement new; the script
    // then gets the exception and no usable object.
    nb::class_<RAM>(m, "RAM", "Work RAM, high RAM and the I/O register file.")
        .def(
            "__init__", [](RAM *self, nb::handle random) { new (self) RAM(zemno::bind::to_bool(random)); },
            "random"_a.none() = false,
            "Work RAM, high RAM and the I/O register file, all zero. A true `random` raises Exception: random "
            "contents are not implemented.");
}
