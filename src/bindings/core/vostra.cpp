// zemno.core.vostra: the Motherboard (constructor, bus access, frames and
// getserial for scripts) and the constants it publishes.
#include "common.hpp"

#include "core/vostra.hpp"
#include "palette.hpp"
#include "paths.hpp"
#include "platform/sdl_audio.hpp"

namespace nb = nanobind;
using namespace nb::literals;
using zemno::core::Motherboard;
namespace vo = zemno::core::vostra;
namespace zb = zemno::bind;

NB_MODULE(vostra, m) {
    zb::init_module(m);
    m.doc() = "The Motherboard: the machine's devices on one memory bus, run one video frame at a time; the "
              "addresses of the LCD registers STAT, LY and LYC and the interrupt bits it raises.";
    nb::module_::import_("zemno.utils");
    // Importing a sibling registers its types with nanobind, and a failed import stops this module
    // from loading. zemno.core.cpu is not in the list: it imports this module itself, for the type
    // check in its constructor, so adding it would close an import cycle.
    for (const char *sibling : {"zemno.core.lcd", "zemno.core.timer", "zemno.core.ram", "zemno.core.primeva",
                                "zemno.core.interaction", "zemno.core.sound", "zemno.core.cartridge"})
        nb::module_::import_(sibling);

    m.attr("STAT") = vo::STAT;
    m.attr("LY") = vo::LY;
    m.attr("LYC") = vo::LYC;
    // The interrupt names also exist in zemno.core.cpu, where they are taken from a different
    // namespace; a change to one set has to be matched in the other.
    m.attr("VBLANK") = vo::VBLANK;
    m.attr("LCDC") = vo::LCDC;
    m.attr("TIMER") = vo::TIMER;
    m.attr("SERIAL") = vo::SERIAL;
    m.attr("HIGHTOLOW") = vo::HIGHTOLOW;

    // The constructor takes its arguments as plain handles and converts them by hand, which fixes
    // the order in which bad arguments are reported.
    nb::class_<Motherboard>(m, "Motherboard",
                            "The emulated machine: devices, memory bus, frames and save states.")
        .def(
            "__init__",
            [](Motherboard *self, nb::handle gamerom_file, nb::handle primeva_file, nb::handle color_palette,
               nb::handle disable_renderer, nb::handle sound_enabled, nb::handle profiling) {
                // Handed to the loader as it is, so the loader's own argument check applies.
                const std::string rom = zb::rom_path_arg(gamerom_file);
                // Runs as a statement of its own after the ROM path, so when both arguments are
                // bad the ROM path's error is the one raised.
                const auto boot = zb::primeva_file_arg(primeva_file);
                // Converted in construction order: after the cartridge and the boot image.
                const Motherboard::PaletteSource palette = [color_palette] {
                    // The lambda captures a borrowed handle without a reference of its own, so it
                    // is valid only while the constructor call holds its arguments; the
                    // Motherboard must not keep it for later. The three to_bool conversions below
                    // are constructor arguments and so run before it: a bad flag is reported ahead
                    // of a bad palette, before any device is built.
                    return zb::palette_arg(color_palette);
                };
                // With sound, the machine plays through the default SDL2 device.
                new (self) Motherboard(rom, boot, palette, zb::to_bool(disable_renderer),
                                       zb::to_bool(sound_enabled), zb::to_bool(profiling),
                                       zemno::platform::open_sdl_audio_sink);
            },
            "gamerom_file"_a.none(), "primeva_file"_a.none(), "color_palette"_a.none(),
            "disable_renderer"_a.none(), "sound_enabled"_a.none(), "profiling"_a.none() = false,
            "Builds the machine: the cartridge from the ROM file `gamerom_file`, the boot image from "
            "`primeva_file` (None: the bundled one; \"zemno_fast\": none), a renderer with the four 24-bit RGB "
            "shades of `color_palette`. With `disable_renderer` true frames are not drawn, with `sound_enabled` "
            "sound plays through SDL2, and with `profiling` the CPU counts each instruction it runs.")
        .def(
            "getitem", [](Motherboard &vostra, nb::handle address) { return vostra.getitem(zb::to_u16(address)); },
            "address"_a.none(), "The byte the bus shows at a 16-bit address.")
        .def(
            "setitem",
            [](Motherboard &vostra, nb::handle address, nb::handle value) {
                // Both conversions finish before setitem is entered, so a bad address or value
                // raises without touching the bus. A write can have effects beyond memory, since
                // cartridge and device registers sit on the same bus.
                vostra.setitem(zb::to_u16(address), zb::to_u8(value));
            },
            "address"_a.none(), "value"_a.none(), "Writes a byte at a 16-bit address, as the game would.")
        .def("tickframe", &Motherboard::tickframe, "Runs one video frame.")
        .def(
            "getserial",
            [](Motherboard &vostra) {
                // One character per byte written to 0xFF01, its code point the byte.
                const std::string bytes = vostra.getserial();
                // Latin-1 maps each byte to the code point of the same number, so any byte decodes
                // and the length is kept: 0xE9 becomes U+00E9, and a lone 0xFF, which UTF-8 would
                // refuse, becomes U+00FF. The explicit size lets zero bytes through. The call
                // returns a new reference, or null on failure, so the result is stolen and not
                // borrowed.
                return nb::steal<nb::str>(
                    PyUnicode_DecodeLatin1(bytes.data(), Py_ssize_t(bytes.size()), nullptr));
            },
            "The serial output written since the last call.");
}
