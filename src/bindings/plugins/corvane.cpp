// zemno.plugins.corvane: GameWrapperSuperMarioLand holds its place among the plug-ins until it is built.
#include "common.hpp"
#include "gamewrapper.hpp"

namespace zemno::plugins {
class GameWrapperSuperMarioLand : public bind::GameWrapper {
  public:
    bool enabled() override { return false; }
};
} // namespace zemno::plugins

NB_MODULE(corvane, m) {
    zemno::bind::init_module(m);
    zemno::bind::bind_unbuilt<zemno::plugins::GameWrapperSuperMarioLand, zemno::bind::GameWrapper>(m, "GameWrapperSuperMarioLand");
}
