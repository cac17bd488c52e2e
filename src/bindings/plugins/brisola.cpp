// zemno.plugins.brisola: GameWrapperTetris, the game wrapper of Tetris, with
// the piece tables, the tile-category tables and the address of the next piece.
#include "botsupport.hpp"
#include "common.hpp"
#include "gamewrapper.hpp"

#include <nanobind/ndarray.h>

#include <array>
#include <string>

namespace nb = nanobind;
using namespace nb::literals;
namespace zb = zemno::bind;
namespace gw = zemno::bind::gamewrapper;

namespace zemno::plugins {

namespace brisola {

// RAM byte of the next piece's code; its two low bits are not part of the code.
inline constexpr int32_t NEXT_TETROMINO_ADDR = 0xC213;
inline constexpr int32_t NEXT_TETROMINO_MASK = 0xFC;
inline constexpr int32_t TILES = 384;

struct Tetromino {
    const char *letter;
    int32_t code;
};
// In the order scripts see them.
inline constexpr std::array<Tetromino, 7> TETROMINOES{
    {{"L", 0}, {"J", 4}, {"I", 8}, {"O", 12}, {"Z", 16}, {"S", 20}, {"T", 24}}};

// The piece patch in ROM bank 0: the game's random-piece routine loads the
// chosen code into A (opcode LD A,n) in both places where it draws one.
inline constexpr int32_t PATCH_ROM_BANK = 0;
inline constexpr int32_t PATCH_FIRST_ADDR = 0x206E;  // LD A,code; NOP
inline constexpr int32_t PATCH_SECOND_ADDR = 0x20B0; // LD A,code
inline constexpr int32_t OPCODE_LD_A = 0x3E;
inline constexpr int32_t OPCODE_NOP = 0x00;

// The playfield: tile-map columns 2 to 11, rows 0 to 17.
inline constexpr int32_t PLAYFIELD_X = 2;
inline constexpr int32_t PLAYFIELD_Y = 0;
inline constexpr int32_t PLAYFIELD_WIDTH = 10;
inline constexpr int32_t PLAYFIELD_HEIGHT = 18;

inline constexpr int32_t BLANK_TILE = 47;     // an empty cell, and the padding of numbers
inline constexpr int32_t GAME_OVER_TILE = 135; // fills the playfield from the top when the game is lost
inline constexpr std::array<int32_t, 1> GAME_OVER_KEY{GAME_OVER_TILE}; // in the playfield's top-left cell

// Where the game draws its numbers.
using ostrade::NumberField;
inline constexpr NumberField SCORE{13, 3, 6};
inline constexpr NumberField LEVEL{14, 7, 4};
inline constexpr NumberField LINES{14, 10, 4};

// The tile categories for the compressed observation: category n is TILES_TYPES[n].
inline constexpr std::array<int32_t, 1> CATEGORY_BLANK{BLANK_TILE};
inline constexpr std::array<int32_t, 6> CATEGORY_BORDER{128, 136, 137, 138, 139, 143};
inline constexpr std::array<int32_t, 1> CATEGORY_GAME_OVER{GAME_OVER_TILE};
inline constexpr int32_t FIRST_PIECE_TILE = 129; // 129 to 134, one category each
inline constexpr int32_t PIECE_TILES = 6;
inline constexpr int32_t MINIMAL_BLANK = 0, MINIMAL_TILE = 1, MINIMAL_GAME_OVER = 2;

// The title menu: row 14 from column 2 reads these once it shows.
inline constexpr int32_t MENU_COLUMN = 2;
inline constexpr int32_t MENU_ROW = 14;
inline constexpr std::array<int32_t, 7> MENU_PATTERN{89, 25, 21, 10, 34, 14, 27};
// START is pressed three times from the menu; the snapshot is taken before the last.
inline constexpr int START_PRESSES = 3;
inline constexpr int FRAMES_AFTER_RELEASE = 6;

inline constexpr const char *CONTEXT_POST_TICK = "zemno.plugins.brisola.GameWrapperTetris.post_tick";
inline constexpr const char *CONTEXT_START_GAME = "zemno.plugins.brisola.GameWrapperTetris.start_game";
inline constexpr const char *CONTEXT_RESET_GAME = "zemno.plugins.brisola.GameWrapperTetris.reset_game";

inline constexpr const char *CARTRIDGE_TITLE = "TETRIS";
inline constexpr const char *MSG_INVALID_SHAPE = "Invalid Tetromino shape!";
inline constexpr const char *SUMMARY_TITLE = "Tetris:\n";
inline constexpr int SUMMARY_COLUMNS = 10;
inline constexpr int SUMMARY_RULE = 44;

} // namespace brisola

class GameWrapperTetris : public bind::GameWrapper {
  public:
    int32_t score = 0;
    int32_t level = 0;
    int32_t lines = 0;
    int32_t fitness = 0;

    void wrapper_post_tick() override;
    nb::object _game_area_tiles() override;
    void start_game(nb::handle timer_div) override;
    void reset_game(nb::handle timer_div) override;

