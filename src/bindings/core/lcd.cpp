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
    // Converting through 64 bits first lets values above 255 in; the cast then drops the upper
    // bits, so 0x1E4 is taken as 0xE4 and does not raise.
    return static_cast<uint8_t>(zb::to_u64(value));
}

// The field is a template argument, so each instantiation is tied to one flag at compile time and
// the two lambdas need no captures. A new flag needs only a uint8_t member in LCDCRegister and one
// more call in the module body.
template <uint8_t LCDCRegister::*Flag>
void def_flag(nb::class_<LCDCRegister> &cls, const char *name, const char *doc) {
    // The getter reports any non-zero byte as True, and the setter stores exactly 1 or 0. The
    // conversion runs before the assignment, so a value that to_bool refuses leaves the flag as it
    // was.
    zb::def_numeric_field(
        cls, name, [](const LCDCRegister &r) { return r.*Flag != 0; },
        [](LCDCRegister &r, nb::handle v) { r.*Flag = zb::to_bool(v) ? 1 : 0; }, doc);
}

} // namespace

NB_MODULE(lcd, m) {
    zb::init_module(m);
    m.doc() = "The display: LCD (video memory, sprite attributes and the display registers), the decoders "
              "LCDCRegister and PaletteRegister, and the Renderer that draws each frame.";

    nb::class_<LCD>(m, "LCD", "Video memory, object attribute memory and the display registers.")
        .def(nb::init<>(), "Video memory, sprite attributes and registers all zero, but BGP 0xFC and OBP0 and OBP1 "
                           "0xFF.");

    // The class object is kept in a variable because def_flag takes it by reference and adds one
    // property to it with each call.
    auto lcdc =
        nb::class_<LCDCRegister>(m, "LCDCRegister", "The LCD control register, decoded into its flags.");
    // For example, 0x91 is 1001 0001 in binary: bits 7, 4 and 0 are set, so lcd_enable,
    // tiledata_select and background_enable read True and the other five flags False.
    lcdc.def(
        "__init__",
        [](LCDCRegister *self, nb::handle value) { new (self) LCDCRegister(register_byte(value)); },
        "value"_a.none(), "Decodes the low byte of `value`, any unsigned integer, into the eight flags.");
    // Each flag is read and written on its own; writing one leaves the others as they are.
    def_flag<&LCDCRegister::lcd_enable>(lcdc, "lcd_enable", "Bit 7: the display is on.");
    def_flag<&LCDCRegister::windowmap_select>(
        lcdc, "windowmap_select", "Bit 6: the window shows the tile map at 0x9C00 (else the one at 0x9800).");
    def_flag<&LCDCRegister::window_enable>(lcdc, "window_enable", "Bit 5: the window is shown.");
    // The flag changes how the same tile byte is read. Tiles take 16 bytes, so byte 0xFF is tile
    // 255 at 0x8FF0 when the flag is set, and tile -1, also at 0x8FF0, when it is clear; byte 0x01
    // gives 0x8010 or 0x9010.
    def_flag<&LCDCRegister::tiledata_select>(
        lcdc, "tiledata_select",
        "Bit 4: background and window tiles are numbered 0 to 255 from 0x8000 (else -128 to 127 around 0x9000).");
    def_flag<&LCDCRegister::backgroundmap_select>(
        lcdc, "backgroundmap_select", "Bit 3: the background shows the tile map at 0x9C00 (else the one at 0x9800).");
    def_flag<&LCDCRegister::sprite_height>(lcdc, "sprite_height", "Bit 2: sprites are 8 x 16 pixels (else 8 x 8).");
    def_flag<&LCDCRegister::sprite_enable>(lcdc, "sprite_enable", "Bit 1: sprites are shown.");
    def_flag<&LCDCRegister::background_enable>(lcdc, "background_enable", "Bit 0: the background is shown.");

    // For example, 0xE4 is 11 10 01 00 in binary, so colours 0 to 3 get shades 0 to 3. The
    // starting BGP value 0xFC is 11 11 11 00: colour 0 gets shade 0 and the other three get shade
    // 3.
    nb::class_<PaletteRegister>(m, "PaletteRegister", "A palette register with its colour-number lookup.")
        .def(
            "__init__",
            [](PaletteRegister *self, nb::handle value) { new (self) PaletteRegister(register_byte(value)); },
            "value"_a.none(),
            "Decodes the low byte of `value`, any unsigned integer: two bits per colour number, the shade of "
            "colour 0 in the lowest two.");

    nb::class_<Renderer>(m, "Renderer", "Turns the LCD's state into the 160x144 screen buffer.")
        .def(
            "__init__",
            [](Renderer *self, nb::handle color_palette) {
                // The palette is converted before the Renderer is constructed, so a bad palette
                // raises with nothing built. The order of the shades matters: blank_screen fills
                // with the first one.
                new (self) Renderer(zb::palette_arg(color_palette));
            },
            "color_palette"_a.none(),
            "A renderer whose four shades are the 24-bit RGB values of `color_palette`, lightest first.")
        .def("blank_screen", &Renderer::blank_screen, "Fill the screen with the first palette colour.");
}
