// zemno.plugins.pufferne: GameWrapperKirbyDreamLand, the game wrapper of
// Kirby's Dream Land. The rules are the engine's KirbyDreamLandLogic.
#include "gamewrapper/gamewrapper.hpp"

#include <string>
#include <utility>

#include "plugins/pufferne.hpp"

namespace nb = nanobind;
using namespace nb::literals;
namespace zb = zemno::bind;
namespace pu = zemno::plugins::pufferne;
namespace rules = zemno::plugins::gamewrapper;

namespace zemno::plugins {

// Presents the engine's rules for Kirby's Dream Land as a Python game wrapper. The wrapper
// template holds the rules object as logic_, and the value fields, game_over() and the repr are
// answered from it. Building a wrapper first clears those values and then runs the shared wrapper
// setup with the game's own screen section.
class GameWrapperKirbyDreamLand : public bind::GameWrapperOf<KirbyDreamLandLogic> {
  public:
    // game_area() goes in as a callable, so screen_text asks for the matrix itself; the rules
    // object then turns the result into the final text.
    std::string text_form() { return logic_.text_form(screen_text([&] { return game_area(); })); }
};

} // namespace zemno::plugins

namespace {

using zemno::plugins::GameWrapperKirbyDreamLand;
using zemno::plugins::KirbyDreamLandLogic;

const char *const KIRBY_DOC =
    "Game wrapper for Kirby's Dream Land: score, health, lives left and fitness (score x health x lives left, "
    "once a game was started) are read each frame; game_area() is the top 16 tile rows of the screen.";

// The game's values, as script-visible 32-bit fields.
const zb::GameValues<KirbyDreamLandLogic> VALUES[] = {
    {"score", &KirbyDreamLandLogic::score, "The score, read from the game's memory each frame."},
    {"health", &KirbyDreamLandLogic::health, "Kirby's health, read each frame; 0 means the game is over."},
    {"lives_left", &KirbyDreamLandLogic::lives_left, "The lives left, read each frame."},
    {"fitness", &KirbyDreamLandLogic::fitness,
     "score x health x lives_left (wrapping at 32 bits), once a game was started with start_game; 0 before."},
};

// Designated initialisers must follow the order in which WrapperMethodDocs declares its members,
// so a new entry cannot be put just anywhere.
const zb::WrapperMethodDocs METHOD_DOCS{
    .game_area = "The top 16 tile rows of the screen, 20 columns, following the scroll, as a matrix of tile "
                 "identifiers, [row, column], with the sprites on screen written in; the same array until the next "
                 "frame.",
    .post_tick = "Reads score, health and lives left from the game's memory for the frame that has just run.",
    .start_game =
        "Call right after the emulator is built: seeds the timer's divider DIV with `timer_div` (None: a random "
        "byte), plays from power-on through the menus to the first playable frame and saves that state for "
        "reset_game. Errors are reported through the unraisable hook, not raised.",
    .reset_game = zb::gamewrapper::BASE_RESET_GAME_DOC,
};

void kirby_init(nb::handle self, nb::args args, nb::kwargs kwargs) {
    // The cast is not checked at run time, so this function may be bound only as the __init__ of
    // this class.
    auto &w = static_cast<GameWrapperKirbyDreamLand &>(zb::plugin_of(self));
    // Clearing comes before the arguments are looked at, so a second __init__ on a used wrapper
    // drops the old values even when the setup then raises.
    zb::clear_values(w.logic_, VALUES);
    zb::game_wrapper_init_section(self, args, kwargs, pu::AREA_X, pu::AREA_Y, pu::AREA_WIDTH, pu::AREA_HEIGHT);
}

} // namespace

NB_MODULE(pufferne, m) {
    zb::init_module(m);
    m.doc() = "GameWrapperKirbyDreamLand, the game wrapper of Kirby's Dream Land.";
    // The base class must be registered with nanobind before bind_plugin below can derive from it.
    nb::module_::import_("zemno.plugins.ostrade");
    nb::module_::import_("zemno.botsupport.mosaro");
    nb::module_::import_("zemno.core.vostra");
    using W = GameWrapperKirbyDreamLand;
    W::module = m;
    m.attr(rules::START_WAIT_FRAMES_NAME) = rules::START_WAIT_FRAMES;
    auto cls = zb::bind_plugin<W, zb::GameWrapper>(m, "GameWrapperKirbyDreamLand", KIRBY_DOC);
    cls.def("__init__", &kirby_init, nb::sig("def __init__(self, zemno: object, vostra: object, zemno_argv: dict | None) -> None"),
            "The wrapper of a front's Kirby's Dream Land cartridge.");
    cls.attr("cartridge_title") = pu::CARTRIDGE_TITLE;
    zb::bind_game_wrapper_methods<W>(cls, METHOD_DOCS);
    // Defined on this class, so Python finds it before the base's game_over, which raises
    // NotImplementedError.
    cls.def("game_over", [](W &w) { return w.logic_.game_over(); }, "True when the health read in the last frame is 0.");
    cls.def("__repr__", &W::text_form);
    // The same table drives clearing in kirby_init, so a field added to VALUES is both visible to
    // scripts and reset.
    zb::def_values<W>(cls, VALUES);
}
