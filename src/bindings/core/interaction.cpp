// zemno.core.interaction: the joypad and its key-line constants.
#include "common.hpp"

#include "core/interaction.hpp"

namespace nb = nanobind;
using namespace nb::literals;
using zemno::core::Interaction;

NB_MODULE(interaction, m) {
    zemno::bind::init_module(m);
    nb::module_::import_("zemno.utils");
    namespace zb = zemno::bind;
    m.attr("P10") = zemno::core::interaction::P10;
    m.attr("P11") = zemno::core::interaction::P11;
    m.attr("P12") = zemno::core::interaction::P12;
    m.attr("P13") = zemno::core::interaction::P13;
    nb::class_<Interaction>(m, "Interaction", "The joypad's key state.").def(nb::init<>());
    m.def(
        "reset_bit",
        [](nb::handle x, nb::handle bit) {
            return zemno::core::interaction::reset_bit(zb::to_u8(x), zb::to_u8(bit) & 7);
        },
        "x"_a.none(), "bit"_a.none());
    m.def(
        "set_bit",
        [](nb::handle x, nb::handle bit) {
            return zemno::core::interaction::set_bit(zb::to_u8(x), zb::to_u8(bit) & 7);
        },
        "x"_a.none(), "bit"_a.none());
}
