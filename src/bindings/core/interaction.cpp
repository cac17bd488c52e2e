// zemno.core.interaction: the joypad and its key-line constants.
#include "common.hpp"

#include "core/interaction.hpp"

namespace nb = nanobind;
using namespace nb::literals;
using zemno::core::Interaction;

NB_MODULE(interaction, m) {
    zemno::bind::init_module(m);
    m.doc() = "The joypad: Interaction, the bit numbers of its four key lines P10 to P13 (right or A, left or B, "
              "up or Select, down or Start) and the bit helpers set_bit and reset_bit.";
    nb::module_::import_("zemno.utils");
    namespace zb = zemno::bind;
    // The key lines are published as bit numbers, not masks, so they can be passed directly as the
    // `bit` argument of set_bit and reset_bit below.
    m.attr("P10") = zemno::core::interaction::P10;
    m.attr("P11") = zemno::core::interaction::P11;
    m.attr("P12") = zemno::core::interaction::P12;
    m.attr("P13") = zemno::core::interaction::P13;
    nb::class_<Interaction>(m, "Interaction", "The joypad's key state.")
        .def(nb::init<>(), "A joypad with every key released.");
    m.def(
        "reset_bit",
        [](nb::handle x, nb::handle bit) {
            // The mask comes after the byte conversion and keeps the bit number in 0 to 7, so the
            // bit always lies within the byte. With x = 0xFF and bit = 9, 9 & 7 is 1 and the
            // result is 0xFD.
            return zemno::core::interaction::reset_bit(zb::to_u8(x), zb::to_u8(bit) & 7);
        },
        "x"_a.none(), "bit"_a.none(), "The byte `x` (0 to 255) with bit `bit` (taken modulo 8) cleared.");
    m.def(
        "set_bit",
        [](nb::handle x, nb::handle bit) {
            // Wraps the bit number as reset_bit does: x = 0x00 with bit = 10 gives 10 & 7 = 2, so
            // the result is 0x04.
            return zemno::core::interaction::set_bit(zb::to_u8(x), zb::to_u8(bit) & 7);
        },
        "x"_a.none(), "bit"_a.none(), "The byte `x` (0 to 255) with bit `bit` (taken modulo 8) set.");
}
