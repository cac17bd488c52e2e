/*
 * Checks the tile map view against bytes written straight into the map at 0x9800 and into the LCDC
 * at 0xFF40. Constructing a view takes a snapshot of the map address and the signed mode, which
 * changes only on refresh_lcdc, while map entries are read from memory at each call. Tests
 * therefore write the LCDC before building the view or refresh it afterwards. Single reads,
 * rectangle reads, searches and the text listing are then compared with values worked out from row
 * and column.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "vostra_fixture.hpp"
#include "botsupport/mosaro.hpp"
#include "case_names.hpp"

using vostrakit::VostraFixture;
using vostrakit::expect_error;
using zemno::ErrorType;
using zemno::botsupport::Mosaro;
using zemno::botsupport::Positions;
namespace mo = zemno::botsupport::mosaro;

namespace {

class MosaroView : public VostraFixture {};

// One LCDC value with the map address and tile mode that the given selection must derive from it.
struct Selection {
    const char *name;
    std::string_view select;
    uint8_t lcdc;
    int32_t map_offset;
    bool signed_tiles;
};

// Found by GoogleTest through argument-dependent lookup, so a failing case prints its fields
// instead of raw bytes.
void PrintTo(const Selection &s, std::ostream *os) {
    *os << s.name << " {select=" << s.select << ", lcdc=" << casenames::hex_literal(s.lcdc)
        << ", map_offset=" << casenames::hex_literal(s.map_offset, 4) << ", signed_tiles=" << std::boolalpha
        << s.signed_tiles << "}";
}

class MosaroSelection : public VostraFixture, public testing::WithParamInterface<Selection> {};

// The view captures the LCDC at this call, so a test has to write 0xFF40 first or call
// refresh_lcdc later.
Mosaro background(zemno::core::Motherboard &vostra) { return Mosaro({}, &vostra, std::string(mo::BACKGROUND)); }

} // namespace

TEST_P(MosaroSelection, MapAndModeComeFromTheLcdc) {
    const Selection &s = GetParam();
    // Must precede the constructor, which reads the LCDC once.
    vostra->setitem(0xFF40, s.lcdc);
    const Mosaro m({}, vostra.get(), std::string(s.select));
    EXPECT_EQ(m.map_offset, s.map_offset);
    EXPECT_EQ(m.signed_tile_data, s.signed_tiles);
}

// The window follows bit 6 and the background bit 3; bit 4 clear means signed tiles.
INSTANTIATE_TEST_SUITE_P(
    Lcdc, MosaroSelection,
    testing::Values(Selection{"background_low_unsigned", mo::BACKGROUND, 0x91, 0x9800, false},
                    Selection{"background_high_unsigned", mo::BACKGROUND, 0x99, 0x9C00, false},
                    Selection{"background_power_on", mo::BACKGROUND, 0x00, 0x9800, true},
                    Selection{"background_ignores_bit_6", mo::BACKGROUND, 0xC1, 0x9800, true},
                    Selection{"window_high_signed", mo::WINDOW, 0xC1, 0x9C00, true},
                    Selection{"window_ignores_bit_3", mo::WINDOW, 0x89, 0x9800, true},
                    Selection{"window_high_unsigned", mo::WINDOW, 0x50, 0x9C00, false}),
    casenames::ByName());

TEST_F(MosaroView, KeepsItsSnapshotUntilRefreshed) {
    vostra->setitem(0xFF40, 0x91);
    Mosaro m = background(*vostra);
    // 0x91 has bit 4 set and bit 3 clear, giving 0x9800 and unsigned tiles; 0x89 has them the
    // other way round, giving 0x9C00 and signed tiles. The first pair of checks still sees 0x91
    // because nothing has refreshed the view.
    vostra->setitem(0xFF40, 0x89);
    EXPECT_EQ(m.map_offset, 0x9800);
    EXPECT_FALSE(m.signed_tile_data);
    m.refresh_lcdc();
    EXPECT_EQ(m.map_offset, 0x9C00);
    EXPECT_TRUE(m.signed_tile_data);
}

TEST_F(MosaroView, RefusesAnUnknownSelectionAndKeepsItsSnapshot) {
    // Selections are case-sensitive: lower-case "window" is refused, and the error message ends
    // with the rejected text.
    expect_error([&] { Mosaro({}, vostra.get(), std::string("window")); }, ErrorType::Key,
                 std::string(mo::MSG_INVALID_SELECT) + "window");
    // An absent selection is refused like an unknown one and appears in the message as None.
    expect_error([&] { Mosaro({}, vostra.get(), std::nullopt); }, ErrorType::Key,
                 std::string(mo::MSG_INVALID_SELECT) + "None");
    // unrefreshed skips the LCDC read, so the bad selection surfaces only at refresh_lcdc. That
    // failure must leave map_offset at its initial 0.
    Mosaro m = Mosaro::unrefreshed({}, vostra.get(), std::string("Background"));
    expect_error([&] { m.refresh_lcdc(); }, ErrorType::Key);
    EXPECT_EQ(m.map_offset, 0);
    expect_error([] { Mosaro({}, nullptr, std::string(mo::BACKGROUND)); }, ErrorType::Type,
                 std::string(mo::MSG_NO_MOTHERBOARD));
}

TEST_F(MosaroView, TurnsEntriesIntoIdentifiers) {
    // The bytes sit on both sides of 0x80, where the signed mode changes its base. Bytes below
    // 0x80 count from tile 256, so 0x7F becomes 256 + 127 = 383, while 0x80 and above keep their
    // value.
    const uint8_t entries[] = {0x00, 0x7F, 0x80, 0xFF};
    const int32_t unsigned_ids[] = {0, 127, 128, 255}, signed_ids[] = {256, 383, 128, 255};
    // A map row holds 32 entries, so 32 * 3 + i is column i of row 3.
    for (int i = 0; i < 4; ++i) vostra->setitem(uint16_t(0x9800 + 32 * 3 + i), entries[i]);
    vostra->setitem(0xFF40, 0x91);
    Mosaro m = background(*vostra);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(m.tile_identifier(i, 3), unsigned_ids[i]) << i;
    vostra->setitem(0xFF40, 0x81);
    m.refresh_lcdc();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(m.tile_identifier(i, 3), signed_ids[i]) << i;
    // The tile view of a position is the tile of that identifier; entries are read live.
    EXPECT_EQ(m.tile(1, 3).data_address, 0x8000 + 16 * 383);
    // No refresh follows: the new byte 0x05 is seen at once and gives 256 + 5 = 261 under the
    // signed mode already captured.
    vostra->setitem(0x9800 + 32 * 3 + 1, 0x05);
    EXPECT_EQ(m.tile_identifier(1, 3), 261);
}

TEST_F(MosaroView, AddressesAndTheirBounds) {
    const Mosaro m = background(*vostra);
    EXPECT_EQ(m._tile_address(0, 0), 0x9800);
    EXPECT_EQ(m._tile_address(31, 31), 0x9800 + 1023);
    // The address is map start + 32 * row + column, here 32 + 5 = 37. The arguments are column
    // first, then row.
    EXPECT_EQ(m._tile_address(5, 1), 0x9800 + 37);
    const std::string column(mo::MSG_COLUMN_OUT_OF_BOUNDS), row(mo::MSG_ROW_OUT_OF_BOUNDS);
    expect_error([&] { m._tile_address(32, 0); }, ErrorType::Index, column);
    expect_error([&] { m._tile_address(0, -1); }, ErrorType::Index, row);
    // With both coordinates bad the column error wins, so the column has to be checked before the
    // row.
    expect_error([&] { m._tile_address(40, 40); }, ErrorType::Index, column);
    expect_error([&] { m.tile_identifier(-1, 0); }, ErrorType::Index, column);
}

TEST_F(MosaroView, ReadsRectanglesRowsOuterUntilTheFirstBadPosition) {
    vostra->setitem(0xFF40, 0x91);
    // The largest value is 31 * 7 + 31 = 248, so no byte wraps. With unsigned tiles the identifier
    // equals the byte, and expected results can be written as r * 7 + c.
    for (int r = 0; r < 32; ++r)
        for (int c = 0; c < 32; ++c) vostra->setitem(uint16_t(0x9800 + 32 * r + c), uint8_t(r * 7 + c));
    const Mosaro m = background(*vostra);

    std::vector<int32_t> out;
    // The three numbers are start, step and count: 30 then 30 - 29 = 1 for the columns, 4 then 6
    // for the rows. Columns vary fastest in the result.
    m.tile_identifiers({30, -29, 2}, {4, 2, 2}, out); // columns 30 and 1 of rows 4 and 6
    EXPECT_EQ(out, (std::vector<int32_t>{4 * 7 + 30, 4 * 7 + 1, 6 * 7 + 30, 6 * 7 + 1}));

    // Columns 30..33: the two good ones of the first row are read, then the column error.
    out.clear();
    // The end of range is exclusive. Results go into the caller's vector as they are read, so the
    // values found before the error survive it.
    expect_error([&] { m.tile_identifiers(Positions::range(30, 34), {0, 1, 1}, out); }, ErrorType::Index,
                 std::string(mo::MSG_COLUMN_OUT_OF_BOUNDS));
    EXPECT_EQ(out, (std::vector<int32_t>{30, 31}));
    out.clear();
    // Row 31 is valid and yields 31 * 7 = 217 before row 32 raises, so rows are not checked ahead
    // of the reading.
    expect_error([&] { m.tile_identifiers({0, 1, 1}, Positions::range(31, 33), out); }, ErrorType::Index,
                 std::string(mo::MSG_ROW_OUT_OF_BOUNDS));
    EXPECT_EQ(out, (std::vector<int32_t>{uint8_t(31 * 7)}));
    out.clear();
    // Columns 32 to 39 lie outside the map, but a count of zero rows means that no position is
    // visited and no bounds check fires.
    m.tile_identifiers(Positions::range(0, 40), {0, 1, 0}, out); // no rows: nothing read, nothing wrong
    EXPECT_TRUE(out.empty());

    const Mosaro::Map map = m.whole_map();
    EXPECT_EQ(map[2][5], 2 * 7 + 5);
    EXPECT_EQ(map[31][0], uint8_t(31 * 7));
}

TEST_F(MosaroView, SlicesFarPastTheMapEndAtItsEdgeKeepingNoMoreThanItHolds) {
    vostra->setitem(0xFF40, 0x91);
    const Mosaro m = background(*vostra);
    // Counts past 32 (and past any size the product could hold) stop at the first position outside.
    for (const auto &[columns, rows, message] :
         {std::tuple{Positions::range(0, 1'000'000'000), Positions{0, 1, 1}, mo::MSG_COLUMN_OUT_OF_BOUNDS},
          std::tuple{Positions::range(0, INT64_MAX), Positions::range(0, INT64_MAX), mo::MSG_COLUMN_OUT_OF_BOUNDS},
          std::tuple{Positions{5, 1, 1}, Positions::range(0, INT64_MAX), mo::MSG_ROW_OUT_OF_BOUNDS}}) {
        // The first two slices read the 32 columns of row 0 before failing, the third reads column
        // 5 of 32 rows. The capacity bound of 1024 entries keeps the reservation tied to the map
        // and not to the requested count, which could reach INT64_MAX squared.
        std::vector<int32_t> kept;
        expect_error([&] { m.tile_identifiers(columns, rows, kept); }, ErrorType::Index, std::string(message));
        EXPECT_EQ(kept.size(), 32u); // the good positions before the edge
        EXPECT_LE(kept.capacity(), 32u * 32u);
    }
}

TEST_F(MosaroView, SearchFindsPlacesRowMajor) {
    vostra->setitem(0xFF40, 0x91);
    vostra->setitem(0x9800 + 32 * 2 + 4, 43);
    vostra->setitem(0x9800 + 32 * 2 + 1, 44);
    vostra->setitem(0x9800 + 32 * 0 + 9, 44);
    // The result has one list per requested identifier, in request order. A repeated 43 gets its
    // own full list, while 123, which is not on the map, and -1, which no entry can yield, get
    // empty ones.
    const auto found = background(*vostra).search_for_identifiers({43, 123, 44, 43, -1});
    ASSERT_EQ(found.size(), 5u);
    EXPECT_EQ(found[0], (Mosaro::Places{{2, 4}}));
    EXPECT_TRUE(found[1].empty());
    // Places are {row, column}. Row 0 comes first although (2, 1) was written earlier, so the
    // order follows the map scan and not the writes.
    EXPECT_EQ(found[2], (Mosaro::Places{{0, 9}, {2, 1}}));
    EXPECT_EQ(found[3], found[0]);
    EXPECT_TRUE(found[4].empty());
}

TEST_F(MosaroView, ListingIsAGridOfThePlainMap) {
    vostra->setitem(0xFF40, 0x91);
    vostra->setitem(0x9800 + 32 * 1 + 2, 200);
    const std::string text = background(*vostra).listing();
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // One address line, one column header, one rule and 32 map rows make 35 lines.
    ASSERT_EQ(lines.size(), 35u);
    EXPECT_NE(text.back(), '\n');
    EXPECT_EQ(lines[0], "Tile Map Address: 0x9800, Signed Tile Data: No");
    EXPECT_EQ(lines[1].substr(0, 13), "     0   1   ");
    EXPECT_EQ(lines[2], std::string(130, '_'));
    // A five-character row label and 32 cells of four characters give 5 + 32 * 4 = 133. Trailing
    // padding counts, so trimming the lines would break this.
    EXPECT_EQ(lines[1].size(), 133u);
    for (size_t i = 3; i < lines.size(); ++i) EXPECT_EQ(lines[i].size(), 133u) << i;
    // The 200 written at column 2 of row 1 appears in the third cell; the listing shows
    // identifiers in decimal.
    EXPECT_EQ(lines[4].substr(0, 17), "1  | 0   0   200 ");
    EXPECT_EQ(lines[34].substr(0, 5), "31 | ");
}
