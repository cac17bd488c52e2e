// zemno.core.cpu: the CPU constants. The script-visible CPU class is bound
// with the Motherboard, whose type its constructor checks.
#include "common.hpp"

#include "core/cpu.hpp"

namespace nb = nanobind;
namespace cpu = zemno::core::cpu;

NB_MODULE(cpu, m) {
    zemno::bind::init_module(m);
    nb::module_::import_("zemno.core.opcodes");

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
}
