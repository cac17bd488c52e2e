// zemno.core.cpu: the CPU constants. The script-visible CPU class is bound
// with the Motherboard, whose type its constructor checks.
#include "common.hpp"

#include "core/cpu.hpp"
#include "core/vostra.hpp"

namespace nb = nanobind;
using namespace nb::literals;
namespace cpu = zemno::core::cpu;
namespace zb = zemno::bind;
using zemno::core::Motherboard;
using MotherboardCPU = zemno::core::CPU<Motherboard>;

NB_MODULE(cpu, m) {
    zemno::bind::init_module(m);
    m.doc() = "The processor: the CPU class, its flag bits (FLAGC, FLAGH, FLAGN, FLAGZ), its interrupt bits "
              "(VBLANK, LCDC, TIMER, SERIAL, HIGHTOLOW, highest priority first) and the addresses of the "
              "interrupt flag and enable registers (IF_ADDRESS, IE_ADDRESS).";
    nb::module_::import_("zemno.core.opcodes");

    // Each attribute is a Python integer made from the C++ constant at import. Assigning to it
    // from a script changes the module's attribute and does not reach the engine.
    m.attr("FLAGC") = cpu::FLAGC;
    m.attr("FLAGH") = cpu::FLAGH;
    m.attr("FLAGN") = cpu::FLAGN;
    m.attr("FLAGZ") = cpu::FLAGZ;
    m.attr("VBLANK") = cpu::VBLANK;
    m.attr("LCDC") = cpu::LCDC;
    m.attr("TIMER") = cpu::TIMER;
    m.attr("SERIAL") = cpu::SERIAL;
    m.attr("HIGHTOLOW") = cpu::HIGHTOLOW;
    m.attr("IF_ADDRESS") = cpu::IF_ADDRESS;
    m.attr("IE_ADDRESS") = cpu::IE_ADDRESS;

    // The Motherboard's type must be registered for the constructor's check.
    nb::module_::import_("zemno.core.vostra");
    // In keep_alive<1, 2> the 1 is the new CPU and the 2 is `vostra`. The CPU works on a
    // Motherboard it does not own, so without this tie Python could free the machine while the CPU
    // still uses it.
    nb::class_<MotherboardCPU>(m, "CPU", "The processor, on a Motherboard's bus.")
        .def(
            "__init__",
            [](MotherboardCPU *self, nb::handle vostra, nb::handle profiling) {
                // `vostra` arrives as a plain handle, so the type is checked by hand, and the
                // error can name the type that was passed. None is not an instance of Motherboard
                // and is refused here too.
                if (!nb::isinstance<Motherboard>(vostra))
                    zb::raise(PyExc_TypeError, "Argument 'vostra' has incorrect type (expected "
                                               "zemno.core.vostra.Motherboard, got " +
                                                   zb::obj_type_name(vostra) + ")");
                // The conversion yields a pointer that is dereferenced at once; that holds only
                // because the check above has already turned None and foreign types away.
                new (self) MotherboardCPU(*zb::to_instance_or_none<Motherboard>(vostra), zb::to_bool(profiling));
            },
            "vostra"_a.none(), "profiling"_a.none() = false, nb::keep_alive<1, 2>(),
            "A processor that reads and writes through the bus of `vostra`, a Motherboard, which it keeps alive; "
            "with `profiling` true it counts each instruction it runs.");
}
