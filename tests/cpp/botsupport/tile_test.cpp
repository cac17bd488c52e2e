/*
 * Checks tile decoding by writing tile bytes and the BGP register and comparing image_data with a
 * small independent model. A Tile holds an identifier and its address, related by 16 bytes per
 * tile from 0x8000, and can be built without a motherboard. Memory, bounds and the motherboard
 * matter only when image_data runs, so those errors appear at the decode and not at construction.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "vostra_fixture.hpp"
#include "botsupport/tile.hpp"

using vostrakit::VostraFixture;
using vostrakit::expect_error;
using vostrakit::PALETTE;
using zemno::ErrorType;
using zemno::botsupport::Tile;
namespace tl = zemno::botsupport::tile;

namespace {

class TileView : public VostraFixture {};

// A tile whose rows hold every colour number somewhere.
constexpr std::array<uint8_t, 16> PATTERN{0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF,
                                          0x3C, 0x7E, 0x81, 0x42, 0xA5, 0x5A, 0x0F, 0xF0};

// The decode written apart from the engine: colour number from the two row
// bytes (second byte high bit), shade through BGP, word 0xFF000000 | colour.
uint32_t model_pixel(const std::array<uint8_t, 16> &data, uint8_t bgp, int x, int y) {
    // The leftmost pixel is bit 7. For row 1 of PATTERN, bytes 0xFF and 0x00, each pixel has
    // number 1; BGP 0x1B then gives (0x1B >> 2) & 3 = 2, the third palette colour.
    const int bit = 7 - x;
    const int number = (((data[2 * y + 1] >> bit) & 1) << 1) | ((data[2 * y] >> bit) & 1);
    const int shade = (bgp >> (2 * number)) & 3;
    return 0xFF000000u | PALETTE[shade];
}

class TileDecode : public VostraFixture, public testing::WithParamInterface<uint8_t> {};

} // namespace

TEST_P(TileDecode, MatchesTheModelThroughBgp) {
    const uint8_t bgp = GetParam();
    vostra->setitem(0xFF47, bgp);
    // Tile 300 starts at 0x92C0, beyond the 256 tiles that one byte can name.
    tile_bytes(0x8000 + 16 * 300, PATTERN);
    const Tile t({}, vostra.get(), 300);
    EXPECT_EQ(t.data_address, 0x8000 + 16 * 300);
    const Tile::Pixels pixels = t.image_data();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(pixels[y][x], model_pixel(PATTERN, bgp, x, y)) << x << "," << y;
}

// 0xE4 maps each number to itself, 0x1B reverses them, 0x00 sends all to shade 0, and 0xFC sends
// every number but 0 to shade 3.
INSTANTIATE_TEST_SUITE_P(Bgp, TileDecode, testing::Values(0xFC, 0xE4, 0x1B, 0x00),
                         [](const testing::TestParamInfo<uint8_t> &info) {
                             // to_string promotes the byte to int, giving names such as bgp_252,
                             // which meet GoogleTest's rule of letters, digits and underscores.
                             return "bgp_" + std::to_string(info.param);
                         });

TEST_F(TileView, DecodesVideoMemoryAtEveryCall) {
    vostra->setitem(0xFF47, 0xE4);
    const Tile t({}, vostra.get(), 1);
    const Tile::Pixels before = t.image_data();
    EXPECT_EQ(before[0][0], 0xFF000000u | PALETTE[0]);
    tile_bytes(0x8010, PATTERN);
    // Row 1 is the first row of PATTERN that is not colour 0, so the same Tile object shows the
    // bytes written after it was built.
    EXPECT_EQ(t.image_data()[1][0], model_pixel(PATTERN, 0xE4, 0, 1));
    EXPECT_EQ(before[0][0], 0xFF000000u | PALETTE[0]); // an earlier result keeps its pixels
}

TEST_F(TileView, DataStaysInsideVideoMemory) {
    // The last whole tile of video memory decodes; one byte further, or below it, does not.
    EXPECT_NO_THROW(Tile::at_address({}, vostra.get(), 0x9FF0).image_data());
    // 0x9FF1 + 16 runs one byte past 0x9FFF. The extreme values test that the bounds check itself
    // does not overflow: INT32_MAX + 16 has no 32-bit value.
    for (int32_t address : {0x9FF1, 0xA000, 0x7FFF, 0, -16, INT32_MAX, INT32_MIN})
        expect_error([&] { Tile::at_address({}, vostra.get(), address).image_data(); }, ErrorType::Index);
    expect_error([&] { Tile::at_address({}, vostra.get(), 0x9FF1).image_data(); }, ErrorType::Index,
                 std::string(tl::MSG_OUTSIDE_VRAM) + "0x9ff1");
    // Negative addresses are printed as a sign followed by at least four hex digits.
    expect_error([&] { Tile::at_address({}, vostra.get(), -16).image_data(); }, ErrorType::Index,
                 std::string(tl::MSG_OUTSIDE_VRAM) + "-0x0010");
}

TEST_F(TileView, WithoutMotherboardRefusesToDecode) {
    expect_error([] { Tile({}, nullptr, 0).image_data(); }, ErrorType::Type, std::string(tl::MSG_NO_MOTHERBOARD));
}

TEST(Tile, IdentifierAndAddressFollowEachOther) {
    EXPECT_EQ(Tile({}, nullptr, 383).data_address, 0x8000 + 16 * 383);
    // The identifier is recomputed from the address, rounded down.
    EXPECT_EQ(Tile::at_address({}, nullptr, 0x8028).tile_identifier, 2);
    // 0x7FF8 lies 8 bytes below the tile area; -8 / 16 must round down to -1, where C++ integer
    // division would give 0 and name a valid tile.
    EXPECT_EQ(Tile::at_address({}, nullptr, 0x7FF8).tile_identifier, -1);
    EXPECT_TRUE(Tile::valid_identifier(0) && Tile::valid_identifier(383));
    EXPECT_FALSE(Tile::valid_identifier(-1) || Tile::valid_identifier(384));
    // The low 32 bits of 2^40 are all zero, so silent truncation would turn this identifier into
    // tile 0.
    expect_error([] { Tile({}, nullptr, int64_t(1) << 40); }, ErrorType::Overflow);
}
