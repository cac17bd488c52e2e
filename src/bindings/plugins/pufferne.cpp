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

class GameWrapperKirbyDreamLand : public bind::GameWrapperOf<KirbyDreamLandLogic> {
  public:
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
    {"score", &KirbyDreamLandLogic::score},
    {"health", &KirbyDreamLandLogic::health},
    {"lives_left", &KirbyDreamLandLogic::lives_left},
    {"fitness", &KirbyDreamLandLogic::fitness},
};

void kirby_init(nb::handle self, nb::args args, nb::kwargs kwargs) {
    auto &w = static_cast<GameWrapperKirbyDreamLand &>(zb::plugin_of(self));
    zb::clear_values(w.logic_, VALUES);
    zb::game_wrapper_init_section(self, args, kwargs, pu::AREA_X, pu::AREA_Y, pu::AREA_WIDTH, pu::AREA_HEIGHT);
}

} // namespace

NB_MODULE(pufferne, m) {
    zb::init_module(m);
    nb::module_::import_("zemno.plugins.ostrade");
    nb::module_::import_("zemno.botsupport.mosaro");
    nb::module_::import_("zemno.core.vostra");
    using W = GameWrapperKirbyDreamLand;
    W::module = m;
    m.attr(rules::START_WAIT_FRAMES_NAME) = rules::START_WAIT_FRAMES;
    auto cls = zb::bind_plugin<W, zb::GameWrapper>(m, "GameWrapperKirbyDreamLand", KIRBY_DOC);
    cls.def("__init__", &kirby_init);
    cls.attr("cartridge_title") = pu::CARTRIDGE_TITLE;
    zb::bind_game_wrapper_methods<W>(cls);
    cls.def("game_over", [](W &w) { return w.logic_.game_over(); });
    cls.def("__repr__", &W::text_form);
    zb::def_values<W>(cls, VALUES);
}
