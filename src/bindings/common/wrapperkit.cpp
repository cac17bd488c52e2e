/*
 * Helpers that game wrappers use to set themselves up, read the tile map, drive the game and
 * render text. The machine is driven through the front's Python methods, while tiles are read
 * directly from the C++ map object. wait_for_row() joins the two: it ticks, refreshes the map's
 * LCDC state and compares a row until it matches or the frame limit is reached.
 */
#include "wrapperkit.hpp"

#include <cstdio>

namespace zemno::bind::wrapperkit {

using botsupport::Mosaro;

void wrapper_init(nb::handle self, nb::args args, nb::kwargs kwargs, int32_t x, int32_t y, int32_t width,
                  int32_t height) {
    auto &w = static_cast<GameWrapper &>(plugin_of(self));
    nb::object shape = nb::make_tuple(width, height);
    w.shape = ref(shape);
    // Checked before the two keys are set below, which would otherwise silently replace the
    // caller's values.
    for (const char *key : {"game_area_section", "game_area_wrap_around"})
        if (kwargs.contains(key)) raise(PyExc_TypeError, std::string(MSG_DUPLICATE_KEYWORD) + key + "'");
    // A copy, so that the added keys do not show up in the dict passed in.
    nb::kwargs base = nb::steal<nb::kwargs>(PyDict_Copy(kwargs.ptr()));
    if (!base.is_valid()) throw nb::python_error();
    // Tuple concatenation: (2, 3) + (10, 18) gives (2, 3, 10, 18).
    base["game_area_section"] = nb::make_tuple(x, y) + shape;
    base["game_area_wrap_around"] = true;
    game_wrapper_init(self, args, base);
}

botsupport::Mosaro &background(const GameWrapper &w) {
    nb::handle view = py(w.mosaro_background);
    if (!nb::isinstance<Mosaro>(view)) raise(PyExc_TypeError, MSG_NO_BACKGROUND);
    return *nb::inst_ptr<Mosaro>(view);
}

core::Motherboard &machine(const GameWrapper &w) {
    if (!w.vostra) raise(PyExc_TypeError, MSG_NO_MOTHERBOARD);
    return *w.vostra;
}

// Works from the leftmost digit. With blank 300 and offset -256, the tiles 257, 300, 263 take
// number through 1, 10 and 107.
int64_t sum_number(const Mosaro &map, int32_t x, int32_t y, int32_t length, int32_t blank, int32_t offset) {
    int64_t number = 0;
    for (int32_t i = 0; i < length; ++i) {
        const int32_t tile = map.tile_identifier(x + i, y);
        // A blank keeps its place: every digit to its left still counts tenfold.
        number = number * 10 + (tile == blank ? 0 : tile + offset);
    }
    return number;
}

bool row_reads(const Mosaro &map, int32_t column, int32_t row, std::span<const int32_t> identifiers) {
    // An empty `identifiers` matches at once.
    for (size_t i = 0; i < identifiers.size(); ++i)
        if (map.tile_identifier(column + int32_t(i), row) != identifiers[i]) return false;
    return true;
}

void tick(const GameWrapper &w, int64_t frames) {
    // The bound method is looked up once for the whole loop; a count of zero or less ticks
    // nothing.
    nb::object tick = w.front().attr("tick");
    for (int64_t i = 0; i < frames; ++i) tick();
}

void tap(const GameWrapper &w, int32_t press, int32_t release) {
    nb::handle front = w.front();
    front.attr("send_input")(press);
    front.attr("tick")();
    front.attr("send_input")(release);
}

void wait_for_row(GameWrapper &w, int32_t column, int32_t row, std::span<const int32_t> identifiers,
                  int64_t max_frames) {
    const int64_t limit = max_frames < 1 ? 1 : max_frames;
    nb::object tick = w.front().attr("tick");
    for (int64_t frame = 0; frame < limit; ++frame) {
        tick();
        // Fetched again after each tick, since Python code run by the tick may have put another
        // object in the field.
        Mosaro &map = background(w);
        map.refresh_lcdc();
        if (row_reads(map, column, row, identifiers)) return;
    }
    char message[120];
    std::snprintf(message, sizeof message, MSG_NO_MENU, static_cast<long long>(limit));
    raise(PyExc_RuntimeError, message);
}

int64_t start_wait_frames(nb::handle module) { return to_int<int64_t>(module.attr(START_WAIT_FRAMES_NAME)); }

void save_snapshot(const GameWrapper &w) {
    // Without the rewind, a second snapshot would be written from wherever the last use left the
    // position.
    nb::handle state = py(w.saved_state);
    state.attr("seek")(0);
    w.front().attr("save_state")(state);
}

std::string sprites_text(GameWrapper &w) {
    std::string text;
    nb::object sprites = w._sprites_on_screen();
    // No sprite list gives the same empty text as an empty one.
    if (sprites.is_none()) return text;
    bool first = true;
    for (nb::handle sprite : sprites) {
        if (!first) text += "\n";
        text += nb::cast<std::string>(nb::repr(sprite));
        first = false;
    }
    return text;
}

namespace {
// `text` padded on the right with blanks to `width` (never cut).
void append_padded(std::string &out, const std::string &text, size_t width) {
    out += text;
    if (text.size() < width) out.append(width - text.size(), ' ');
}
} // namespace

std::string grid_text(nb::handle rows, int columns, int rule) {
    std::string text = "     ";
    for (int c = 0; c < columns; ++c) append_padded(text, std::to_string(c), 4);
    text += "\n";
    text.append(size_t(rule), '_');
    text += "\n";
    int r = 0;
    for (nb::handle row : rows) {
        // r already counts the rows written, so the break comes before each row but the first and
        // none trails the last.
        if (r) text += "\n";
        append_padded(text, std::to_string(r++), 3);
        text += "| ";
        for (nb::handle cell : row) append_padded(text, nb::cast<std::string>(nb::str(cell)), 4);
    }
    return text;
}

} // namespace zemno::bind::wrapperkit
