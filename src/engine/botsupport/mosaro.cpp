/*
 * Turns the entry bytes of a tile map into tile identifiers for single lookups, slices, searches
 * and a text listing. refresh_lcdc sets the map base and the signed mode, and the lookups depend
 * on both. A single lookup goes from the bounds check in _tile_address through the bus read in
 * identifier_at to identifier_of. whole_map skips the bounds check because its own loops stay
 * inside the map, and both the search and the listing work from the copy it returns.
 */
#include "botsupport/mosaro.hpp"

#include <algorithm>
#include <cstdio>

#include "core/vostra.hpp"
#include "errors.hpp"

namespace zemno::botsupport {

// Delegating to unrefreshed completes the object first, so if refresh_lcdc throws, the destructor
// still runs and releases the members.
Mosaro::Mosaro(host::Ref vostra_object, core::Motherboard *vostra, std::optional<std::string> select)
    : Mosaro(unrefreshed(std::move(vostra_object), vostra, std::move(select))) {
    refresh_lcdc();
}

Mosaro Mosaro::unrefreshed(host::Ref vostra_object, core::Motherboard *vostra,
                           std::optional<std::string> select) noexcept {
    Mosaro m;
    m.vostra_object = std::move(vostra_object);
    m.vostra = vostra;
    m._select = std::move(select);
    return m;
}

core::Motherboard &Mosaro::checked_vostra() const {
    if (!vostra) raise(ErrorType::Type, std::string(mosaro::MSG_NO_MOTHERBOARD));
    return *vostra;
}

// The LCDC is read before the selection is looked at, so a null Motherboard is reported ahead of a
// bad selection. An empty _select equals neither name and ends in the KeyError.
void Mosaro::refresh_lcdc() {
    const core::LCDCRegister lcdc(checked_vostra().getitem(uint16_t(constants::LCDC_OFFSET)));
    bool map_select;
    if (_select == mosaro::WINDOW)
        map_select = lcdc.windowmap_select;
    else if (_select == mosaro::BACKGROUND)
        map_select = lcdc.backgroundmap_select;
    else
        raise(ErrorType::Key, std::string(mosaro::MSG_INVALID_SELECT) + (_select ? *_select : "None"));
    // Both fields are written only once the selection is accepted; assigning earlier could leave a
    // half-updated snapshot after a throw.
    map_offset = map_select ? constants::HIGH_MOSARO : constants::LOW_MOSARO;
    // In signed mode entry 0x00 becomes 256, 0x7F becomes 383 and 0x80 becomes 256 - 128 = 128.
    signed_tile_data = !lcdc.tiledata_select;
}

// The checks run on the 64-bit values, before the casts, so a huge position cannot wrap into
// range. Column 3, row 2 of the map at 0x9800 gives 0x9800 + 64 + 3 = 0x9843.
int32_t Mosaro::_tile_address(int64_t column, int64_t row) const {
    if (column < 0 || column >= mosaro::SIZE) raise(ErrorType::Index, std::string(mosaro::MSG_COLUMN_OUT_OF_BOUNDS));
    if (row < 0 || row >= mosaro::SIZE) raise(ErrorType::Index, std::string(mosaro::MSG_ROW_OUT_OF_BOUNDS));
    return map_offset + mosaro::SIZE * int32_t(row) + int32_t(column);
}

int32_t Mosaro::identifier_at(uint16_t address) const { return identifier_of(checked_vostra().getitem(address)); }

int32_t Mosaro::tile_identifier(int64_t column, int64_t row) const {
    // The map lies inside 0x9800-0x9FFF, so the address always fits 16 bits.
    return identifier_at(uint16_t(_tile_address(column, row)));
}

Tile Mosaro::tile(int64_t column, int64_t row) const {
    return Tile(vostra_object, vostra, tile_identifier(column, row));
}

void Mosaro::tile_identifiers(const Positions &columns, const Positions &rows, std::vector<int32_t> &out) const {
    // A slice may count far past the map; reading stops at its edge, so the map bounds what is kept.
    const int64_t side = mosaro::SIZE;
    // Each count is capped before the multiplication, so at most 32 * 32 = 1024 extra entries are
    // reserved however long the slices are.
    out.reserve(out.size() + size_t(std::min(columns.count, side) * std::min(rows.count, side)));
    for (int64_t r = 0; r < rows.count; ++r)
        for (int64_t c = 0; c < columns.count; ++c) out.push_back(tile_identifier(columns[c], rows[r]));
}

Mosaro::Map Mosaro::whole_map() const {
    core::Motherboard &source = checked_vostra();
    Map map;
    for (int r = 0; r < mosaro::SIZE; ++r)
        for (int c = 0; c < mosaro::SIZE; ++c)
            map[r][c] = identifier_of(source.getitem(uint16_t(map_offset + mosaro::SIZE * r + c)));
    return map;
}

// Identifiers are compared as 64-bit values without narrowing, so one that no entry can produce
// simply gets an empty list.
std::vector<Mosaro::Places> Mosaro::search_for_identifiers(const std::vector<int64_t> &identifiers) const {
    const Map map = whole_map();
    std::vector<Places> found(identifiers.size());
    for (size_t i = 0; i < identifiers.size(); ++i)
        for (int32_t r = 0; r < mosaro::SIZE; ++r)
            for (int32_t c = 0; c < mosaro::SIZE; ++c)
                if (map[r][c] == identifiers[i]) found[i].push_back({r, c});
    return found;
}

std::string Mosaro::listing_head() const {
    char field[16];
    std::string text(mosaro::LISTING_ADDRESS);
    std::snprintf(field, sizeof field, "0x%04x", unsigned(map_offset));
    text += field;
    text += mosaro::LISTING_SIGNED;
    text += signed_tile_data ? mosaro::LISTING_YES : mosaro::LISTING_NO;
    // Five spaces match the width of the row prefix, three for the number and two for "| ", so the
    // column numbers stand above their cells.
    text += "\n     ";
    for (int c = 0; c < mosaro::SIZE; ++c) {
        std::snprintf(field, sizeof field, "%-4d", c);
        text += field;
    }
    text += '\n';
    text.append(mosaro::LISTING_RULE, '_');
    return text;
}

std::string Mosaro::listing_line(int row, const std::vector<std::string> &cells) {
    char field[16];
    std::snprintf(field, sizeof field, "\n%-3d| ", row);
    std::string line = field;
    for (const std::string &cell : cells) {
        line += cell;
        // The test also keeps the unsigned subtraction from wrapping: a cell of four or more
        // characters is added uncut and shifts the rest of its line.
        if (cell.size() < 4) line.append(4 - cell.size(), ' ');
    }
    return line;
}

std::string Mosaro::listing() const {
    const Map map = whole_map();
    std::string text = listing_head();
    std::vector<std::string> cells(mosaro::SIZE);
    for (int r = 0; r < mosaro::SIZE; ++r) {
        for (int c = 0; c < mosaro::SIZE; ++c) cells[c] = std::to_string(map[r][c]);
        text += listing_line(r, cells);
    }
    return text;
}

} // namespace zemno::botsupport
