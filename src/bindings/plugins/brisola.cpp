// zemno.plugins.brisola: GameWrapperTetris, the game wrapper of Tetris, with
// the piece tables, the tile-category tables and the address of the next piece.
// The rules are the engine's TetrisLogic.
#include "botsupport.hpp"
#include "gamewrapper/gamewrapper.hpp"

#include <nanobind/ndarray.h>

#include <array>
#include <string>

#include "plugins/brisola.hpp"

namespace nb = nanobind;
using namespace nb::literals;
namespace zb = zemno::bind;
namespace br = zemno::plugins::brisola;
namespace rules = zemno::plugins::gamewrapper;

namespace zemno::plugins {

// Joins the shared wrapper code of GameWrapperOf to the Tetris rules, which it reaches through
// `logic_`. Only the reading of the playfield and the text form are specific to this class.
class GameWrapperTetris : public bind::GameWrapperOf<TetrisLogic> {
  public:
    // The playfield sits at fixed map cells: no scroll, whatever the wrap-around says.
    nb::object _game_area_tiles() override { return cached_section_tiles(false); }
    // The tile matrix is passed as a callback, so screen_text decides when the playfield is read;
    // the logic then gets the finished text and needs no access to Python objects.
    std::string text_form() {
        return logic_.text_form(screen_text([&] { return _game_area_np(nb::str("tiles")); }));
    }
};

} // namespace zemno::plugins

using zemno::plugins::GameWrapperTetris;
using zemno::plugins::TetrisLogic;

namespace {

// The game's values, as script-visible 32-bit fields.
const zb::GameValues<TetrisLogic> VALUES[] = {
    {"score", &TetrisLogic::score, "The score the game shows, read each frame."},
    {"level", &TetrisLogic::level, "The level the game shows, read each frame."},
    {"lines", &TetrisLogic::lines, "The number of lines cleared that the game shows, read each frame."},
    {"fitness", &TetrisLogic::fitness, "The score, once a game was started with start_game; 0 before."},
};

// Designated initialisers must follow the order in which WrapperMethodDocs declares its fields, so
// a new text has to go in at the matching place.
const zb::WrapperMethodDocs METHOD_DOCS{
    .game_area = "The 10 x 18 playfield (tile map columns 2 to 11, rows 0 to 17) as a matrix of tile identifiers, "
                 "[row, column], with the sprites on screen written in; the same array until the next frame.",
    .post_tick = "Reads score, level and lines from the screen for the frame that has just run.",
    .start_game =
        "Call right after the emulator is built: plays from power-on through the title menus to the first "
        "playable frame, saving the state just before the last START press so that reset_game can return to it "
        "at once. `timer_div` seeds the timer's divider DIV in that state (None: a random byte). Errors are "
        "reported through the unraisable hook, not raised.",
    .reset_game =
        "Returns to the state start_game saved, seeds DIV with `timer_div` (None: a random byte) and presses "
        "START as the start did, so the game deals from that divider. Without a started game it logs an error "
        "and loads nothing, but still seeds DIV and presses START.",
};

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
    // The fill value decides what an identifier that is listed nowhere becomes: MINIMAL_TILE in
    // the minimal table, and 0 in the other one, which is also the number of the blank category.
    nb::object table = np.attr("full")(br::TILES, minimal ? br::MINIMAL_TILE : 0, "dtype"_a = np.attr("uint8"));
    // `cells` is a view of the memory of `table`, so the writes below land in the array that is
    // returned. That depends on the dtype given above: with another one the cast could work on a
    // converted copy, and the writes would be lost.
    auto cells = nb::cast<nb::ndarray<uint8_t, nb::ndim<1>, nb::c_contig, nb::device::cpu>>(table);
    // The minimal table tells apart only blank, game over and everything else, so it does not look
    // at `categories`.
    if (minimal) {
        cells(br::BLANK_TILE) = br::MINIMAL_BLANK;
        cells(br::GAME_OVER_TILE) = br::MINIMAL_GAME_OVER;
        return table;
    }
    // A category's number is its position in the list, so the tiles of the first list get 0, those
    // of the second 1, and so on. Should an identifier appear in two lists, the later one wins.
    uint8_t category = 0;
    for (nb::handle identifiers : categories) {
        // The identifier indexes the array directly, so it has to be below TILES.
        for (nb::handle identifier : identifiers) cells(nb::cast<size_t>(identifier)) = category;
        ++category;
    }
    return table;
}

// The order of the calls below is part of the result, because category_table numbers the lists by
// position: blank is 0, the piece tiles are 1 to PIECE_TILES, the border is PIECE_TILES + 1 and
// the game-over tiles are PIECE_TILES + 2. Inserting a category in the middle renumbers all that
// follow.
nb::list tiles_types() {
    nb::list types;
    // The parameter is generic so that arrays of different lengths can be passed; each call
    // appends a fresh list.
    auto category = [&](auto identifiers) {
        nb::list list;
        for (int32_t identifier : identifiers) list.append(identifier);
        types.append(list);
    };
    category(std::array{br::BLANK_TILE});
    // Each piece tile gets a category of its own: i = 0 adds a list holding just FIRST_PIECE_TILE,
    // i = 1 one holding FIRST_PIECE_TILE + 1.
    for (int32_t i = 0; i < br::PIECE_TILES; ++i) category(std::array{br::FIRST_PIECE_TILE + i});
    category(br::CATEGORY_BORDER);
    category(br::GAME_OVER_TILES);
    return types;
}

