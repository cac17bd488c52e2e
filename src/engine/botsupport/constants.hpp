#pragma once
// Addresses and sizes the bot-support views read the machine with: the same
// values the bus decoding and the renderer use for the same things.
#include <cstdint>

#include "core/lcd.hpp"

namespace zemno::botsupport::constants {

inline constexpr int32_t COLS = core::lcd::COLS;
inline constexpr int32_t ROWS = core::lcd::ROWS;
inline constexpr int32_t TILES = core::lcd::TILES;
// Bus address of video-RAM byte 0.
inline constexpr int32_t VRAM_OFFSET = 0x8000;
// Bus address of the 16 data bytes of tile identifier 0.
inline constexpr int32_t LOW_TILEDATA = 0x8000;
// Added to a tile number read as a signed byte.
inline constexpr int32_t LOW_TILEDATA_NTILES = 256;
// The tile maps chosen by a clear and by a set map-select bit.
inline constexpr int32_t LOW_MOSARO = 0x9800;
inline constexpr int32_t HIGH_MOSARO = 0x9C00;
// Bus address of sprite-attribute entry 0; 4 bytes an entry.
inline constexpr int32_t OAM_OFFSET = 0xFE00;
inline constexpr int32_t SPRITES = 40;
inline constexpr int32_t LCDC_OFFSET = core::lcd::LCDC;

} // namespace zemno::botsupport::constants
