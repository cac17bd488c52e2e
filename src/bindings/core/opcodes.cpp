// zemno.core.opcodes: the instruction tables scripts can read.
#include "common.hpp"

#include <nanobind/stl/string_view.h>

#include "core/opcodes.hpp"

namespace nb = nanobind;
namespace zc = zemno::core;

NB_MODULE(opcodes, m) {
    zemno::bind::init_module(m);
    m.doc() = "The instruction tables, indexed by instruction number (the CB-prefixed ones from 0x100 on): "
              "CPU_COMMANDS, the mnemonic of each of the 512 (empty for an undefined one), and OPCODE_LENGTHS, "
              "the length of each in bytes; and the flag bits FLAGC, FLAGH, FLAGN and FLAGZ.";

    nb::list commands;
    // An undefined instruction still adds its empty string, because a list index is the
    // instruction number: CB 0x37 must stay at 0x100 + 0x37 = 0x137. The length is passed along
    // since a string_view need not end in a zero byte.
    for (std::string_view command : zc::opcodes::CPU_COMMANDS)
        commands.append(nb::str(command.data(), command.size()));
    m.attr("CPU_COMMANDS") = commands;

    nb::list lengths;
    for (uint8_t length : zc::opcodes::OPCODE_LENGTHS)
        lengths.append(length);
    // The lengths are frozen into a tuple, while CPU_COMMANDS stays a list that scripts can
    // change; both are copies, so the C++ tables are not affected.
    m.attr("OPCODE_LENGTHS") = nb::tuple(lengths);

    m.attr("FLAGC") = zc::opcodes::FLAGC;
    m.attr("FLAGH") = zc::opcodes::FLAGH;
    m.attr("FLAGN") = zc::opcodes::FLAGN;
    m.attr("FLAGZ") = zc::opcodes::FLAGZ;
}
