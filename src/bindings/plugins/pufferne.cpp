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

namespace {

// The module, for the START_WAIT_FRAMES a script may have changed.
nb::handle module_handle;

} // namespace

namespace zemno::plugins {

class GameWrapperKirbyDreamLand : public bind::GameWrapper {
  public:
    GameWrapperKirbyDreamLand() { wrapper_module = module_handle; }
    KirbyDreamLandLogic &logic() override { return logic_; }
    std::string text_form() { return logic_.text_form(screen_text([&] { return game_area(); })); }

    KirbyDreamLandLogic logic_{*this, front_};
};

} // namespace zemno::plugins

namespace {

using zemno::plugins::GameWrapperKirbyDreamLand;
using zemno::plugins::KirbyDreamLandLogic;

const char *const KIRBY_DOC =
    "Game wrapper for Kirby's Dream Land: score, health, lives left and fitness (score x health x lives left, "
    "once a game was started) are read each frame; game_area() is the top 16 tile rows of the screen.";

// The game's values, as script-visible 32-bit fields.
const std::pair<const char *, int32_t KirbyDreamLandLogic::*> VALUES[] = {
    {"score", &KirbyDreamLandLogic::score},
    {"health", &KirbyDreamLandLogic::health},
    {"lives_left", &KirbyDreamLandLogic::lives_left},
    {"fitness", &KirbyDreamLandLogic::fitness},
};

void kirby_init(nb::handle self, nb::args args, nb::kwargs kwargs) {
    auto &w = static_cast<GameWrapperKirbyDreamLand &>(zb::plugin_of(self));
    for (const auto &[name, field] : VALUES) w.logic_.*field = 0;
    zb::game_wrapper_init_section(self, args, kwargs, pu::AREA_X, pu::AREA_Y, pu::AREA_WIDTH, pu::AREA_HEIGHT);
}

} // namespace

NB_MODULE(pufferne, m) {
    zb::init_module(m);
    nb::module_::import_("zemno.plugins.ostrade");
    nb::module_::import_("zemno.botsupport.mosaro");
    nb::module_::import_("zemno.core.vostra");
    module_handle = m;
    m.attr(rules::START_WAIT_FRAMES_NAME) = rules::START_WAIT_FRAMES;

    using W = GameWrapperKirbyDreamLand;
    auto cls = zb::bind_plugin<W, zb::GameWrapper>(m, "GameWrapperKirbyDreamLand", KIRBY_DOC);
    cls.def("__init__", &kirby_init);
    cls.attr("cartridge_title") = pu::CARTRIDGE_TITLE;
    zb::bind_game_wrapper_methods<W>(cls);
    cls.def("game_over", [](W &w) { return w.logic_.game_over(); });
    cls.def("__repr__", &W::text_form);
    for (const auto &[name, field] : VALUES)
        zb::def_int32_field<W>(cls, name, [field = field](W &w) -> int32_t & { return w.logic_.*field; });
}