    void set_tetromino(const std::string &shape);
    std::string next_tetromino();
    bool game_over();
    std::string text_form();
};

} // namespace zemno::plugins

namespace {

namespace br = zemno::plugins::brisola;
using zemno::plugins::GameWrapperTetris;

// The module, for the START_WAIT_FRAMES a script may have changed.
nb::handle module_handle;

} // namespace

namespace zemno::plugins {

void GameWrapperTetris::wrapper_post_tick() {
    try {
        invalidate_caches();
        refresh_background();
        for (auto [field, where] : {std::pair{&score, brisola::SCORE}, {&level, brisola::LEVEL},
                                    {&lines, brisola::LINES}})
            *field = read_number(where, brisola::BLANK_TILE, 0);
        if (game_has_started) fitness = score;
    } catch (...) {
        host::report_current_exception(brisola::CONTEXT_POST_TICK);
    }
}

// The playfield sits at fixed map cells: no scroll, whatever the wrap-around says.
nb::object GameWrapperTetris::_game_area_tiles() { return cached_section_tiles(false); }

void GameWrapperTetris::start_game(nb::handle timer_div) {
    // The base seeds the divider at random; the caller's value goes into the snapshot below.
    GameWrapper::start_game(nb::none());
    try {
        bind::wait_for_background(*this, gw::WAIT_TITLE_MENU, bind::frame_limit(module_handle),
                                  brisola::MENU_COLUMN, brisola::MENU_ROW, brisola::MENU_PATTERN, true);
        for (int press = 0; press < brisola::START_PRESSES; ++press) {
            if (press == brisola::START_PRESSES - 1) {
                GameWrapper::_set_timer_div(timer_div);
                save_snapshot();
            }
            press_start();
            tick_front(brisola::FRAMES_AFTER_RELEASE);
        }
        game_has_started = true;
    } catch (...) {
        bind::end_sequence(brisola::CONTEXT_START_GAME);
    }
}

void GameWrapperTetris::reset_game(nb::handle timer_div) {
    GameWrapper::reset_game(timer_div);
    // The last START press of the start, which the snapshot stands before.
    try {
        press_start();
        tick_front(brisola::FRAMES_AFTER_RELEASE);
    } catch (...) {
        bind::end_sequence(brisola::CONTEXT_RESET_GAME);
    }
}

void GameWrapperTetris::set_tetromino(const std::string &shape) {
    const brisola::Tetromino *piece = nullptr;
    for (const auto &t : brisola::TETROMINOES)
        if (shape == t.letter) piece = &t;
    if (!piece) bind::raise(PyExc_KeyError, brisola::MSG_INVALID_SHAPE);
    nb::object patch = front().attr("override_memory_value");
    const int32_t piece_bytes[] = {brisola::OPCODE_LD_A, piece->code, brisola::OPCODE_NOP};
    for (int32_t i = 0; i < 3; ++i) patch(brisola::PATCH_ROM_BANK, brisola::PATCH_FIRST_ADDR + i, piece_bytes[i]);
    for (int32_t i = 0; i < 2; ++i) patch(brisola::PATCH_ROM_BANK, brisola::PATCH_SECOND_ADDR + i, piece_bytes[i]);
}

std::string GameWrapperTetris::next_tetromino() {
    nb::object value = front().attr("get_memory_value")(brisola::NEXT_TETROMINO_ADDR) &
                       nb::int_(brisola::NEXT_TETROMINO_MASK);
    for (const auto &t : brisola::TETROMINOES)
        if (value.equal(nb::int_(t.code))) return t.letter;
    PyErr_SetObject(PyExc_KeyError, value.ptr());
    throw nb::python_error();
}

bool GameWrapperTetris::game_over() {
    return background_shows(brisola::PLAYFIELD_X, brisola::PLAYFIELD_Y, brisola::GAME_OVER_KEY);
}

std::string GameWrapperTetris::text_form() {
    std::string text = brisola::SUMMARY_TITLE;
    text += "Score: " + std::to_string(score) + "\n";
    text += "Level: " + std::to_string(level) + "\n";
    text += "Lines: " + std::to_string(lines) + "\n";
    text += "Fitness: " + std::to_string(fitness) + "\n";
    text += "Sprites on screen:\n" + bind::sprites_text(*this) + "\n";
    text += "Tiles on screen:\n";
    text += bind::grid_text(_game_area_np(nb::str("tiles")), brisola::SUMMARY_COLUMNS, brisola::SUMMARY_RULE);
    return text;
}

} // namespace zemno::plugins

