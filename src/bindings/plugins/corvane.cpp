// zemno.plugins.corvane: GameWrapperSuperMarioLand, the game wrapper for Super
// Mario Land, with the game's addresses, tile lists and tile tables as module
// names. The per-frame update reads the machine in C++.
#include "botsupport.hpp"
#include "gamewrapper/gamewrapper.hpp"

#include <nanobind/ndarray.h>

#include <string>
#include <vector>

#include "core/vostra.hpp"
#include "plugins/corvane.hpp"

namespace nb = nanobind;
using namespace nb::literals;
namespace zb = zemno::bind;
namespace sml = zemno::plugins::corvane;

namespace {

constexpr const char *CLASS_DOC =
    "The game wrapper for Super Mario Land: easy access to score, coins, lives left, time left, world and a "
    "fitness score for AIs.\n\nOnly world 1-1 is officially supported. Printing an instance shows an overview of "
    "everything it provides.";
constexpr const char *POST_TICK_DOC = "Reads the game's values for the frame that has just run.";
constexpr const char *GAME_OVER_DOC = "True when the game shows its game over.";
constexpr const char *GAME_AREA_DOC =
    "Almost the entire screen except the top part showing the score, lives left and so on, as a simplified "
    "matrix of 16 rows of 20 tile identifiers with the sprites on screen written in. Mario is the identifiers 0, "
    "1, 16 and 17, here standing on the ground tiles 352 and 353:\n\n"
    "    300 300 300 300 300 300\n"
    "    300 300   0   1 300 300\n"
    "    300 300  16  17 300 300\n"
    "    352 353 352 353 352 353";
constexpr const char *START_GAME_DOC =
    "Call right after the emulator is built: starts world 1-1 and gives control back on the first frame on which "
    "the game can be played, and saves the machine's state so that reset_game can return to that point at "
    "once.\n\nThe game has four worlds of three levels each; world_level=(world, level) starts from the given "
    "one. unlock_level_select unlocks the level selector, for use with a person at the controls: start_game then "
    "returns before the game is entered.\n\nEach wait for a screen of the menus gives up after "
    "START_WAIT_FRAMES frames, reports it and leaves the game not started.";
constexpr const char *RESET_GAME_DOC =
    "Puts Mario back at the beginning of world 1-1, in the state start_game saved. Later points of the game are "
    "reached with the front's save_state and load_state.";
constexpr const char *SET_WORLD_LEVEL_DOC =
    "Patches the handler for START in the menu so that it always continues from the given world and level.";
constexpr const char *SET_LIVES_LEFT_DOC =
    "Sets the lives left to any number from 0 to 99. Call it only after the game has started.";

} // namespace

namespace zemno::plugins {

// Splits the work in two: logic_ reads and patches the machine, while this class turns script
// objects into plain numbers and back. The one script object it owns itself is world_, built on
// demand from logic_.world_level, with logic_.world_level_read telling whether a newer byte is
// waiting.
class GameWrapperSuperMarioLand : public bind::GameWrapperOf<SuperMarioLandLogic> {
  public:
    // The base's entry: the further options at their defaults.
    void start_game(nb::handle timer_div) override { start_game(timer_div, nb::none(), false); }
    void start_game(nb::handle timer_div, nb::handle world_level, bool unlock_level_select);

    void set_world_level(nb::handle world, nb::handle level);
    void set_lives_left(nb::handle amount);
    std::string text_form();

    // (world, level), made from the game's byte when it is first read after a frame.
    nb::object world() {
        if (logic_.world_level_read) {
            world_ = bind::ref(nb::make_tuple(sml::world_of(logic_.world_level), sml::level_of(logic_.world_level)));
            // Lowering the flag makes further reads return the same tuple object until a new byte
            // is flagged.
            logic_.world_level_read = false;
        }
        return bind::py_object(world_);
    }
    void set_world(nb::handle value) {
        world_ = bind::ref(value);
        // Without this, a byte still waiting from the last frame would replace the assigned value
        // on the next call of world().
        logic_.world_level_read = false;
    }

    int visit_refs(RefVisitor visit, void *context) override {
        // A non-zero result ends the walk at once and is handed back; otherwise the base goes on
        // with its own references.
        if (int rc = visit(world_, context)) return rc;
        return GameWrapper::visit_refs(visit, context);
    }
    void clear_refs() noexcept override {
        GameWrapper::clear_refs();
        // Once the references are cleared, a waiting byte must not make world() build a new tuple.
        logic_.world_level_read = false;
    }

