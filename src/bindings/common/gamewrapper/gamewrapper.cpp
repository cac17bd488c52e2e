/*
 * Builds the numeric picture of a game's screen that scripts read: background tiles gathered into
 * an array, sprites written over them, and numbers decoded from rows of tiles. Construction runs
 * the plug-in base first, then checks the section and stores the background view; the reads depend
 * on both. Tiles and sprites are cached behind two invalid flags, which invalidate_caches sets and
 * a completed rebuild clears. Reads take a C++ path when the view is exactly a Mosaro, and
 * otherwise go through its script-level operations so that replacements keep working.
 */
#include "gamewrapper.hpp"

#include <nanobind/ndarray.h>

#include <cstdio>
#include <optional>
#include <string>

#include "botsupport/mosaro.hpp"
#include "botsupport/sprite.hpp"
#include "core/vostra.hpp"

namespace zemno::bind {

using namespace nb::literals;
namespace gw = gamewrapper;
namespace rules = plugins::gamewrapper;
using botsupport::Mosaro;
using botsupport::Sprite;

namespace {

// Any strided view will do: the game area is written cell by cell.
using Area = nb::ndarray<uint32_t, nb::ndim<2>, nb::device::cpu>;

// Looked up at each use, so that `Sprite`, `random` and `io` are taken from the module as it
// stands then, including names a script has rebound.
nb::module_ ostrade_module() { return nb::module_::import_("zemno.plugins.ostrade"); }
nb::module_ numpy() { return nb::module_::import_("numpy"); }

// A new (rows, columns) array of uint32, not yet filled.
nb::object new_area(int64_t rows, int64_t columns) {
    nb::module_ np = numpy();
    return np.attr("ndarray")(nb::make_tuple(rows, columns), "dtype"_a = np.attr("uint32"));
}

// The view behind `view` when it is exactly a Mosaro: no script subclass can
// replace its lookups, so they run in C++. The one place that decides.
Mosaro *exact_mosaro(const host::Ref &view) {
    // The ready test refuses an instance whose C++ constructor has not run, since its fields could
    // not be read yet. None fails the type test, so a null result also covers a wrapper without a
    // view.
    nb::handle h = py(view);
    if (!h.type().is(nb::type<Mosaro>()) || !nb::inst_ready(h)) return nullptr;
    return nb::inst_ptr<Mosaro>(h);
}

rules::Section section_of(const GameWrapper &w) { return {w.section_x, w.section_y, w.section_width, w.section_height}; }

// A game area to write into: 2-D uint32 and at least the section's size.
Area writable_area(nb::handle tiles, const GameWrapper &w) {
    Area area;
    // The false turns implicit conversion off: a converted array would be a copy, and sprites
    // written there would not reach the caller's array. The shape is read only once the cast has
    // succeeded.
    bool ok = nb::try_cast(tiles, area, false) && area.shape(0) >= size_t(w.section_height) &&
              area.shape(1) >= size_t(w.section_width);
    if (!ok) {
        char message[200];
        std::snprintf(message, sizeof message, gw::MSG_SMALL_AREA, w.section_height, w.section_width);
        raise(PyExc_TypeError, message);
    }
    return area;
}

// A plain int within int32, as C++.
bool small_int(nb::handle v, int64_t &out) {
    if (!PyLong_Check(v.ptr())) return false;
    // This call reports an out-of-range int through the flag and leaves no exception pending, so
    // the caller can fall back to host arithmetic after a false answer.
    int overflow = 0;
    const long long x = PyLong_AsLongLongAndOverflow(v.ptr(), &overflow);
    if (overflow || x < INT32_MIN || x > INT32_MAX) return false;
    out = x;
    return true;
}

} // namespace

// ---- the table --------------------------------------------------------------------

bool GameWrapper::enabled() {
    // An exception here becomes a report and the answer false, so a failing title lookup leaves
    // the wrapper disabled. The option is tested first; without it the titles are not compared.
    try {
        nb::object option = py(zemno_argv).attr("get")("game_wrapper");
        if (!to_bool(option)) return false;
        nb::object title = front().attr("cartridge_title")();
        nb::object own = self().attr("cartridge_title");
        // A rich comparison may return an arbitrary object, or null with an error set, hence the
        // null test before the result is turned into a bool.
        nb::object equal = nb::steal(PyObject_RichCompare(title.ptr(), own.ptr(), Py_EQ));
        if (!equal) throw nb::python_error();
        return to_bool(equal);
    } catch (...) {
        host::report_current_exception(rules::CONTEXT_ENABLED);
        return false;
    }
}

nb::object GameWrapper::_game_area_tiles() { return cached_section_tiles(game_area_wrap_around); }

// The array returned after a rebuild is the one put in the cache, so sprites that game_area writes
// into it stay there until the next rebuild. There is one cache for both values of `wrap_around`:
// the first call after an invalidation decides which form is kept.
nb::object GameWrapper::cached_section_tiles(bool wrap_around) {
    if (!_tile_cache_invalid) return py_object(_cached_game_area_tiles);
    const rules::Section section = section_of(*this);
    nb::handle view = py(mosaro_background);
    Mosaro *m = exact_mosaro(mosaro_background);
    nb::object area;
    // Without wrap-around, direct cell reads need an exact Mosaro that is not giving tile objects
    // and a section origin of at least 0. An x of -1 with width 32, for example, goes to the view
    // as slice(-1, 31), leaving the meaning of negative positions to its index operation.
    if (!wrap_around && !(m && !m->use_tile_objects() && section.x >= 0 && section.y >= 0)) {
        // The view's index operation, as a script may have replaced it.
        nb::object columns = nb::slice(nb::int_(section.x), nb::int_(section.x + section.width), nb::none());
        nb::object rows = nb::slice(nb::int_(section.y), nb::int_(section.y + section.height), nb::none());
        nb::module_ np = numpy();
        nb::object tiles = view[nb::make_tuple(columns, rows)];
        // game_area accepts only uint32 cells, so whatever the index operation gave is brought to
        // that type here.
        area = np.attr("asarray")(tiles, "dtype"_a = np.attr("uint32"));
    } else {
        // Stays empty without wrap-around. The line callback below dereferences it, so
        // read_section must call that callback only when `wrap_around` is true.
        std::optional<LineScrolls> lines;
        if (wrap_around) lines.emplace(*this);
        area = new_area(section.height, section.width);
        Area cells = nb::cast<Area>(area);
        // For a view that is not an exact Mosaro the method is looked up once here instead of once
        // per cell.
        nb::object tile_identifier = m ? nb::object() : view.attr("tile_identifier");
        rules::read_section(
            section, wrap_around,
            [&](int64_t column, int64_t row) {
                return m ? uint32_t(m->tile_identifier(column, row)) : to_int<uint32_t>(tile_identifier(column, row));
            },
            [&](int64_t line) { return (*lines)[line]; },
            [&](int64_t r, int64_t c, uint32_t identifier) { cells(r, c) = identifier; });
    }
    // The flag is cleared last: if a read above throws, the cache stays invalid and the next call
    // builds it again.
    _cached_game_area_tiles = ref(area);
    _tile_cache_invalid = false;
    return area;
}

nb::object GameWrapper::game_area() {
    // Both reads go through the virtual table, so a script's replacement supplies the tiles or the
    // sprites. That is why the array is checked before use, even when there turn out to be no
    // sprites to write.
    nb::object tiles = _game_area_tiles();
    nb::object sprites = _sprites_on_screen();
    Area area = writable_area(tiles, *this);
    if (sprites.is_none()) return tiles;
    const rules::Section section = section_of(*this);
    nb::handle sprite_type = nb::type<Sprite>();
    for (nb::handle sprite : sprites) {
        // Fields are read directly only from an exact, constructed Sprite; a subclass or another
        // class may compute its attributes, so those are asked for by name.
        const Sprite *own = sprite.type().is(sprite_type) && nb::inst_ready(sprite) ? nb::inst_ptr<Sprite>(sprite)
                                                                                   : nullptr;
        int64_t x, y;
        if (own) {
            x = own->x;
            y = own->y;
        } else {
            x = to_int<int64_t>(sprite.attr("x"));
            y = to_int<int64_t>(sprite.attr("y"));
        }
        // No cell means the sprite lies outside the section and is skipped. Where two sprites
        // share a cell, the later one in the list overwrites the earlier.
        const auto cell = rules::sprite_cell(section, x, y);
        if (!cell) continue;
        const auto [row, column] = *cell;
        if (!own) {
            area(row, column) = to_int<uint32_t>(sprite.attr("tile_identifier"));
        } else {
            // A script may have stored a negative identifier.
            if (own->tile_identifier < 0) raise(PyExc_OverflowError, "can't convert negative value to uint32_t");
            // Without the check above, a stored -1 would be written as 4294967295.
            area(row, column) = uint32_t(own->tile_identifier);
        }
    }
    return tiles;
}

nb::object GameWrapper::_sprites_on_screen() {
    if (!_sprite_cache_invalid) return py_object(_cached_sprites_on_screen);
    nb::list sprites;
    // The cache refers to the same list that is filled below. If building a sprite throws, a
    // partial list stays behind, but the flag is still set, so the next call starts with a new
    // one.
    _cached_sprites_on_screen = ref(sprites);
    nb::object sprite_class = ostrade_module().attr("Sprite");
    // Identity with the bound class shows that no script has put its own Sprite in the module;
    // otherwise the replacement is called with the machine and the index, and its `on_screen`
    // decides.
    if (sprite_class.is(nb::type<Sprite>())) {
        // Only the sprites on the screen become host objects.
        for (int i = 0; i < botsupport::constants::SPRITES; ++i) {
            Sprite sprite(vostra_object, vostra, i);
            if (sprite.on_screen) sprites.append(nb::cast(std::move(sprite)));
        }
    } else {
        nb::handle vostra_handle = py(vostra_object);
        for (int i = 0; i < botsupport::constants::SPRITES; ++i) {
            nb::object sprite = sprite_class(vostra_handle, i);
            if (to_bool(sprite.attr("on_screen"))) sprites.append(sprite);
        }
    }
    _sprite_cache_invalid = false;
    return sprites;
}

// None draws 8 random bits, 0 to 255; a given value keeps its low 8 bits, so 0x1FF becomes 0xFF
// and -1 becomes 255. The value is converted before the machine is looked for, so a bad value
// raises first.
void GameWrapper::_set_timer_div(nb::handle timer_div) {
    nb::object value = timer_div.is_none() ? ostrade_module().attr("random").attr("getrandbits")(8)
                                           : nb::borrow(timer_div) & nb::int_(0xFF);
    const uint64_t div = to_u64(value);
    if (!vostra) raise(PyExc_TypeError, rules::MSG_NO_MOTHERBOARD);
    vostra->timer.DIV = div;
}

nb::object GameWrapper::_game_area_np(nb::handle observation_type) {
    nb::module_ np = numpy();
    // Narrowing to uint16 keeps the low 16 bits of each identifier: 65541 becomes 5.
    auto tiles = [&] { return np.attr("asarray")(game_area(), "dtype"_a = np.attr("uint16")); };
    auto is = [&](const char *text) {
        // The type test must come first, because the comparison call requires a str; None or a
        // number thus ends at the invalid-observation error.
        return nb::isinstance<nb::str>(observation_type) && PyUnicode_CompareWithASCIIString(observation_type.ptr(), text) == 0;
    };
    if (is("tiles")) return tiles();
    for (auto [kind, table] : {std::pair{"compressed", "tiles_compressed"}, {"minimal", "tiles_minimal"}}) {
        if (!is(kind)) continue;
        try {
            // The table is fetched before the game area is built. Indexing it with the tile array
            // looks each identifier up in the table.
            nb::object lookup = self().attr(table);
            return lookup[tiles()];
        } catch (nb::python_error &e) {
            // Errors of other kinds, such as an IndexError from the lookup, pass through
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
    // The C++ reading needs all five arguments as 32-bit ints and a position and length that
    // reads_number accepts; anything else keeps the host's own semantics below.
    if (m && small_int(x, v[0]) && small_int(y, v[1]) && small_int(length, v[2]) &&
        small_int(blank_tile_identifier, v[3]) && small_int(tile_identifier_offset, v[4]) &&
        rules::reads_number(*m, v[0], v[2]))
        return nb::int_(rules::number_shown(*m, v[0], v[1], v[2], v[3], v[4]));
    // The host's arithmetic over the view's index operation.
    const int64_t n = to_int<int64_t>(length);
    nb::object columns = nb::slice(nb::borrow(x), nb::borrow(x) + nb::borrow(length), nb::none());
    nb::object tiles = py(mosaro_background)[nb::make_tuple(columns, y)];
    nb::object number = nb::int_(0);
    int64_t i = 0;
    for (nb::handle tile : tiles) {
        // A blank adds nothing but still uses up its decimal place, because `i` advances for it
        // too. With length 3, blank 300 and offset -256, the tiles 300, 257, 258 give 1 * 10 + 2 *
        // 1 = 12. The sum is a host int, so it cannot overflow.
        if (!tile.equal(blank_tile_identifier)) {
            nb::object power = nb::steal(PyNumber_Power(nb::int_(10).ptr(), nb::int_(n - 1 - i).ptr(), Py_None));
            if (!power) throw nb::python_error();
            number = number + (nb::borrow(tile) + nb::borrow(tile_identifier_offset)) * power;
        }
        ++i;
    }
    return number;
}

// ---- for the concrete wrappers ------------------------------------------------------

nb::handle GameWrapper::background() const {
    // The handle does not own the view; the wrapper's `mosaro_background` keeps it alive.
    nb::handle view = py(mosaro_background);
    if (view.is_none()) raise(PyExc_TypeError, rules::MSG_NO_BACKGROUND);
    return view;
}

int64_t GameWrapper::number_on_screen(int32_t x, int32_t y, int32_t length, int32_t blank_tile_identifier,
                                      int32_t tile_identifier_offset) {
    if (const Mosaro *m = exact_mosaro(mosaro_background); m && rules::reads_number(*m, x, length))
        return rules::number_shown(*m, x, y, length, blank_tile_identifier, tile_identifier_offset);
    background(); // without a view: this wrapper's error, not the index operation's
    // The fast path inside this call is refused for the same view, x and length as above, so the
    // script-level reading runs. A sum beyond 64 bits fails in to_int.
    return to_int<int64_t>(_sum_number_on_screen(nb::int_(x), nb::int_(y), nb::int_(length),
                                                 nb::int_(blank_tile_identifier), nb::int_(tile_identifier_offset)));
}

bool GameWrapper::background_shows(int32_t x, int32_t y, std::span<const int32_t> expected) {
    // Fetched before the exact test, so a missing view raises instead of reaching the index
    // operation.
    nb::handle view = background();
    if (const Mosaro *m = exact_mosaro(mosaro_background)) return rules::shows(*m, x, y, expected);
    const int64_t n = int64_t(expected.size());
    if (n == 1) return view[nb::make_tuple(x, y)].equal(nb::int_(expected[0]));
    nb::list want;
    for (int32_t e : expected) want.append(e);
    // The end of the slice is exclusive: three identifiers from column 5 compare columns 5, 6 and
    // 7 as slice(5, 8).
    return view[nb::make_tuple(nb::slice(nb::int_(x), nb::int_(x + n), nb::none()), y)].equal(want);
}

void GameWrapper::refresh_background() {
    nb::handle view = background();
    if (Mosaro *m = exact_mosaro(mosaro_background))
        m->refresh_lcdc();
    else
        view.attr("refresh_lcdc")();
}

// Takes the list through the virtual call, so a script's own sprites are shown by their own repr;
// None gives an empty result.
std::vector<std::string> sprite_texts(GameWrapper &wrapper) {
    std::vector<std::string> texts;
    nb::object sprites = wrapper._sprites_on_screen();
    if (sprites.is_none()) return texts;
    for (nb::handle sprite : sprites) texts.push_back(str_text(nb::repr(sprite)));
    return texts;
}

std::vector<std::vector<std::string>> cell_texts(nb::handle rows) {
    std::vector<std::vector<std::string>> texts;
    for (nb::handle row : rows) {
        // The reference stays valid while the row is filled, since `texts` grows again only at the
        // next row.
        std::vector<std::string> &line = texts.emplace_back();
        for (nb::handle cell : row) line.push_back(str_text(cell));
    }
    return texts;
}

// ---- construction -----------------------------------------------------------------

namespace {

// What the base's __init__ does after the plug-in base's.
void game_wrapper_setup(nb::handle self, nb::handle section, bool wrap_around) {
    // The cast is unchecked, so `self` must be a game wrapper, and the plug-in base's __init__
    // must have run, because the next step uses `zemno`.
    auto &w = static_cast<GameWrapper &>(plugin_of(self));
    nb::object view = py(w.zemno).attr("botsupport_manager")().attr("mosaro_background")();
    nb::object mosaro_type = nb::module_::import_("zemno.botsupport.mosaro").attr("Mosaro");
    // Subclasses of Mosaro pass here and are later read through their script-level operations.
    // None passes too; background() raises for it when a read needs the view.
    if (!view.is_none() && !nb::isinstance(view, mosaro_type))
        raise(PyExc_TypeError, "Cannot convert " + obj_type_name(view) + " to " +
                                   str_text(mosaro_type.attr("__module__")) + "." +
                                   str_text(mosaro_type.attr("__qualname__")));
    w.mosaro_background = ref(view);
    w.game_has_started = false;
    w.invalidate_caches();
    // The test is for an exact tuple: a list is refused, and so is a tuple subclass. None is left
    // to the next line, which has its own message.
    if (!section.is_none() && !PyTuple_CheckExact(section.ptr()))
        raise(PyExc_TypeError, "Expected tuple, got " + obj_type_name(section));
    if (section.is_none()) raise(PyExc_TypeError, gamewrapper::MSG_NONE_SECTION);
    // Four integers with a positive width and height: anything else gives no usable area.
    int64_t v[4];
    bool ok = PyTuple_GET_SIZE(section.ptr()) == 4;
    for (int i = 0; ok && i < 4; ++i) {
        nb::handle item = PyTuple_GET_ITEM(section.ptr(), i);
        // Halving the limits keeps x + width and y + height within 32 bits: the largest sum is
        // 1073741822 * 2 = 2147483644. The loop stops at the first bad item.
        ok = PyLong_Check(item.ptr()) && nb::try_cast(item, v[i]) && v[i] > INT32_MIN / 2 && v[i] < INT32_MAX / 2;
    }
    // `!ok` is tested first because `v` is not fully set when an item failed. (0, 0, 32) is a
    // TypeError, while (0, 0, 0, 32) has the right form and is a ValueError.
    if (!ok || v[2] <= 0 || v[3] <= 0)
        raise_with_str(ok ? PyExc_ValueError : PyExc_TypeError, gamewrapper::MSG_BAD_SECTION, nb::repr(section));
    w.game_area_section = ref(section);
    w.section_x = int32_t(v[0]);
    w.section_y = int32_t(v[1]);
    w.section_width = int32_t(v[2]);
    w.section_height = int32_t(v[3]);
    w.game_area_wrap_around = wrap_around;
    nb::module_ np = numpy();
    // Arrays are (rows, columns), so height comes before width: a section (0, 0, 20, 18) gives 18
    // rows of 20. The filler stands only until the first read, as the cache is already marked
    // invalid.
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
    // Checked before the keys are set below, which would otherwise silently replace the caller's
    // values.
    for (const char *key : {"game_area_section", "game_area_wrap_around"})
        if (kwargs.contains(key)) raise(PyExc_TypeError, std::string(gw::MSG_DUPLICATE_KEYWORD) + key + "'");
    // A copy, so that adding the two keywords leaves the caller's dictionary as it was.
    nb::kwargs base = nb::steal<nb::kwargs>(PyDict_Copy(kwargs.ptr()));
    if (!base.is_valid()) throw nb::python_error();
    // Tuple concatenation: (0, 0) + (20, 18) gives the section (0, 0, 20, 18).
    base["game_area_section"] = nb::make_tuple(x, y) + shape;
    base["game_area_wrap_around"] = true;
    game_wrapper_init(self, args, base);
}

void game_wrapper_init(nb::handle self, nb::args args, nb::kwargs kwargs) {
    // Both options are taken before the plug-in base runs, because it accepts no keywords of the
    // game wrapper's own.
    nb::object section = take_option(kwargs, "game_area_section", nb::make_tuple(0, 0, 32, 32));
    const bool wrap_around = to_bool(take_option(kwargs, "game_area_wrap_around", nb::bool_(false)));
    // The plug-in base checks the remaining arguments: exactly the three.
    plugin_init_function()(self, *args, **kwargs);
    // Must follow the base's __init__, which provides the front that setup asks for the background
    // view; if that call throws, setup does not run.
    game_wrapper_setup(self, section, wrap_around);
}

} // namespace zemno::bind
