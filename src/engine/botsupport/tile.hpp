#pragma once
// The tile view: one of the 384 tiles of tile data in video memory, decoded
// through the background palette and the renderer's colours at every call.
#include <array>
#include <cstdint>
#include <string_view>

#include "botsupport/constants.hpp"
#include "host.hpp"

namespace zemno::core {
class Motherboard;
}

namespace zemno::botsupport {

namespace tile {

inline constexpr Logger logger{"zemno.botsupport.tile"};

inline constexpr int32_t WIDTH = 8;
inline constexpr int32_t HEIGHT = 8;
inline constexpr int32_t BYTES = 16; // two per pixel row

inline constexpr const char *LOG_NO_PILLOW = "zemno.botsupport.tile: Missing dependency \"Pillow\".";
inline constexpr std::string_view MSG_IDENTIFIER_OUT_OF_RANGE = "Identifier out of range";
inline constexpr std::string_view MSG_NO_MOTHERBOARD = "Tile has no Motherboard to read from";
// Followed by the address in hexadecimal.
inline constexpr std::string_view MSG_OUTSIDE_VRAM = "Tile data lies outside video memory at ";

} // namespace tile

class Tile {
  public:
    // Pixel words, row first: 0xFF000000 | the configured colour of the pixel's shade.
    using Pixels = std::array<std::array<uint32_t, tile::WIDTH>, tile::HEIGHT>;

    Tile() noexcept = default;
    // The tile whose data starts at LOW_TILEDATA + 16 * identifier. The range
    // 0..383 is the caller's to check (the bindings assert it); Overflow when
    // the address leaves 32 bits.
    Tile(host::Ref vostra_object, core::Motherboard *vostra, int64_t identifier);
    // The tile whose data starts at `data_address`; the identifier is
    // recomputed from it (rounded down).
    static Tile at_address(host::Ref vostra_object, core::Motherboard *vostra, int32_t data_address) noexcept;

    static constexpr bool valid_identifier(int64_t identifier) noexcept {
        return 0 <= identifier && identifier < constants::TILES;
    }

    // Decodes the 16 bytes at data_address with BGP. TypeError without a
    // Motherboard; Index when the data would lie outside video memory.
    Pixels image_data() const;

    host::Ref vostra_object;
    core::Motherboard *vostra = nullptr;
    // Independent after construction: decoding and equality use data_address,
    // the text form tile_identifier.
    int32_t tile_identifier = 0;
    int32_t data_address = 0;
    // The host's `shape` object; empty until the bindings first hand out (8, 8).
    host::Ref shape;
};

} // namespace zemno::botsupport