  private:
    host::Ref world_;
};

// The order matters: the base logic starts first, then the optional world and level are patched
// into the START handler, and only then are the menus walked, since that walk is what uses the
// patched handler.
void GameWrapperSuperMarioLand::start_game(nb::handle timer_div, nb::handle world_level, bool unlock_level_select) {
    logic_.GameWrapperLogic::start_game(bind::ref(timer_div));
    try {
        if (!world_level.is_none()) {
            // Accepts any iterable, not only a tuple. A null result means that Python has already
            // set an error, which the next line throws on as a C++ exception.
            nb::object items = nb::steal(PySequence_Tuple(world_level.ptr()));
            if (!items.is_valid()) throw nb::python_error();
            // Looked up on the script object, so a subclass's own set_world_level is the one
            // called. The items are unpacked into arguments, so a world_level with one or three
            // items fails here as a TypeError.
            self().attr("set_world_level")(*items);
        }
    } catch (...) {
        // Runs inside the handler, while the exception is still the current one. Returning here
        // skips the menus, so a bad world_level does not start the game at some other level.
        return gamewrapper::end_sequence(sml::CONTEXT_START_GAME);
    }
    logic_.start_from_menus(unlock_level_select);
}

// Packs both numbers into one byte, world in the high nibble and level in the low one: world 2,
// level 3 gives 0x20 | 0x03 = 0x23. The level is cut to four bits, so 16 becomes 0, but the world
// is not: 16 would give 0x100, which is too large for a byte.
void GameWrapperSuperMarioLand::set_world_level(nb::handle world, nb::handle level) {
    // The byte is made and checked before the first write, so a refused world leaves the ROM as it was.
    nb::object byte = (nb::borrow(world) << nb::int_(4)) | (nb::borrow(level) & nb::int_(0x0F));
    logic_.set_world_level(bind::to_u8(byte));
}

void GameWrapperSuperMarioLand::set_lives_left(nb::handle amount) {
    // Only precedes the work: nothing is returned to test, and the range check and the write
    // follow.
    logic_.warn_lives_before_start();
    // Compares as Python objects, before any conversion, so a huge integer is reported as out of
    // bounds instead of overflowing a C++ integer. A failed comparison, such as text against a
    // number, yields -1 and is raised to the caller.
    auto compare = [](nb::handle a, nb::handle b) {
        const int r = PyObject_RichCompareBool(a.ptr(), b.ptr(), Py_LE);
        if (r < 0) throw nb::python_error();
        return r == 1;
    };
    // Both ends are allowed. An amount outside them is logged and dropped without an exception,
    // and the lives stay as they were.
    if (!(compare(nb::int_(0), amount) && compare(amount, nb::int_(sml::LIVES_MAX)))) {
        sml::logger.error("%s%s", zb::str_text(amount).c_str(), sml::LOG_LIVES_OUT_OF_BOUNDS);
        return;
    }
    // The bounds check above has already passed, so the value fits 32 bits.
    logic_.set_lives_left(bind::to_int<int32_t>(amount));
}

std::string GameWrapperSuperMarioLand::text_form() {
    // Goes through world() so that a byte still waiting from the last frame is turned into the
    // tuple first.
    nb::object place = world();
    // The world can be None after a script assigns None or deletes the property. The message is
    // the one Python gives for looping over None.
    if (place.is_none()) bind::raise(PyExc_TypeError, "'NoneType' object is not iterable");
    std::string shown_world;
    bool first = true;
    // Joins the items with a dash, so (1, 2) becomes "1-2". A tuple of another length is joined
    // the same way, and an empty one gives empty text.
    for (nb::handle item : place) {
        if (!first) shown_world += "-";
        shown_world += zb::str_text(item);
        first = false;
    }
    return logic_.text_form(shown_world, screen_text([&] { return game_area(); }));
}

} // namespace zemno::plugins

using zemno::plugins::GameWrapperSuperMarioLand;
using zemno::plugins::SuperMarioLandLogic;

