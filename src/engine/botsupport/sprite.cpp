/*
 * Decodes one sprite-attribute entry and the LCDC's sprite height into plain fields, all inside
 * the constructor. Position, tiles and visibility therefore describe the moment of construction,
 * and a newer state needs a new Sprite.
 */
#include "botsupport/sprite.hpp"

#include <string>

#include "core/vostra.hpp"
#include "errors.hpp"

namespace zemno::botsupport {

namespace {

// Raises instead of letting the cast wrap to another address. Index 127 is the last that fits, as
// 0xFE00 + 508 + 3 = 0xFFFF.
uint16_t bus_address(int64_t address) {
    if (address < 0) raise(ErrorType::Overflow, "can't convert negative value to uint16_t");
    if (address > 0xFFFF) raise(ErrorType::Overflow, "value too large to convert to uint16_t");
    return uint16_t(address);
}

} // namespace

Sprite::Sprite(host::Ref vostra_object_, core::Motherboard *vostra_, int64_t index) {
    if (!vostra_) raise(ErrorType::Type, std::string(sprite::MSG_NO_MOTHERBOARD));
    const int64_t offset = index * sprite::ENTRY_BYTES;
    if (offset > INT32_MAX) raise(ErrorType::Overflow, "value too large to convert to int32_t");
    if (offset < INT32_MIN) raise(ErrorType::Overflow, "value too small to convert to int32_t");
    vostra_object = std::move(vostra_object_);
    vostra = vostra_;
    _offset = int32_t(offset);
    sprite_index = _sprite_index = int32_t(index);

    const int64_t entry = constants::OAM_OFFSET + int64_t(_offset);
    y = vostra->getitem(bus_address(entry)) - 16;
    x = vostra->getitem(bus_address(entry + 1)) - 8;
    tile_identifier = vostra->getitem(bus_address(entry + 2));
    const uint8_t attributes = vostra->getitem(bus_address(entry + 3));
    attr_obj_bg_priority = _bit(attributes, 7);
    attr_y_flip = _bit(attributes, 6);
    attr_x_flip = _bit(attributes, 5);
    attr_palette_number = _bit(attributes, 4);

    const core::LCDCRegister lcdc(vostra->getitem(uint16_t(constants::LCDC_OFFSET)));
    height = lcdc.sprite_height ? sprite::TALL_HEIGHT : sprite::HEIGHT;
    // 8x16 sprites show tile n and n + 1; bit 0 of n is kept.
    tile_identifiers = {tile_identifier, tile_identifier + 1};
    // The second identifier is filled in even for 8x8 sprites, so readers must stop at tile_count.
    tile_count = height == sprite::TALL_HEIGHT ? 2 : 1;
    // The bounds are strict: a 16-line sprite at y = -15 still shows its last line, at -16 none.
    on_screen = -height < y && y < constants::ROWS && -sprite::WIDTH < x && x < constants::COLS;
}

} // namespace zemno::botsupport
