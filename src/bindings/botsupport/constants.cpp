// zemno.botsupport.constants: the addresses and sizes the views use.
#include "common.hpp"

#include "botsupport/constants.hpp"

namespace nb = nanobind;
namespace c = zemno::botsupport::constants;

// Republishes the C++ constants as attributes of a Python module; the values are converted once at
// import, so a script that rebinds one changes only the module's attribute and not the number the
// C++ views were compiled with.
NB_MODULE(constants, m) {
    zemno::bind::init_module(m);
    m.doc() = "The addresses and sizes the bot-support views use: the screen's COLS and ROWS, the 384 TILES, "
              "video RAM (VRAM_OFFSET), tile data (LOW_TILEDATA, LOW_TILEDATA_NTILES), the two tile maps "
              "(LOW_MOSARO, HIGH_MOSARO), sprite attributes (OAM_OFFSET, SPRITES) and the LCD control register "
              "(LCDC_OFFSET).";
    m.attr("COLS") = c::COLS;
    m.attr("ROWS") = c::ROWS;
    m.attr("TILES") = c::TILES;
    m.attr("VRAM_OFFSET") = c::VRAM_OFFSET;
    m.attr("LOW_TILEDATA") = c::LOW_TILEDATA;
    m.attr("LOW_TILEDATA_NTILES") = c::LOW_TILEDATA_NTILES;
    m.attr("LOW_MOSARO") = c::LOW_MOSARO;
    m.attr("HIGH_MOSARO") = c::HIGH_MOSARO;
    m.attr("OAM_OFFSET") = c::OAM_OFFSET;
    m.attr("SPRITES") = c::SPRITES;
    m.attr("LCDC_OFFSET") = c::LCDC_OFFSET;
}