namespace {

// The game's values, as script-visible 32-bit fields.
const zb::GameValues<SuperMarioLandLogic> VALUES[] = {
    {"coins", &SuperMarioLandLogic::coins, "The coins the game shows, read each frame."},
    {"lives_left", &SuperMarioLandLogic::lives_left, "The lives left, read from the game's memory each frame."},
    {"score", &SuperMarioLandLogic::score, "The score the game shows, read each frame."},
    {"time_left", &SuperMarioLandLogic::time_left, "The time left that the game shows, read each frame."},
    {"level_progress", &SuperMarioLandLogic::level_progress,
     "Mario's place in the level in pixels (16 x the block scrolled to, the fine scroll and his x on the "
     "screen), read each frame."},
    {"_level_progress_max", &SuperMarioLandLogic::_level_progress_max},
    {"fitness", &SuperMarioLandLogic::fitness,
     "10000 x lives_left + score + 10 x time_left + 10 x the furthest level_progress (wrapping at 32 bits), once a "
     "game was started with start_game; 0 before."},
};

void init(nb::handle self, nb::args args, nb::kwargs kwargs) {
    auto &w = static_cast<GameWrapperSuperMarioLand &>(zb::plugin_of(self));
    // Gives the world a value before any frame has run, so printing a new instance does not meet
    // None.
    w.set_world(nb::make_tuple(0, 0));
    zb::clear_values(w.logic_, VALUES);
    zb::game_wrapper_init_section(self, args, kwargs, sml::AREA_X, sml::AREA_Y, sml::AREA_WIDTH,
                                  sml::AREA_HEIGHT);
}

// A list of the identifiers of one tile list.
nb::list tile_list(const sml::TileList &list) {
    nb::list out;
    for (int16_t tile : list.tiles) out.append(tile);
    return out;
}

// A new array of TILES uint8 holding `table`.
nb::object tile_table(nb::handle np, const sml::TileTable &table) {
    nb::object array = np.attr("zeros")(sml::TILES, "dtype"_a = np.attr("uint8"));
    // A view on the array's own memory: writing to cells fills the array that is returned. The
    // table must not be longer than TILES; cells beyond a shorter one keep the zero from np.zeros.
    auto cells = nb::cast<nb::ndarray<uint8_t, nb::shape<sml::TILES>, nb::c_contig>>(array);
    for (size_t i = 0; i < table.size(); ++i) cells(i) = table[i];
    return array;
}

} // namespace

