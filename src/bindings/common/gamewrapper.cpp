/*
 * Gives game wrappers their view of the screen: the section's tiles, the sprites and the numbers
 * written in tiles, together with the steps that start, save and reset a game. Where an object is
 * exactly the engine's own type the lookups run in C++; otherwise they go through Python
 * attributes, so that a script's subclass is respected. Tiles and sprites are kept until their
 * invalid flags are set again. game_wrapper_init must run first: it initializes the plug-in base
 * and then fills the fields the other methods read.
 */
#include "gamewrapper.hpp"

#include "botsupport.hpp"

#include <nanobind/ndarray.h>

#include <array>
#include <cstdio>
#include <string>

#include "botsupport/mosaro.hpp"
#include "botsupport/sprite.hpp"
#include "core/lcd_renderer.hpp"
#include "utils_events.hpp"
#include "zemno.hpp"

namespace zemno::bind {

using namespace nb::literals;
namespace gw = gamewrapper;
namespace ostrade = plugins::ostrade;
using botsupport::Mosaro;
using botsupport::Sprite;

namespace {

// Any strided view will do: the game area is written cell by cell.
using Area = nb::ndarray<uint32_t, nb::ndim<2>, nb::device::cpu>;

nb::module_ ostrade_module() { return nb::module_::import_("zemno.plugins.ostrade"); }
nb::module_ numpy() { return nb::module_::import_("numpy"); }

// A new (rows, columns) array of uint32, not yet filled.
nb::object new_area(int64_t rows, int64_t columns) {
    nb::module_ np = numpy();
    return np.attr("ndarray")(nb::make_tuple(rows, columns), "dtype"_a = np.attr("uint32"));
}

// The view behind `view` when it is exactly a Mosaro: no script subclass can
// replace its lookups, so they run in C++.
Mosaro *exact_mosaro(const host::Ref &view) {
    nb::handle h = py(view);
    if (!h.type().is(nb::type<Mosaro>()) || !nb::inst_ready(h)) return nullptr;
    return nb::inst_ptr<Mosaro>(h);
}

// A game area to write into: 2-D uint32 and at least the section's size.
Area writable_area(nb::handle tiles, const GameWrapper &w) {
    Area area;
    // The false forbids conversion: a converted array would be a copy, and what is written to it
    // would never reach `tiles`.
    bool ok = nb::try_cast(tiles, area, false) && area.shape(0) >= size_t(w.section_height) &&
              area.shape(1) >= size_t(w.section_width);
    if (!ok) {
        char message[200];
        std::snprintf(message, sizeof message, gw::MSG_SMALL_AREA, w.section_height, w.section_width);
        raise(PyExc_TypeError, message);
    }
    return area;
}

// Floor division by 8, as the host's // does.
constexpr int64_t floor8(int64_t v) { return v >= 0 ? v / 8 : -((-v + 7) / 8); }
// The non-negative remainder modulo the map's side.
constexpr int64_t wrap_map(int64_t v) {
    constexpr int64_t side = botsupport::mosaro::SIZE;
    // C++ keeps the sign in %, hence the second step: on a side of 32, -3 % 32 is -3, and (-3 +
    // 32) % 32 gives 29.
    return (v % side + side) % side;
}

// Numbers of at most this many digits are summed in 64 bits (with 32-bit digit values).
constexpr int64_t FAST_DIGITS = 9;

// The number of `length` tiles from (x, y) on, read left to right as the index
// operation reads them; the caller keeps length within FAST_DIGITS.
int64_t sum_digits(const Mosaro &m, int64_t x, int64_t y, int64_t length, int64_t blank, int64_t offset) {
    std::array<int32_t, FAST_DIGITS> tiles{};
    for (int64_t i = 0; i < length; ++i) tiles[size_t(i)] = m.tile_identifier(x + i, y);
    // With blank 300 and offset -256, the tiles 257, 300, 259 give 1, then 10, then 103: a blank
    // counts as the digit 0 and still moves the others up. A length of 0 gives 0.
    int64_t number = 0;
    for (int64_t i = 0; i < length; ++i)
        number = number * 10 + (tiles[size_t(i)] == blank ? 0 : tiles[size_t(i)] + offset);
    return number;
}

// Whether sum_digits may replace the index operation. A null `m` is refused too, so the result of
// exact_mosaro can be passed unchecked; tile objects and a negative x are left to the index
// operation.
bool fits_fast(const Mosaro *m, int64_t x, int64_t length) {
    return m && !m->use_tile_objects() && x >= 0 && length >= 0 && length <= FAST_DIGITS;
}

// A plain int within int32, as C++.
bool small_int(nb::handle v, int64_t &out) {
    if (!PyLong_Check(v.ptr())) return false;
    int overflow = 0;
    const long long x = PyLong_AsLongLongAndOverflow(v.ptr(), &overflow);
    // An int too large for long long sets `overflow` without raising, so false leaves no Python
    // error behind and the caller can go on to its general path. `out` is written only on success.
    if (overflow || x < INT32_MIN || x > INT32_MAX) return false;
    out = x;
    return true;
}

} // namespace

// The option is looked at first, so the titles are not read when it is off. An error at any step
// is reported and counts as not enabled.
bool GameWrapper::enabled() {
    try {
        nb::object option = py(zemno_argv).attr("get")("game_wrapper");
        if (!to_bool(option)) return false;
        nb::object title = front().attr("cartridge_title")();
        nb::object own = self().attr("cartridge_title");
        // The comparison returns a new reference, which steal takes over, or null with the Python
        // error set, which has to become a C++ exception before to_bool sees it.
        nb::object equal = nb::steal(PyObject_RichCompare(title.ptr(), own.ptr(), Py_EQ));
        if (!equal) throw nb::python_error();
        return to_bool(equal);
    } catch (...) {
        host::report_current_exception(gw::CONTEXT_ENABLED);
        return false;
    }
}

// The error is raised and caught on the spot, so it goes to the reporter under this context and
// not to a caller such as reset_game.
void GameWrapper::wrapper_post_tick() {
    try {
        raise(PyExc_NotImplementedError, gw::MSG_POST_TICK);
    } catch (...) {
        host::report_current_exception(gw::CONTEXT_POST_TICK);
    }
}

nb::object GameWrapper::_game_area_tiles() { return cached_section_tiles(game_area_wrap_around); }

nb::object GameWrapper::cached_section_tiles(bool wrap_around) {
    // One cache serves both modes, so callers must keep to one value of `wrap_around` while it is
    // valid. The caller gets the stored array itself, not a copy.
    if (!_tile_cache_invalid) return py_object(_cached_game_area_tiles);
    const int64_t x = section_x, y = section_y, width = section_width, height = section_height;
    nb::handle view = py(mosaro_background);
    Mosaro *m = exact_mosaro(mosaro_background);
    nb::object area;
    // The index operation is needed for a view that is not exactly Mosaro, for tile objects and
    // for a negative start; the direct loop below reads the same cells without building Python
    // objects.
    if (!wrap_around && !(m && !m->use_tile_objects() && x >= 0 && y >= 0)) {
        nb::object columns = nb::slice(nb::int_(x), nb::int_(x + width), nb::none());
        nb::object rows = nb::slice(nb::int_(y), nb::int_(y + height), nb::none());
        nb::module_ np = numpy();
        area = np.attr("asarray")(view[nb::make_tuple(columns, rows)], "dtype"_a = np.attr("uint32"));
    } else if (!wrap_around) {
        // The index operation's slices select exactly x.. and y.. here.
        area = new_area(height, width);
        // The view shares the new array's memory, so filling `cells` fills `area`. The array is
        // indexed row first, while tile_identifier takes the column first.
        Area cells = nb::cast<Area>(area);
        for (int64_t r = 0; r < height; ++r)
            for (int64_t c = 0; c < width; ++c) cells(r, c) = uint32_t(m->tile_identifier(x + c, y + r));
    } else {
        // Wrap-around follows the scroll, which can differ from line to line, so it is looked up
        // again for each tile row.
        const LineScrolls lines(*this);
        area = new_area(height, width);
        Area cells = nb::cast<Area>(area);
        // The bound method is fetched once for the whole area; it stays empty when `m` is set, as
        // the loop then never calls it.
        nb::object tile_identifier = m ? nb::object() : view.attr("tile_identifier");
        for (int64_t r = 0; r < height; ++r) {
            // The scroll of the top line of this tile row on the screen.
            const auto [scx, scy] = lines[(y + r) * 8];
            // Scroll is in pixels and the map in tiles: a scx of 20 moves the section by
            // floor8(20) = 2 columns.
            const int64_t sx = floor8(scx), sy = floor8(scy);
            for (int64_t c = 0; c < width; ++c) {
                // The section may run over the map's edge: on a side of 32, x 0, c 31 and a shift
                // of 2 give 33, which wraps to column 1.
                const int64_t column = wrap_map(x + c + sx), row = wrap_map(y + r + sy);
                cells(r, c) = m ? uint32_t(m->tile_identifier(column, row))
                                : to_int<uint32_t>(tile_identifier(column, row));
            }
        }
    }
    // Stored only when complete. An exception further up leaves the flag set, and the next call
    // builds the area afresh.
    _cached_game_area_tiles = ref(area);
    _tile_cache_invalid = false;
    return area;
}

// The sprites are written straight into the array that _game_area_tiles returns, so a cached area
// holds their identifiers from then on, until it is rebuilt.
nb::object GameWrapper::game_area() {
    nb::object tiles = _game_area_tiles();
    nb::object sprites = _sprites_on_screen();
    // The cell writes below depend on this check: they test positions against the section's size,
    // not against the array's own shape.
    Area area = writable_area(tiles, *this);
    if (sprites.is_none()) return tiles;
    nb::handle sprite_type = nb::type<Sprite>();
    for (nb::handle sprite : sprites) {
        int64_t column, row;
        // Only the exact type is read directly. A subclass may replace x, y or tile_identifier,
        // and an instance whose __init__ did not run has no C++ object to read.
        const Sprite *own = sprite.type().is(sprite_type) && nb::inst_ready(sprite) ? nb::inst_ptr<Sprite>(sprite)
                                                                                   : nullptr;
        if (own) {
            column = floor8(own->x) - section_x;
            row = floor8(own->y) - section_y;
        } else {
            column = floor8(to_int<int64_t>(sprite.attr("x"))) - section_x;
            row = floor8(to_int<int64_t>(sprite.attr("y"))) - section_y;
        }
        // A sprite outside the section is skipped. Rounding down matters here: an x of -4 gives
        // column floor8(-4) = -1, which is dropped in a section at 0, where plain division would
        // give column 0.
        if (row < 0 || row >= section_height || column < 0 || column >= section_width) continue;
        if (!own) {
            area(row, column) = to_int<uint32_t>(sprite.attr("tile_identifier"));
        } else {
            // A script may have stored a negative identifier.
            if (own->tile_identifier < 0) raise(PyExc_OverflowError, "can't convert negative value to uint32_t");
            area(row, column) = uint32_t(own->tile_identifier);
        }
    }
    return tiles;
}

nb::object GameWrapper::_sprites_on_screen() {
    if (!_sprite_cache_invalid) return py_object(_cached_sprites_on_screen);
    nb::list sprites;
    _cached_sprites_on_screen = ref(sprites);
    nb::object sprite_class = ostrade_module().attr("Sprite");
    // An identity test: if a script has put another class in the module's place, that class is
    // called for each index in the other branch.
    if (sprite_class.is(nb::type<Sprite>())) {
        // Only the sprites on the screen become host objects.
        for (int i = 0; i < botsupport::constants::SPRITES; ++i) {
            Sprite sprite(vostra_object, vostra, i);
            if (sprite.on_screen) sprites.append(nb::cast(std::move(sprite)));
        }
    } else {
        nb::handle machine = py(vostra_object);
        for (int i = 0; i < botsupport::constants::SPRITES; ++i) {
            // The object has to be built before its on_screen can be asked; those off the screen
            // are dropped again at once.
            nb::object sprite = sprite_class(machine, i);
            if (to_bool(sprite.attr("on_screen"))) sprites.append(sprite);
        }
    }
    // The list was stored before it was filled, so the flag is cleared last: after an exception in
    // between, the next call starts a new list instead of returning a partial one.
    _sprite_cache_invalid = false;
    return sprites;
}

void GameWrapper::_set_timer_div(nb::handle timer_div) {
    // None draws a random byte. Any other value keeps its low eight bits, so 0x1FF becomes 0xFF
    // and -1 becomes 255, and the unsigned conversion below never meets a negative int.
    nb::object value = timer_div.is_none() ? ostrade_module().attr("random").attr("getrandbits")(8)
                                           : nb::borrow(timer_div) & nb::int_(0xFF);
    // Converted before the machine is touched, so a value that is refused leaves the timer
    // unchanged.
    const uint64_t div = to_u64(value);
    machine().timer.DIV = div;
}

void GameWrapper::start_game(nb::handle timer_div) {
    try {
        // A game that is already running only earns a warning; the timer is set all the same.
        if (!front().attr("frame_count").equal(nb::int_(0))) ostrade::logger.warning("%s", gw::LOG_RUNNING);
        // Called through the Python object, so a subclass's own _set_timer_div takes effect.
        self().attr("_set_timer_div")(timer_div);
    } catch (...) {
        host::report_current_exception(gw::CONTEXT_START_GAME);
    }
}

void GameWrapper::reset_game(nb::handle timer_div) {
    try {
        if (game_has_started) {
            nb::handle state = py(saved_state);
            // The stream's position stays where the last save or load left it, so it is rewound
            // before the state is read.
            state.attr("seek")(0);
            front().attr("load_state")(state);
            wrapper_post_tick();
        } else {
            ostrade::logger.error("%s", gw::LOG_NOT_STARTED);
        }
        // Also reached when the game has not started, but not when loading the state fails.
        self().attr("_set_timer_div")(timer_div);
    } catch (...) {
        host::report_current_exception(gw::CONTEXT_RESET_GAME);
    }
}

nb::object GameWrapper::_game_area_np(nb::handle observation_type) {
    nb::module_ np = numpy();
    auto tiles = [&] { return np.attr("asarray")(game_area(), "dtype"_a = np.attr("uint16")); };
    auto is = [&](const char *text) {
        // A value that is not a str matches no kind and so ends at the ValueError below.
        return nb::isinstance<nb::str>(observation_type) && PyUnicode_CompareWithASCIIString(observation_type.ptr(), text) == 0;
    };
    if (is("tiles")) return tiles();
    for (auto [kind, table] : {std::pair{"compressed", "tiles_compressed"}, {"minimal", "tiles_minimal"}}) {
        if (!is(kind)) continue;
        try {
            nb::object lookup = self().attr(table);
            // The identifiers serve as indices: with a numpy table, a cell holding 5 becomes
            // table[5] and the area keeps its shape.
            return lookup[tiles()];
        } catch (nb::python_error &e) {
            // Only a missing attribute gets the message about the table; other errors pass on
            // unchanged.
            if (!e.matches(PyExc_AttributeError)) throw;
            char message[120];
            std::snprintf(message, sizeof message, gw::MSG_MISSING_TABLE, table);
            raise_with_str(PyExc_AttributeError, message, observation_type);
        }
    }
    raise_with_str(PyExc_ValueError, gw::MSG_INVALID_OBSERVATION, observation_type);
}

nb::object GameWrapper::_sum_number_on_screen(nb::handle x, nb::handle y, nb::handle length,
                                              nb::handle blank_tile_identifier, nb::handle tile_identifier_offset) {
    int64_t v[5];
    const Mosaro *m = exact_mosaro(mosaro_background);
    // The fast path needs all five arguments as ints within int32 and then fits_fast; if one test
    // fails, nothing has been read yet and the Python path starts from the original objects.
    if (m && small_int(x, v[0]) && small_int(y, v[1]) && small_int(length, v[2]) &&
        small_int(blank_tile_identifier, v[3]) && small_int(tile_identifier_offset, v[4]) && fits_fast(m, v[0], v[2]))
        return nb::int_(sum_digits(*m, v[0], v[1], v[2], v[3], v[4]));
    const int64_t n = to_int<int64_t>(length);
    nb::object columns = nb::slice(nb::borrow(x), nb::borrow(x) + nb::borrow(length), nb::none());
    nb::object tiles = py(mosaro_background)[nb::make_tuple(columns, y)];
    nb::object number = nb::int_(0);
    int64_t i = 0;
    for (nb::handle tile : tiles) {
        if (!tile.equal(blank_tile_identifier)) {
            // The first tile has the highest place: for a length of 3 the powers are 100, 10 and
            // 1. Python integers are used, so long numbers do not overflow.
            nb::object power = nb::steal(PyNumber_Power(nb::int_(10).ptr(), nb::int_(n - 1 - i).ptr(), Py_None));
            if (!power) throw nb::python_error();
            number = number + (nb::borrow(tile) + nb::borrow(tile_identifier_offset)) * power;
        }
        // Blanks are counted too, so the digits after one keep their place.
        ++i;
    }
    return number;
}

// ---- for the concrete wrappers ------------------------------------------------------

core::Motherboard &GameWrapper::machine() const {
    if (!vostra) raise(PyExc_TypeError, gw::MSG_NO_MOTHERBOARD);
    return *vostra;
}

// The handle is borrowed: it is valid only as long as the wrapper holds this view. An empty
// reference reads as None and raises as well.
nb::handle GameWrapper::background() const {
    nb::handle view = py(mosaro_background);
    if (view.is_none()) raise(PyExc_TypeError, gw::MSG_NO_BACKGROUND);
    return view;
}

int64_t GameWrapper::number_on_screen(int32_t x, int32_t y, int32_t length, int32_t blank_tile_identifier,
                                      int32_t tile_identifier_offset) {
    const Mosaro *m = exact_mosaro(mosaro_background);
    if (fits_fast(m, x, length)) return sum_digits(*m, x, y, length, blank_tile_identifier, tile_identifier_offset);
    background(); // without a view: this wrapper's error, not the index operation's
    return to_int<int64_t>(_sum_number_on_screen(nb::int_(x), nb::int_(y), nb::int_(length),
                                                 nb::int_(blank_tile_identifier), nb::int_(tile_identifier_offset)));
}

int32_t GameWrapper::read_number(const ostrade::NumberField &field, int32_t blank_tile_identifier,
                                 int32_t tile_identifier_offset) {
    // Nine digits from 0 to 9 give at most 999999999, which fits; a longer field or larger digit
    // values can exceed int32 and then raise OverflowError.
    return int32_field(
        number_on_screen(field.x, field.y, field.length, blank_tile_identifier, tile_identifier_offset));
}

bool GameWrapper::background_shows(int32_t x, int32_t y, std::span<const int32_t> expected) {
    const int64_t n = int64_t(expected.size());
    nb::handle view = background();
    if (const Mosaro *m = exact_mosaro(mosaro_background)) {
        // Every identifier is read before they are compared, as the index operation reads them.
        bool equal = true;
        // &= does not stop at the first difference, unlike &&. With nothing expected the loop does
        // not run and the answer is true.
        for (int64_t i = 0; i < n; ++i) equal &= m->tile_identifier(x + i, y) == expected[size_t(i)];
        return equal;
    }
    // A plain index yields the single entry itself, so it is compared with an int; the slice
    // further down is compared with a list.
    if (n == 1) return view[nb::make_tuple(x, y)].equal(nb::int_(expected[0]));
    nb::list want;
    for (int32_t e : expected) want.append(e);
    return view[nb::make_tuple(nb::slice(nb::int_(x), nb::int_(x + n), nb::none()), y)].equal(want);
}

void GameWrapper::refresh_background() {
    nb::handle view = background();
    if (Mosaro *m = exact_mosaro(mosaro_background))
        m->refresh_lcdc();
    else
        view.attr("refresh_lcdc")();
}

void GameWrapper::tick_front(int64_t frames) {
    for (int64_t i = 0; i < frames; ++i) {
        // Asked before each frame, so that Ctrl-C can break a long wait.
        check_interrupts();
        // A true result from tick() stops the sequence: QuitRequested unwinds through any wait
        // around it, and end_sequence drops it without a report.
        if (to_bool(front().attr("tick")())) throw QuitRequested{};
    }
}

// Call only in a catch block: the bare `throw` raises the exception in flight again to sort it by
// type, and with none in flight it would end the process.
void end_sequence(const char *context) noexcept {
    try {
        throw;
    } catch (const QuitRequested &) {
    } catch (...) {
        host::report_current_exception(context);
    }
}

void GameWrapper::press_start() {
    front().attr("send_input")(int(utils::PRESS_BUTTON_START));
    // The button is held while the game ticks; a release sent straight after the press would leave
    // no frame in between.
    tick_front();
    front().attr("send_input")(int(utils::RELEASE_BUTTON_START));
}

void GameWrapper::save_snapshot() {
    nb::handle state = py(saved_state);
    // Rewound so that a new snapshot overwrites the old one from the start, where reset_game
    // begins to read.
    state.attr("seek")(0);
    front().attr("save_state")(state);
}

int32_t int32_field(int64_t value) {
    if (value > INT32_MAX) raise(PyExc_OverflowError, "value too large to convert to int32_t");
    if (value < INT32_MIN) raise(PyExc_OverflowError, "value too small to convert to int32_t");
    return int32_t(value);
}

namespace {
// `text` padded on the right with blanks to `width` (never cut).
void append_padded(std::string &out, const std::string &text, size_t width) {
    out += text;
    // The width counts UTF-8 bytes, so text outside ASCII gets fewer blanks than it has columns to
    // fill.
    if (text.size() < width) out.append(width - text.size(), ' ');
}
} // namespace

std::string sprites_text(GameWrapper &wrapper) {
    std::string text;
    nb::object sprites = wrapper._sprites_on_screen();
    if (sprites.is_none()) return text;
    bool first = true;
    for (nb::handle sprite : sprites) {
        // The line break goes before each sprite but the first, so the text has no trailing one.
        if (!first) text += "\n";
        text += str_text(nb::repr(sprite));
        first = false;
    }
    return text;
}

std::string grid_text(nb::handle rows, int columns, int rule) {
    // Five blanks match the start of each row, a number padded to 3 and then "| ". With the
    // columns 4 wide, 20 of them make a line of 5 + 80 = 85 characters.
    std::string text = "     ";
    for (int c = 0; c < columns; ++c) append_padded(text, std::to_string(c), 4);
    text += "\n";
    text.append(size_t(rule), '_');
    text += "\n";
    int r = 0;
    for (nb::handle row : rows) {
        if (r) text += "\n";
        append_padded(text, std::to_string(r++), 3);
        text += "| ";
        for (nb::handle cell : row) append_padded(text, str_text(cell), 4);
    }
    return text;
}

// Picks the source of the scrolls once. The renderer is read directly only if the front is a built
// Zemno that does not override botsupport_manager and has a board; otherwise the list is fetched
// through Python. The renderer pointer is not owned, so the object must not outlive the board.
LineScrolls::LineScrolls(const GameWrapper &wrapper) {
    nb::handle front = wrapper.front();
    if (nb::isinstance<Zemno>(front) && nb::inst_ready(front) &&
        !overrides(front, nb::type<Zemno>(), "botsupport_manager")) {
        if (const core::Motherboard *board = nb::inst_ptr<Zemno>(front)->vostra) {
            renderer_ = &board->renderer;
            return;
        }
    }
    lines_ = front.attr("botsupport_manager")().attr("screen")().attr("mosaro_position_list")();
}

std::pair<int64_t, int64_t> LineScrolls::operator[](int64_t line) const {
    if (renderer_) {
        const int64_t rows = int64_t(renderer_->scanline_parameters().size());
        // Negative lines count from the end, as in the Python list of the other path: with 144
        // rows, line -8 is row 136. What is still outside after that raises IndexError.
        const int64_t i = line < 0 ? line + rows : line;
        if (i < 0 || i >= rows) raise(PyExc_IndexError, gw::MSG_LINE_OUT_OF_RANGE);
        const auto &scroll = renderer_->scanline_parameters()[size_t(i)];
        return {scroll[0], scroll[1]};
    }
    nb::object entry = lines_[nb::int_(line)];
    return {to_int<int64_t>(entry[nb::int_(0)]), to_int<int64_t>(entry[nb::int_(1)])};
}

// ---- waits of the start sequences ---------------------------------------------------

int64_t frame_limit(nb::handle module) { return to_int<int64_t>(module.attr(gw::START_WAIT_FRAMES_NAME)); }

void raise_wait_gave_up(const char *what, int64_t limit) {
    char message[200];
    // snprintf cuts text that exceeds the buffer, so a long `what` shortens the message and does
    // no harm.
    std::snprintf(message, sizeof message, gw::MSG_WAIT_GAVE_UP, what, static_cast<long long>(limit));
    raise(PyExc_TimeoutError, message);
}

void wait_for_background(GameWrapper &wrapper, const char *what, int64_t limit, int32_t x, int32_t y,
                         std::span<const int32_t> expected, bool refresh) {
    // Each attempt ticks before it looks, so the comparison sees the screen after that tick, and
    // the optional refresh comes between the two.
    bounded_wait(what, limit, [&] {
        wrapper.tick_front();
        if (refresh) wrapper.refresh_background();
        return wrapper.background_shows(x, y, expected);
    });
}

// ---- construction -----------------------------------------------------------------

namespace {

// What the base's __init__ does after the plug-in base's.
void game_wrapper_setup(nb::handle self, nb::handle section, bool wrap_around) {
    auto &w = static_cast<GameWrapper &>(plugin_of(self));
    nb::object view = py(w.zemno).attr("botsupport_manager")().attr("mosaro_background")();
    nb::object mosaro_type = nb::module_::import_("zemno.botsupport.mosaro").attr("Mosaro");
    // None is let through here; the methods that need a view raise their own error later, through
    // background().
    if (!view.is_none() && !nb::isinstance(view, mosaro_type))
        raise(PyExc_TypeError, "Cannot convert " + obj_type_name(view) + " to " +
                                   str_text(mosaro_type.attr("__module__")) + "." +
                                   str_text(mosaro_type.attr("__qualname__")));
    w.mosaro_background = ref(view);
    w.game_has_started = false;
    w._tile_cache_invalid = true;
    w._sprite_cache_invalid = true;
    if (!section.is_none() && !PyTuple_CheckExact(section.ptr()))
        raise(PyExc_TypeError, "Expected tuple, got " + obj_type_name(section));
    if (section.is_none()) raise(PyExc_TypeError, gamewrapper::MSG_NONE_SECTION);
    // Four integers with a positive width and height: anything else gives no usable area.
    int64_t v[4];
    bool ok = PyTuple_GET_SIZE(section.ptr()) == 4;
    for (int i = 0; ok && i < 4; ++i) {
        nb::handle item = PyTuple_GET_ITEM(section.ptr(), i);
        // The limits keep sums within int32: two values of at most 1073741822 add up to
        // 2147483644, so x + width cannot overflow.
        ok = PyLong_Check(item.ptr()) && nb::try_cast(item, v[i]) && v[i] > INT32_MIN / 2 && v[i] < INT32_MAX / 2;
    }
    // `ok` is tested first because `v` is not fully set when it is false. So (0, 0, 20) raises
    // TypeError and (0, 0, 0, 18) raises ValueError.
    if (!ok || v[2] <= 0 || v[3] <= 0)
        raise_with_str(ok ? PyExc_ValueError : PyExc_TypeError, gamewrapper::MSG_BAD_SECTION, nb::repr(section));
    w.game_area_section = ref(section);
    w.section_x = int32_t(v[0]);
    w.section_y = int32_t(v[1]);
    w.section_width = int32_t(v[2]);
    w.section_height = int32_t(v[3]);
    w.game_area_wrap_around = wrap_around;
    nb::module_ np = numpy();
    // A placeholder of the right shape, rows first. As the invalid flag is set, the first request
    // for tiles replaces it.
    w._cached_game_area_tiles =
        ref(np.attr("full")(nb::make_tuple(v[3], v[2]), 0xFFFFFFFFu, "dtype"_a = np.attr("uint32")));
    w.saved_state = ref(ostrade_module().attr("io").attr("BytesIO")());
}

} // namespace

void game_wrapper_init_section(nb::handle self, nb::args args, nb::kwargs kwargs, int32_t x, int32_t y,
                               int32_t width, int32_t height) {
    auto &w = static_cast<GameWrapper &>(plugin_of(self));
    nb::object shape = nb::make_tuple(width, height);
    w.shape = ref(shape);
    // The section is fixed by the concrete wrapper, so a caller's own value is refused instead of
    // being overwritten below.
    for (const char *key : {"game_area_section", "game_area_wrap_around"})
        if (kwargs.contains(key)) raise(PyExc_TypeError, std::string(gw::MSG_DUPLICATE_KEYWORD) + key + "'");
    // A copy, as game_wrapper_init deletes keys from the dictionary it is given.
    nb::kwargs base = nb::steal<nb::kwargs>(PyDict_Copy(kwargs.ptr()));
    if (!base.is_valid()) throw nb::python_error();
    // Joins two tuples: x 0, y 0 and the shape (20, 18) make (0, 0, 20, 18).
    base["game_area_section"] = nb::make_tuple(x, y) + shape;
    base["game_area_wrap_around"] = true;
    game_wrapper_init(self, args, base);
}

void game_wrapper_init(nb::handle self, nb::args args, nb::kwargs kwargs) {
    nb::object section = nb::make_tuple(0, 0, 32, 32);
    bool wrap_around = false;
    if (kwargs.contains("game_area_section")) {
        section = kwargs["game_area_section"];
        // Taken out because the remaining keywords are handed on to the plug-in base.
        nb::del(kwargs["game_area_section"]);
    }
    if (kwargs.contains("game_area_wrap_around")) {
        wrap_around = to_bool(kwargs["game_area_wrap_around"]);
        nb::del(kwargs["game_area_wrap_around"]);
    }
    // The plug-in base checks the remaining arguments: exactly the three.
    plugin_init_function()(self, *args, **kwargs);
    // Comes after the base's __init__ because it works through the wrapper's `zemno` reference.
    game_wrapper_setup(self, section, wrap_around);
}

} // namespace zemno::bind
