// zemno.core.opcodes: the instruction tables scripts can read.
#include "common.hpp"

#include <nanobind/stl/string_view.h>

#include "core/opcodes.hpp"

namespace nb = nanobind;
namespace zc = zemno::core;

NB_MODULE(opcodes, m) {
    zemno::bind::init_module(m);

    nb::list commands;
    for (std::string_view command : zc::opcodes::CPU_COMMANDS)
        commands.append(nb::str(command.data(), command.size()));
    m.attr("CPU_COMMANDS") = commands;

    nb::list lengths;
    for (uint8_t length : zc::opcodes::OPCODE_LENGTHS)
        lengths.append(length);
    m.attr("OPCODE_LENGTHS") = nb::tuple(lengths);

    m.attr("FLAGC") = zc::opcodes::FLAGC;
    m.attr("FLAGH") = zc::opcodes::FLAGH;
    m.attr("FLAGN") = zc::opcodes::FLAGN;
    m.attr("FLAGZ") = zc::opcodes::FLAGZ;
}
