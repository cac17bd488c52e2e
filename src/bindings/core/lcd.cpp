// zemno.core.lcd: LCD, LCDCRegister, PaletteRegister and Renderer.
#include "common.hpp"

#include "core/lcd.hpp"
#include "core/lcd_renderer.hpp"
#include "palette.hpp"

namespace nb = nanobind;
using namespace nb::literals;
namespace zb = zemno::bind;
using zemno::core::LCD;
using zemno::core::LCDCRegister;
using zemno::core::PaletteRegister;
using zemno::core::Renderer;

namespace {

// The register constructors take any unsigned integer and keep its low byte.
uint8_t register_byte(nb::handle value) {
    return static_cast<uint8_t>(zb::to_u64(value));
}

template <uint8_t LCDCRegister::*Flag> void def_flag(nb::class_<LCDCRegister> &cls, const char *name) {
    zb::def_numeric_field(
        cls, name, [](const LCDCRegister &r) { return r.*Flag != 0; },
        [](LCDCRegister &r, nb::handle v) { r.*Flag = zb::to_bool(v) ? 1 : 0; });
}

} // namespace

NB_MODULE(lcd, m) {
    zb::init_module(m);

    nb::class_<LCD>(m, "LCD", "Video memory, object attribute memory and the display registers.")
        .def(nb::init<>());

    auto lcdc =
        nb::class_<LCDCRegister>(m, "LCDCRegister", "The LCD control register, decoded into its flags.");
    lcdc.def(
        "__init__",
        [](LCDCRegister *self, nb::handle value) { new (self) LCDCRegister(register_byte(value)); },
        "value"_a.none());
    def_flag<&LCDCRegister::lcd_enable>(lcdc, "lcd_enable");
    def_flag<&LCDCRegister::windowmap_select>(lcdc, "windowmap_select");
    def_flag<&LCDCRegister::window_enable>(lcdc, "window_enable");
    def_flag<&LCDCRegister::tiledata_select>(lcdc, "tiledata_select");
    def_flag<&LCDCRegister::backgroundmap_select>(lcdc, "backgroundmap_select");
    def_flag<&LCDCRegister::sprite_height>(lcdc, "sprite_height");
    def_flag<&LCDCRegister::sprite_enable>(lcdc, "sprite_enable");
    def_flag<&LCDCRegister::background_enable>(lcdc, "background_enable");

    nb::class_<PaletteRegister>(m, "PaletteRegister", "A palette register with its colour-number lookup.")
        .def(
            "__init__",
            [](PaletteRegister *self, nb::handle value) { new (self) PaletteRegister(register_byte(value)); },
            "value"_a.none());

    nb::class_<Renderer>(m, "Renderer", "Turns the LCD's state into the 160x144 screen buffer.")
        .def(
            "__init__",
            [](Renderer *self, nb::handle color_palette) {
                new (self) Renderer(zb::palette_arg(color_palette));
            },
            "color_palette"_a.none())
        .def("blank_screen", &Renderer::blank_screen, "Fill the screen with the first palette colour.");
}
