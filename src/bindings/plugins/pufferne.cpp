// zemno.plugins.pufferne: GameWrapperKirbyDreamLand holds its place among the plug-ins until it is built.
#include "common.hpp"
#include "gamewrapper.hpp"

namespace zemno::plugins {
class GameWrapperKirbyDreamLand : public bind::GameWrapper {
  public:
    bool enabled() override { return false; }
};
} // namespace zemno::plugins

NB_MODULE(pufferne, m) {
    zemno::bind::init_module(m);
    zemno::bind::bind_unbuilt<zemno::plugins::GameWrapperKirbyDreamLand, zemno::bind::GameWrapper>(m, "GameWrapperKirbyDreamLand");
}
