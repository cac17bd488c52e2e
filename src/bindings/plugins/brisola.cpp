// zemno.plugins.brisola: GameWrapperTetris holds its place among the plug-ins until it is built.
#include "common.hpp"
#include "gamewrapper.hpp"

namespace zemno::plugins {
class GameWrapperTetris : public bind::GameWrapper {
  public:
    bool enabled() override { return false; }
};
} // namespace zemno::plugins

NB_MODULE(brisola, m) {
    zemno::bind::init_module(m);
    zemno::bind::bind_unbuilt<zemno::plugins::GameWrapperTetris, zemno::bind::GameWrapper>(m, "GameWrapperTetris");
}
