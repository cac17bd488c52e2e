/*
 * Writes sprite attribute entries through the fixture and checks how a Sprite decodes them: screen
 * position, visibility, attribute flags and tiles. A Sprite is a snapshot, so the entry and the
 * LCDC must be written before it is constructed. Index handling is tested as address arithmetic:
 * the constructor accepts indices past the 40 real sprites as long as the address stays on the
 * bus, while valid_index is the stricter check.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "vostra_fixture.hpp"
#include "botsupport/sprite.hpp"
#include "case_names.hpp"

using vostrakit::VostraFixture;
using vostrakit::expect_error;
using zemno::ErrorType;
using zemno::botsupport::Sprite;
namespace sp = zemno::botsupport::sprite;

namespace {

class SpriteView : public VostraFixture {};

// An entry's two position bytes and the decoded result. The stored bytes carry offsets of 16 for Y
// and 8 for X, so 159 and 167 decode to row 143 and column 159.
struct Placement {
    const char *name;
    uint8_t y_byte, x_byte;
    bool tall;
    int32_t y, x;
    bool on_screen;
};

// The int casts matter because a stream would print a uint8_t as a character.
void PrintTo(const Placement &p, std::ostream *os) {
    *os << p.name << " {y_byte=" << int(p.y_byte) << ", x_byte=" << int(p.x_byte)
        << ", tall=" << std::boolalpha << p.tall << ", y=" << p.y << ", x=" << p.x
        << ", on_screen=" << p.on_screen << "}";
}

class SpritePlacement : public VostraFixture, public testing::WithParamInterface<Placement> {};

} // namespace

TEST_P(SpritePlacement, PositionAndOnScreen) {
    const Placement &p = GetParam();
    // Bit 2 of the LCDC picks the height, which decides visibility at the top: y = -15 is visible
    // only with 16 rows.
    vostra->setitem(0xFF40, p.tall ? 0x84 : 0x80);
    entry(7, p.y_byte, p.x_byte, 0, 0);
    const Sprite s({}, vostra.get(), 7);
    EXPECT_EQ(s.y, p.y);
    EXPECT_EQ(s.x, p.x);
    EXPECT_EQ(s.on_screen, p.on_screen);
}

// Every bound is strict: one pixel row or column on screen is enough.
INSTANTIATE_TEST_SUITE_P(Bounds, SpritePlacement,
                         testing::Values(Placement{"origin", 16, 8, false, 0, 0, true},
                                         Placement{"all_zero", 0, 0, false, -16, -8, false},
                                         Placement{"top_row_7", 9, 8, false, -7, 0, true},
                                         Placement{"above", 8, 8, false, -8, 0, false},
                                         Placement{"bottom_row", 159, 8, false, 143, 0, true},
                                         Placement{"below", 160, 8, false, 144, 0, false},
                                         Placement{"tall_top_row_15", 1, 8, true, -15, 0, true},
                                         Placement{"tall_above", 0, 8, true, -16, 0, false},
                                         Placement{"left_column_7", 16, 1, false, 0, -7, true},
                                         Placement{"right_column", 16, 167, false, 0, 159, true},
                                         Placement{"left_of", 16, 0, false, 0, -8, false},
                                         Placement{"right_of", 16, 168, false, 0, 160, false}),
                         casenames::ByName());

TEST_F(SpriteView, DecodesAttributesAndTiles) {
    // 0xF0 sets the four flags in bits 7 to 4 and 0x0F sets none of them; the low four bits must
    // not leak into the flags.
    entry(5, 16, 8, 13, 0xF0);
    entry(6, 16, 8, 13, 0x0F);
    // Tile 255 is the highest a byte can name, and 0x50 sets bits 6 and 4 only: Y flip and
    // palette, without priority or X flip.
    entry(7, 16, 8, 255, 0x50);
    const Sprite all({}, vostra.get(), 5), none({}, vostra.get(), 6);
    // Each entry takes four bytes, so sprite 5 starts at 4 * 5 = 20.
    EXPECT_EQ(all._offset, 20);
    EXPECT_EQ(all.sprite_index, 5);
    EXPECT_EQ(all._sprite_index, 5);
    EXPECT_EQ(all.tile_identifier, 13);
    EXPECT_TRUE(all.attr_obj_bg_priority && all.attr_y_flip && all.attr_x_flip && all.attr_palette_number);
    EXPECT_FALSE(none.attr_obj_bg_priority || none.attr_y_flip || none.attr_x_flip || none.attr_palette_number);
    EXPECT_EQ(all.height, 8);
    EXPECT_EQ(all.tile_count, 1);
    EXPECT_EQ(all.tile(0).tile_identifier, 13);

    // 8x16: tile n and n + 1, bit 0 of n kept; a snapshot, whatever the LCDC does later.
    vostra->setitem(0xFF40, 0x84);
    // Built while 8x16 is on. The next line switches back to 8x8, so the height of 16 proves that
    // the mode was captured.
    const Sprite tall({}, vostra.get(), 5), last({}, vostra.get(), 7);
    vostra->setitem(0xFF40, 0x80);
    EXPECT_EQ(tall.height, 16);
    EXPECT_EQ(tall.tile_count, 2);
    EXPECT_EQ(tall.tile(0).tile_identifier, 13);
    EXPECT_EQ(tall.tile(1).tile_identifier, 14);
    // The second tile of 255 is 256, not 0: the addition must not wrap at eight bits.
    EXPECT_EQ(last.tile(1).data_address, 0x8000 + 16 * 256);
    EXPECT_FALSE(last.attr_obj_bg_priority);
    EXPECT_TRUE(last.attr_y_flip && last.attr_palette_number);
}

TEST_F(SpriteView, IndexOutsideTheBusOverflows) {
    // Index 127's entry ends at 0xFFFF; 128's starts beyond the bus.
    EXPECT_NO_THROW(Sprite({}, vostra.get(), 127));
    EXPECT_NO_THROW(Sprite({}, vostra.get(), -1)); // reads the bytes below OAM
    expect_error([&] { Sprite({}, vostra.get(), 128); }, ErrorType::Overflow, "value too large to convert to uint16_t");
    // 0xFE00 - 4 * 0x3F81 = -4, the first index whose entry starts below address 0.
    expect_error([&] { Sprite({}, vostra.get(), -0x3F81); }, ErrorType::Overflow,
                 "can't convert negative value to uint16_t");
    // 4 * 2^29 is 2^31, one more than a signed 32-bit integer holds; it must raise and not wrap
    // round to some other address.
    expect_error([&] { Sprite({}, vostra.get(), int64_t(1) << 29); }, ErrorType::Overflow);
}

TEST(Sprite, RefusesAMissingMotherboard) {
    expect_error([] { Sprite({}, nullptr, 0); }, ErrorType::Type, std::string(sp::MSG_NO_MOTHERBOARD));
    EXPECT_TRUE(Sprite::valid_index(0) && Sprite::valid_index(39));
    // 40 and -1 are rejected here although the constructor takes them, so callers that want real
    // sprites have to ask valid_index.
    EXPECT_FALSE(Sprite::valid_index(-1) || Sprite::valid_index(40));
    EXPECT_EQ(zemno::botsupport::_bit(0x80, 7), 1);
    EXPECT_EQ(zemno::botsupport::_bit(0x7F, 7), 0);
}
