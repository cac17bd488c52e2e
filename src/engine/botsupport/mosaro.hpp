#pragma once
// The tile-map view: one of the two 32x32 tile maps as the LCDC selects it.
// The map address and signed-tile mode are a snapshot taken at construction
// and at each refresh_lcdc(); the entries are read over the bus at every lookup.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "botsupport/constants.hpp"
#include "botsupport/tile.hpp"
#include "host.hpp"

namespace zemno::core {
class Motherboard;
}

namespace zemno::botsupport {

namespace mosaro {

inline constexpr int32_t SIZE = 32; // entries a side

inline constexpr std::string_view BACKGROUND = "BACKGROUND";
inline constexpr std::string_view WINDOW = "WINDOW";

inline constexpr std::string_view MSG_COLUMN_OUT_OF_BOUNDS = "column is out of bounds. Value of 0 to 31 is allowed";
inline constexpr std::string_view MSG_ROW_OUT_OF_BOUNDS = "row is out of bounds. Value of 0 to 31 is allowed";
// Followed by the selection's text ("None" for none).
inline constexpr std::string_view MSG_INVALID_SELECT = "Invalid mosaro selected: ";
inline constexpr std::string_view MSG_NO_MOTHERBOARD = "Mosaro needs a Motherboard to read from";

// The text form: "Tile Map Address: 0x9800, Signed Tile Data: No", a column
// header, a rule of underscores and one numbered line per map row.
inline constexpr std::string_view LISTING_ADDRESS = "Tile Map Address: ";
inline constexpr std::string_view LISTING_SIGNED = ", Signed Tile Data: ";
inline constexpr std::string_view LISTING_YES = "Yes";
inline constexpr std::string_view LISTING_NO = "No";
inline constexpr int LISTING_RULE = 130;

} // namespace mosaro

// The positions a slice selects: start, start + step, ... (count of them).
struct Positions {
    int64_t start = 0;
    int64_t step = 1;
    int64_t count = 0;

    static constexpr Positions range(int64_t begin, int64_t end) noexcept {
        return {begin, 1, end > begin ? end - begin : 0};
    }
    constexpr int64_t operator[](int64_t i) const noexcept { return start + i * step; }
};

class Mosaro {
  public:
    // Rows outer, columns inner: map[row][column].
    using Map = std::array<std::array<int32_t, mosaro::SIZE>, mosaro::SIZE>;
    // [row, column] pairs.
    using Places = std::vector<std::array<int32_t, 2>>;

    Mosaro() noexcept = default;
    // Takes the LCDC snapshot at once (refresh_lcdc), so it throws what that throws.
    Mosaro(host::Ref vostra_object, core::Motherboard *vostra, std::optional<std::string> select);
    // The same without the snapshot: map_offset 0, unsigned mode, until refresh_lcdc runs.
    static Mosaro unrefreshed(host::Ref vostra_object, core::Motherboard *vostra,
                              std::optional<std::string> select) noexcept;

    // Reads the LCDC: the map of the selection's select bit (bit 6 for the
    // window, bit 3 for the background) and signed tiles when bit 4 is clear.
    // TypeError without a Motherboard; KeyError for a selection other than
    // "BACKGROUND" or "WINDOW", leaving the snapshot as it was.
    void refresh_lcdc();

    // Bus address of the entry at (column, row); IndexError outside 0..31, column first.
    int32_t _tile_address(int64_t column, int64_t row) const;
    // The identifier 0..383 at (column, row): the entry, or 256 + the entry as a
    // signed byte in signed mode.
    int32_t tile_identifier(int64_t column, int64_t row) const;
    // The identifier of an entry byte under the current mode.
    int32_t identifier_of(uint8_t entry) const noexcept {
        return signed_tile_data ? constants::LOW_TILEDATA_NTILES + int8_t(entry) : entry;
    }
    // The identifier of the entry at a bus address (any address: a script's
    // _tile_address may return one outside the map).
    int32_t identifier_at(uint16_t address) const;
    // A new view of the tile at (column, row).
    Tile tile(int64_t column, int64_t row) const;
    bool use_tile_objects() const noexcept { return _use_tile_objects; }
    void use_tile_objects(bool on) noexcept { _use_tile_objects = on; }

    // Appends the identifiers at every (column, row) of columns x rows, rows
    // outer, in reading order; the first position outside the map throws as
    // tile_identifier does, after the ones before it were read.
    void tile_identifiers(const Positions &columns, const Positions &rows, std::vector<int32_t> &out) const;
    // The whole map, read once.
    Map whole_map() const;
    // For each identifier, the places of the map that hold it, row-major.
    std::vector<Places> search_for_identifiers(const std::vector<int64_t> &identifiers) const;
    // The text form of the map (35 lines): the head (address line, column
    // header and rule) and one line per map row.
    std::string listing() const;
    std::string listing_head() const;
    // "\n", the row number in 3 columns, "| " and each cell's text padded to 4.
    static std::string listing_line(int row, const std::vector<std::string> &cells);

    host::Ref vostra_object;
    core::Motherboard *vostra = nullptr;
    bool signed_tile_data = false;
    bool _use_tile_objects = false;
    int32_t map_offset = 0;
    std::optional<std::string> _select;
    // The host's `shape` object; empty until the bindings first hand out (32, 32).
    host::Ref shape;

  private:
    core::Motherboard &checked_vostra() const;
};

} // namespace zemno::botsupport