NB_MODULE(corvane, m) {
    zb::init_module(m);
    m.doc() = "GameWrapperSuperMarioLand, the game wrapper of Super Mario Land, with the game's addresses, tile "
              "lists and tile tables.";
    // Kept for np_in_mario_tiles, which looks up base_scripts on the module at each call.
    GameWrapperSuperMarioLand::module = m;
    nb::dict pdoc;
    // False tells pdoc to leave the entry out of the generated documentation.
    pdoc["GameWrapperSuperMarioLand.cartridge_title"] = false;
    pdoc["GameWrapperSuperMarioLand.post_tick"] = false;
    m.attr("__pdoc__") = pdoc;
    m.attr("logging") = nb::module_::import_("logging");
    nb::module_ np = nb::module_::import_("numpy");
    m.attr("np") = np;
    m.attr("WindowEvent") = nb::module_::import_("zemno.utils").attr("WindowEvent");
    // These imports stay ahead of bind_plugin, because nanobind must already know a base type when
    // a class derived from it is bound.
    nb::module_::import_("zemno.plugins.ostrade");
    nb::module_::import_("zemno.botsupport.mosaro");
    nb::module_::import_("zemno.core.vostra");
    m.attr("logger") = m.attr("logging").attr("getLogger")(sml::logger.name());

    // The tile lists, then the tables grouped from them.
    std::vector<nb::list> lists;
    for (const sml::TileList &list : sml::TILE_LISTS) {
        // Stored in the order of TILE_LISTS, so the grouping loop below can use one index for
        // both.
        lists.push_back(tile_list(list));
        // The temporary string supplies a terminated name and lives until the assignment is done.
        m.attr(std::string(list.name).c_str()) = lists.back();
    }
    m.attr("TILES") = sml::TILES;
    nb::list minimal_list, compressed_list;
    // Every group gets its list up front, so a group without tiles still keeps its position.
    for (int i = 0; i < sml::MINIMAL_GROUPS; ++i) minimal_list.append(nb::list());
    for (size_t i = 0; i < lists.size(); ++i) {
        const sml::TileList &list = sml::TILE_LISTS[i];
        // The group number counts from 1, and 0 means no group: a list marked 1 goes into
        // minimal_list[0].
        if (list.minimal) {
            nb::list group = nb::borrow<nb::list>(minimal_list[list.minimal - 1]);
            for (nb::handle tile : lists[i]) group.append(tile);
        }
        // Appends the list itself, not its tiles as above. The module name and compressed_list
        // therefore share one object, and a change made in place shows in both.
        if (list.compressed) compressed_list.append(lists[i]);
    }
    // Both arrays come from the C++ tables, so editing the script lists later does not change
    // them.
    nb::object tiles_minimal = tile_table(np, sml::TILES_MINIMAL);
    nb::object tiles_compressed = tile_table(np, sml::TILES_COMPRESSED);
    m.attr("minimal_list") = minimal_list;
    m.attr("tiles_minimal") = tiles_minimal;
    m.attr("compressed_list") = compressed_list;
    m.attr("tiles_compressed") = tiles_compressed;
    // np.vectorize calls the function per element and finds the result type from the first one, so
    // an empty array raises an error.
    m.attr("np_in_mario_tiles") = np.attr("vectorize")(nb::cpp_function(
        [](nb::handle value) {
            // base_scripts as the module holds it now.
            const int found = PySequence_Contains(GameWrapperSuperMarioLand::module.attr("base_scripts").ptr(), value.ptr());
            if (found < 0) throw nb::python_error();
            return found == 1;
        },
        "value"_a.none()));

    m.attr("ADDR_LIVES_LEFT") = sml::ADDR_LIVES_LEFT;
    m.attr("ADDR_LIVES_LEFT_DISPLAY") = sml::ADDR_LIVES_LEFT_DISPLAY;
    m.attr("ADDR_WORLD_LEVEL") = sml::ADDR_WORLD_LEVEL;
    m.attr("ADDR_WIN_COUNT") = sml::ADDR_WIN_COUNT;
    m.attr(zemno::plugins::gamewrapper::START_WAIT_FRAMES_NAME) = zemno::plugins::gamewrapper::START_WAIT_FRAMES;
    m.def(
        "_bcm_to_dec",
        [](nb::handle value) {
            // For 0x47 this gives 4 * 10 + 7 = 47. Nothing is checked: 0x0A gives 10, and bits
            // above the low byte count into the tens.
            return (nb::borrow(value) >> nb::int_(4)) * nb::int_(10) + (nb::borrow(value) & nb::int_(0x0F));
        },
        "value"_a.none(), "Two decimal digits in the two nibbles of `value`.");

    using W = GameWrapperSuperMarioLand;
    auto cls = zb::bind_plugin<W, zb::GameWrapper>(m, "GameWrapperSuperMarioLand", CLASS_DOC);
    cls.def("__init__", &init, nb::sig("def __init__(self, zemno: object, vostra: object, zemno_argv: dict | None) -> None"),
            "The wrapper of a front's Super Mario Land cartridge; its game area is the screen below the status "
            "bar, following the scroll.");
    // The qualified call skips virtual dispatch, so this class's version runs even where a derived
    // type overrides it; the bindings below do the same.
    cls.def("post_tick", [](W &w) { w.W::wrapper_post_tick(); }, POST_TICK_DOC);
    cls.def("game_area", [](W &w) { return w.W::game_area(); }, GAME_AREA_DOC);
    cls.def(
        "start_game",
        [](W &w, nb::handle timer_div, nb::handle world_level, nb::handle unlock_level_select) {
            // Converted before the sequence begins, so an object whose truth test fails raises
            // before the game is touched.
            const bool unlock = zb::to_bool(unlock_level_select);
            zb::run_whole([&] { w.W::start_game(timer_div, world_level, unlock); });
        },
        "timer_div"_a.none() = nb::none(), "world_level"_a.none() = nb::none(),
        "unlock_level_select"_a.none() = false, START_GAME_DOC);
    cls.def(
        "reset_game",
        [](W &w, nb::handle timer_div) { zb::run_whole([&] { w.W::reset_game(timer_div); }); },
        "timer_div"_a.none() = nb::none(), RESET_GAME_DOC);
    // Called directly, this raises its errors to the script, whereas start_game catches those from
    // the same call.
    cls.def("set_world_level", &W::set_world_level, "world"_a.none(), "level"_a.none(), SET_WORLD_LEVEL_DOC);
    // `amount` by position only.
    cls.def("set_lives_left", [](W &w, nb::handle amount) { w.set_lives_left(amount); },
            nb::sig("def set_lives_left(self, amount: int, /) -> None"), SET_LIVES_LEFT_DOC);
    cls.def("game_over", [](W &w) { return w.logic_.game_over(); }, GAME_OVER_DOC);
    cls.def("__repr__", &W::text_form);
    cls.def("__str__", &W::text_form);

    // Python's own property also takes a deleter: del wrapper.world stores None, and printing then
    // raises until a new byte or value arrives.
    nb::object property = nb::module_::import_("builtins").attr("property");
    cls.attr("world") = property(
        nb::cpp_function([](W &w) { return w.world(); }, nb::is_method()),
        nb::cpp_function(
            [](W &w, nb::handle value) {
                zb::check_exact_or_none(value, &PyTuple_Type, "tuple");
                w.set_world(value);
            },
            nb::is_method(), "value"_a.none()),
        nb::cpp_function([](W &w) { w.set_world(nb::none()); }, nb::is_method()),
        "(world, level) as the game's memory held it in the last frame; takes a tuple or None.");
    zb::def_values<W>(cls, VALUES);

    cls.attr("cartridge_title") = sml::CARTRIDGE_TITLE;
    // The class and the module hold the same array objects, so a change made in place through one
    // is seen through the other.
    cls.attr("tiles_compressed") = tiles_compressed;
    cls.attr("tiles_minimal") = tiles_minimal;
}
