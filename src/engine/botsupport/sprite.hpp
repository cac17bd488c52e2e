#pragma once
// The sprite view: a snapshot of one sprite-attribute entry and of the sprite
// height, read over the bus when the view is made.
#include <array>
#include <cstdint>
#include <string_view>

#include "botsupport/constants.hpp"
#include "botsupport/tile.hpp"
#include "host.hpp"

namespace zemno::core {
class Motherboard;
}

namespace zemno::botsupport {

namespace sprite {

inline constexpr int32_t WIDTH = 8;
inline constexpr int32_t HEIGHT = 8;
inline constexpr int32_t TALL_HEIGHT = 16; // with the LCDC's 8x16 bit set
inline constexpr int32_t ENTRY_BYTES = 4;

// "Sprite index of <index> is out of range (0-<SPRITES>)"
inline constexpr std::string_view MSG_INDEX_OUT_OF_RANGE = "Sprite index of ";
inline constexpr std::string_view MSG_INDEX_OUT_OF_RANGE_TAIL = " is out of range (0-";
inline constexpr std::string_view MSG_NO_MOTHERBOARD = "Sprite needs a Motherboard to read its entry from";

} // namespace sprite

// Bit `bit` of `val`: 0 or 1.
constexpr int64_t _bit(int64_t val, int64_t bit) noexcept { return (val >> bit) & 1; }

class Sprite {
  public:
    Sprite() noexcept = default;
    // Reads entry `sprite_index` (bus OAM_OFFSET + 4 * index) and the LCDC.
    // The range 0..SPRITES-1 is the caller's to check (the bindings assert it);
    // TypeError without a Motherboard, Overflow when an address leaves 16 bits.
    Sprite(host::Ref vostra_object, core::Motherboard *vostra, int64_t sprite_index);

    static constexpr bool valid_index(int64_t index) noexcept { return 0 <= index && index < constants::SPRITES; }

    // The i-th tile the sprite shows (i < tile_count), as a new view.
    Tile tile(int i) const { return Tile(vostra_object, vostra, tile_identifiers[i]); }

    host::Ref vostra_object;
    core::Motherboard *vostra = nullptr;
    int32_t _offset = 0; // 4 x the index: the key of equality
    int32_t sprite_index = 0;
    int32_t y = 0; // entry byte 0 - 16
    int32_t x = 0; // entry byte 1 - 8
    int32_t tile_identifier = 0;
    bool attr_obj_bg_priority = false;
    bool attr_y_flip = false;
    bool attr_x_flip = false;
    bool attr_palette_number = false;
    // Some pixel of the sprite's box lies on the 160x144 screen.
    bool on_screen = false;
    int32_t _sprite_index = 0; // the index given at construction, for the text form

    // What was read at construction: the height (8 or 16) and the one or two
    // tiles shown (tile_identifier, and the next one in 8x16 mode).
    int32_t height = sprite::HEIGHT;
    std::array<int32_t, 2> tile_identifiers{};
    int tile_count = 0;
    // The host's `shape` and `tiles` objects; empty until the bindings first
    // hand them out, as (8, height) and the list of tile views.
    host::Ref shape;
    host::Ref tiles;
};

} // namespace zemno::botsupport