// Takes the Python object itself, since the shared initialiser needs it along with the untouched
// arguments, which it reads on its own.
void tetris_init(nb::handle self, nb::args args, nb::kwargs kwargs) {
    // There is no placement new here: the C++ object must already exist when __init__ runs. The
    // static_cast makes no run-time check, so this function may be bound only as the __init__ of
    // GameWrapperTetris.
    auto &w = static_cast<GameWrapperTetris &>(zb::plugin_of(self));
    // Clears the fields listed in VALUES, so that running __init__ again does not leave numbers
    // from an earlier game.
    zb::clear_values(w.logic_, VALUES);
    // The rectangle is given in tiles, not pixels: it is the 10 x 18 area that starts at column 2,
    // row 0 of the tile map.
    zb::game_wrapper_init_section(self, args, kwargs, br::PLAYFIELD_X, br::PLAYFIELD_Y, br::PLAYFIELD_WIDTH,
                                  br::PLAYFIELD_HEIGHT);
}

} // namespace

NB_MODULE(brisola, m) {
    zb::init_module(m);
    m.doc() = "GameWrapperTetris, the game wrapper of Tetris, with its piece tables, tile-category tables and "
              "the address of the next piece.";
    nb::module_::import_("zemno.plugins.ostrade");
    nb::module_::import_("zemno.botsupport.mosaro");
    nb::module_::import_("zemno.core.vostra");
    // This refers to the module object itself and not to a snapshot, so the attributes added below
    // can be seen through it as well.
    GameWrapperTetris::module = m;
    // NumPy is needed at import already, because the two category tables are built with it below;
    // without NumPy this module does not load.
    nb::module_ numpy = nb::module_::import_("numpy");

    nb::dict tetromino_table, inverse_tetromino_table;
    for (const auto &t : br::TETROMINOES) tetromino_table[nb::str(t.letter.data(), t.letter.size())] = t.code;
    // Built from the finished first table, so the two cannot disagree. The codes have to be
    // unique: with a repeated code the later letter would replace the earlier one.
    for (auto [letter, code] : tetromino_table) inverse_tetromino_table[code] = letter;
    m.attr("tetromino_table") = tetromino_table;
    m.attr("inverse_tetromino_table") = inverse_tetromino_table;
    m.attr("NEXT_TETROMINO_ADDR") = br::NEXT_TETROMINO_ADDR;
    m.attr("TILES") = br::TILES;
    // The lists are built once and used for both the published attribute and the compressed table,
    // so the category numbers match the positions scripts see in tiles_types.
    nb::list types = tiles_types();
    m.attr("tiles_types") = types;
    nb::object compressed = category_table(numpy, types, false);
    nb::object minimal = category_table(numpy, types, true);
    // The same two arrays are set again on the class below. They are shared, not copied, so a
    // script that writes into one changes it in both places.
    m.attr("tiles_compressed") = compressed;
    m.attr("tiles_minimal") = minimal;
    m.attr(rules::START_WAIT_FRAMES_NAME) = rules::START_WAIT_FRAMES;

    auto cls = zb::bind_plugin<GameWrapperTetris, zb::GameWrapper>(m, "GameWrapperTetris", TETRIS_DOC);
    // nb::sig replaces only the signature shown to readers. The function really takes *args and
    // **kwargs, so nanobind does not enforce the parameter names or types written here.
    cls.def("__init__", &tetris_init, nb::sig("def __init__(self, zemno: object, vostra: object, zemno_argv: dict | None) -> None"),
            "The wrapper of a front's Tetris cartridge; its game area is the playfield.");
    cls.attr("cartridge_title") = br::CARTRIDGE_TITLE;
    cls.attr("tiles_compressed") = compressed;
    cls.attr("tiles_minimal") = minimal;
    // The shared methods come from one template, with the Tetris texts passed in; the definitions
    // that follow add what only this game has.
    zb::bind_game_wrapper_methods<GameWrapperTetris>(cls, METHOD_DOCS);
    cls.def(
        "set_tetromino",
        [](GameWrapperTetris &w, nb::handle shape) {
            // The check is exact, so a subclass of str is refused like any other type, while None
            // is let through. The conversion below can then rely on having a real str.
            if (!shape.is_none() && !PyUnicode_CheckExact(shape.ptr()))
                zb::raise(PyExc_TypeError,
                          "Argument 'shape' has incorrect type (expected str, got " + zb::obj_type_name(shape) + ")");
            // None is no letter of the table.
            w.logic_.set_tetromino(shape.is_none() ? std::string() : zb::utf8(shape));
        },
        "shape"_a.none(), SET_TETROMINO_DOC);
    // The result is copied into a std::string before it is handed to Python, so the returned
    // letter does not depend on memory held by the logic.
    cls.def(
        "next_tetromino", [](GameWrapperTetris &w) { return std::string(w.logic_.next_tetromino()); },
        NEXT_TETROMINO_DOC);
    // The answer is worked out from the playfield at the moment of the call and is not one of the
    // stored VALUES, so it does not wait for post_tick.
    cls.def("game_over", [](GameWrapperTetris &w) { return w.logic_.game_over(); },
            "True when the playfield's top-left cell shows the tile that fills the playfield when a game is lost.");
    cls.def("__repr__", &GameWrapperTetris::text_form);
    // Uses the same table that tetris_init clears, so an entry added to VALUES gets both its
    // script-visible field and its reset.
    zb::def_values<GameWrapperTetris>(cls, VALUES);
}
