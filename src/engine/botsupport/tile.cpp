/*
 * Locates a tile's 16 data bytes and decodes them into 8x8 colour words. Both ways of making a
 * Tile end with an address and an identifier, but image_data goes by the address alone.
 */
#include "botsupport/tile.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/vostra.hpp"
#include "errors.hpp"
#include "utils.hpp"

namespace zemno::botsupport {

namespace {

// Plain division rounds toward zero; this rounds down, so address 0x7FFF, one byte below tile 0,
// gives -1 and not 0.
constexpr int64_t floor_div(int64_t a, int64_t b) noexcept { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

} // namespace

Tile::Tile(host::Ref vostra_object, core::Motherboard *vostra, int64_t identifier)
    : vostra_object(std::move(vostra_object)), vostra(vostra) {
    const int64_t address = constants::LOW_TILEDATA + int64_t(tile::BYTES) * identifier;
    if (address < INT32_MIN || address > INT32_MAX)
        raise(ErrorType::Overflow, "value too large to convert to int32_t");
    data_address = int32_t(address);
    tile_identifier = int32_t(identifier);
}

// Address 0x8018 gives identifier 24 / 16 = 1, while data_address stays 0x8018, in the middle of
// that tile.
Tile Tile::at_address(host::Ref vostra_object, core::Motherboard *vostra, int32_t data_address) noexcept {
    Tile t;
    t.vostra_object = std::move(vostra_object);
    t.vostra = vostra;
    t.data_address = data_address;
    t.tile_identifier = int32_t(floor_div(int64_t(data_address) - constants::LOW_TILEDATA, tile::BYTES));
    return t;
}

Tile::Pixels Tile::image_data() const {
    if (!vostra) raise(ErrorType::Type, std::string(tile::MSG_NO_MOTHERBOARD));
    // data_address is writable: never decode past either end of video memory.
    const int64_t offset = int64_t(data_address) - constants::VRAM_OFFSET;
    if (offset < 0 || offset + tile::BYTES > int64_t(vostra->lcd.VRAM.size())) {
        char hex[24];
        std::snprintf(hex, sizeof hex, "%s0x%04llx", data_address < 0 ? "-" : "",
                      static_cast<unsigned long long>(std::llabs(data_address)));
        raise(ErrorType::Index, std::string(tile::MSG_OUTSIDE_VRAM) + hex);
    }
    std::array<uint32_t, 4> palette;
    // The shift drops the low byte and the OR sets the top one: 0x12345600 becomes 0xFF123456.
    for (size_t n = 0; n < 4; ++n) palette[n] = 0xFF000000u | (vostra->renderer.color_palette[n] >> 8);

    Pixels pixels;
    const uint8_t *data = vostra->lcd.VRAM.data() + offset;
    for (int y = 0; y < tile::HEIGHT; ++y) {
        const uint8_t first = data[2 * y], second = data[2 * y + 1];
        // Bit 7 is the leftmost pixel, hence 7 - x. The two bytes give a colour code, which BGP
        // maps to a shade that indexes the palette.
        for (int x = 0; x < tile::WIDTH; ++x)
            pixels[y][x] = palette[vostra->lcd.BGP.getcolor(utils::color_code(first, second, 7 - x))];
    }
    return pixels;
}

} // namespace zemno::botsupport
