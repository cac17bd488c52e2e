// zemno.plugins.pufferne: GameWrapperKirbyDreamLand, the game wrapper of
// Kirby's Dream Land.
#include "botsupport.hpp"
#include "common.hpp"
#include "gamewrapper.hpp"

#include <array>
#include <string>

namespace nb = nanobind;
using namespace nb::literals;
namespace zb = zemno::bind;
namespace gw = zemno::bind::gamewrapper;

namespace zemno::plugins {

namespace pufferne {

// Game RAM: the score as four bytes, lowest place first (each byte whole, not
// a digit), the health, and the lives counted one higher than those left.
inline constexpr uint16_t SCORE_ADDR = 0xD070;
inline constexpr int SCORE_BYTES = 4;
inline constexpr uint16_t HEALTH_ADDR = 0xD086;
inline constexpr uint16_t LIVES_ADDR = 0xD089;

// The game area: the top 16 of the 18 tile rows the screen shows.
inline constexpr int32_t AREA_X = 0;
inline constexpr int32_t AREA_Y = 0;
inline constexpr int32_t AREA_WIDTH = 20;
inline constexpr int32_t AREA_HEIGHT = 16;

// The title menu: row 16 from column 0 reads these once it shows.
inline constexpr int32_t MENU_COLUMN = 0;
inline constexpr int32_t MENU_ROW = 16;
inline constexpr std::array<int32_t, 3> MENU_PATTERN{231, 224, 235};
inline constexpr int FRAMES_AFTER_MENU = 25;
inline constexpr int START_PRESSES = 2;
inline constexpr int FRAMES_AFTER_RELEASE = 60;

inline constexpr const char *CONTEXT_POST_TICK = "zemno.plugins.pufferne.GameWrapperKirbyDreamLand.post_tick";
inline constexpr const char *CONTEXT_START_GAME = "zemno.plugins.pufferne.GameWrapperKirbyDreamLand.start_game";

inline constexpr const char *CARTRIDGE_TITLE = "KIRBY DREAM LA";
inline constexpr const char *SUMMARY_TITLE = "Kirby Dream Land:\n";
inline constexpr int SUMMARY_RULE = 84;

} // namespace pufferne

class GameWrapperKirbyDreamLand : public bind::GameWrapper {
  public:
    int32_t score = 0;
    int32_t health = 0;
    int32_t lives_left = 0;
    int32_t fitness = 0;

    void wrapper_post_tick() override;
    void start_game(nb::handle timer_div) override;

    bool game_over() const { return health == 0; }
    std::string text_form();
};

} // namespace zemno::plugins

namespace {

namespace pu = zemno::plugins::pufferne;
using zemno::plugins::GameWrapperKirbyDreamLand;

// The module, for the START_WAIT_FRAMES a script may have changed.
nb::handle module_handle;

} // namespace

namespace zemno::plugins {

void GameWrapperKirbyDreamLand::wrapper_post_tick() {
    try {
        invalidate_caches();
        core::Motherboard &mb = machine();
        score = 0;
        for (int i = 0, place = 1; i < pufferne::SCORE_BYTES; ++i, place *= 10)
            score += mb.getitem(uint16_t(pufferne::SCORE_ADDR + i)) * place;
        health = mb.getitem(pufferne::HEALTH_ADDR);
        lives_left = mb.getitem(pufferne::LIVES_ADDR) - 1;
        // The product wraps at 32 bits; unsigned arithmetic makes the wrap defined.
        if (game_has_started) fitness = int32_t(uint32_t(score) * uint32_t(health) * uint32_t(lives_left));
    } catch (...) {
        host::report_current_exception(pufferne::CONTEXT_POST_TICK);
    }
}

void GameWrapperKirbyDreamLand::start_game(nb::handle timer_div) {
    GameWrapper::start_game(timer_div);
    try {
        bind::wait_for_background(*this, gw::WAIT_TITLE_MENU, bind::frame_limit(module_handle),
                                  pufferne::MENU_COLUMN, pufferne::MENU_ROW, pufferne::MENU_PATTERN, true);
        tick_front(pufferne::FRAMES_AFTER_MENU);
        for (int press = 0; press < pufferne::START_PRESSES; ++press) {
            press_start();
            tick_front(pufferne::FRAMES_AFTER_RELEASE);
        }
        // The snapshot first: a failed save leaves the game not started, so
        // no reset loads a missing or stale state.
        save_snapshot();
        game_has_started = true;
    } catch (...) {
        bind::end_sequence(pufferne::CONTEXT_START_GAME);
    }
}

std::string GameWrapperKirbyDreamLand::text_form() {
    std::string text = pufferne::SUMMARY_TITLE;
    text += "Score: " + std::to_string(score) + "\n";
    text += "Health: " + std::to_string(health) + "\n";
    text += "Lives left: " + std::to_string(lives_left) + "\n";
    text += "Fitness: " + std::to_string(fitness) + "\n";
    text += "Sprites on screen:\n" + bind::sprites_text(*this) + "\n";
    text += "Tiles on screen:\n";
    text += bind::grid_text(game_area(), pufferne::AREA_WIDTH, pufferne::SUMMARY_RULE);
    return text;
}

} // namespace zemno::plugins

namespace {

const char *const KIRBY_DOC =
    "Game wrapper for Kirby's Dream Land: score, health, lives left and fitness (score x health x lives left, "
    "once a game was started) are read each frame; game_area() is the top 16 tile rows of the screen.";

void kirby_init(nb::handle self, nb::args args, nb::kwargs kwargs) {
    auto &w = static_cast<GameWrapperKirbyDreamLand &>(zb::plugin_of(self));
    w.score = w.health = w.lives_left = w.fitness = 0;
    zb::game_wrapper_init_section(self, args, kwargs, pu::AREA_X, pu::AREA_Y, pu::AREA_WIDTH,
                                  pu::AREA_HEIGHT);
}

} // namespace

NB_MODULE(pufferne, m) {
    zb::init_module(m);
    nb::module_::import_("zemno.plugins.ostrade");
    nb::module_::import_("zemno.botsupport.mosaro");
    nb::module_::import_("zemno.core.vostra");
    module_handle = m;
    m.attr(gw::START_WAIT_FRAMES_NAME) = gw::START_WAIT_FRAMES;

    auto cls =
        zb::bind_plugin<GameWrapperKirbyDreamLand, zb::GameWrapper>(m, "GameWrapperKirbyDreamLand", KIRBY_DOC);
    cls.def("__init__", &kirby_init);
    cls.attr("cartridge_title") = pu::CARTRIDGE_TITLE;
    zb::bind_game_wrapper_methods<GameWrapperKirbyDreamLand>(cls);
    cls.def("game_over", &GameWrapperKirbyDreamLand::game_over);
    cls.def("__repr__", &GameWrapperKirbyDreamLand::text_form);
    zb::def_int32_member(cls, "score", &GameWrapperKirbyDreamLand::score);
    zb::def_int32_member(cls, "health", &GameWrapperKirbyDreamLand::health);
    zb::def_int32_member(cls, "lives_left", &GameWrapperKirbyDreamLand::lives_left);
    zb::def_int32_member(cls, "fitness", &GameWrapperKirbyDreamLand::fitness);
}