namespace {

const char *const TETRIS_DOC =
    "Game wrapper for Tetris: score, level, lines and fitness (the score once a game was started) are read each "
    "frame; game_area() is the 10 x 18 playfield.";
const char *const SET_TETROMINO_DOC =
    "Patches the game so that it deals only one kind of piece, given by its letter:\n"
    "\"L\" L-shape, \"J\" reverse L-shape, \"I\" I-shape, \"O\" square-shape, \"Z\" zig-zag left to right, \"S\" "
    "zig-zag right to left, \"T\" T-shape.\n"
    "The patch lasts as long as the ROM stays loaded; save states do not undo it.";
const char *const NEXT_TETROMINO_DOC =
    "The letter of the piece the game drops next. Do not use it together with set_tetromino, whose patch "
    "bypasses the game's choice.";

// The tile-category tables as NumPy arrays of TILES entries.
nb::object category_table(nb::handle np, nb::handle categories, bool minimal) {
    nb::object table = np.attr("full")(br::TILES, minimal ? br::MINIMAL_TILE : 0, "dtype"_a = np.attr("uint8"));
    auto cells = nb::cast<nb::ndarray<uint8_t, nb::ndim<1>, nb::c_contig, nb::device::cpu>>(table);
    if (minimal) {
        cells(br::BLANK_TILE) = br::MINIMAL_BLANK;
        cells(br::GAME_OVER_TILE) = br::MINIMAL_GAME_OVER;
        return table;
    }
    uint8_t category = 0;
    for (nb::handle identifiers : categories) {
        for (nb::handle identifier : identifiers) cells(nb::cast<size_t>(identifier)) = category;
        ++category;
    }
    return table;
}

nb::list tiles_types() {
    nb::list types;
    auto category = [&](auto identifiers) {
        nb::list list;
        for (int32_t identifier : identifiers) list.append(identifier);
        types.append(list);
    };
    category(br::CATEGORY_BLANK);
    for (int32_t i = 0; i < br::PIECE_TILES; ++i) category(std::array{br::FIRST_PIECE_TILE + i});
    category(br::CATEGORY_BORDER);
    category(br::CATEGORY_GAME_OVER);
    return types;
}

void tetris_init(nb::handle self, nb::args args, nb::kwargs kwargs) {
    auto &w = static_cast<GameWrapperTetris &>(zb::plugin_of(self));
    w.score = w.level = w.lines = w.fitness = 0;
    zb::game_wrapper_init_section(self, args, kwargs, br::PLAYFIELD_X, br::PLAYFIELD_Y, br::PLAYFIELD_WIDTH,
                                  br::PLAYFIELD_HEIGHT);
}

} // namespace

NB_MODULE(brisola, m) {
    zb::init_module(m);
    nb::module_::import_("zemno.plugins.ostrade");
    nb::module_::import_("zemno.botsupport.mosaro");
    nb::module_::import_("zemno.core.vostra");
    module_handle = m;
    nb::module_ numpy = nb::module_::import_("numpy");

    nb::dict tetromino_table, inverse_tetromino_table;
    for (const auto &t : br::TETROMINOES) tetromino_table[t.letter] = t.code;
    for (auto [letter, code] : tetromino_table) inverse_tetromino_table[code] = letter;
    m.attr("tetromino_table") = tetromino_table;
    m.attr("inverse_tetromino_table") = inverse_tetromino_table;
    m.attr("NEXT_TETROMINO_ADDR") = br::NEXT_TETROMINO_ADDR;
    m.attr("TILES") = br::TILES;
    nb::list types = tiles_types();
    m.attr("tiles_types") = types;
    nb::object compressed = category_table(numpy, types, false);
    nb::object minimal = category_table(numpy, types, true);
    m.attr("tiles_compressed") = compressed;
    m.attr("tiles_minimal") = minimal;
    m.attr(gw::START_WAIT_FRAMES_NAME) = gw::START_WAIT_FRAMES;

    auto cls = zb::bind_plugin<GameWrapperTetris, zb::GameWrapper>(m, "GameWrapperTetris", TETRIS_DOC);
    cls.def("__init__", &tetris_init);
    cls.attr("cartridge_title") = br::CARTRIDGE_TITLE;
    cls.attr("tiles_compressed") = compressed;
    cls.attr("tiles_minimal") = minimal;
    zb::bind_game_wrapper_methods<GameWrapperTetris>(cls);
    cls.def(
        "set_tetromino",
        [](GameWrapperTetris &w, nb::handle shape) {
            if (!shape.is_none() && !PyUnicode_CheckExact(shape.ptr()))
                zb::raise(PyExc_TypeError,
                          "Argument 'shape' has incorrect type (expected str, got " + zb::obj_type_name(shape) + ")");
            // None is no letter of the table.
            w.set_tetromino(shape.is_none() ? std::string() : zb::utf8(shape));
        },
        "shape"_a.none(), SET_TETROMINO_DOC);
    cls.def("next_tetromino", &GameWrapperTetris::next_tetromino, NEXT_TETROMINO_DOC);
    cls.def("game_over", &GameWrapperTetris::game_over);
    cls.def("__repr__", &GameWrapperTetris::text_form);
    zb::def_int32_member(cls, "score", &GameWrapperTetris::score);
    zb::def_int32_member(cls, "level", &GameWrapperTetris::level);
    zb::def_int32_member(cls, "lines", &GameWrapperTetris::lines);
    zb::def_int32_member(cls, "fitness", &GameWrapperTetris::fitness);
}
