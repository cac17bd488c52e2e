// zemno.plugins.vindara: WindowSDL2 holds its place among the plug-ins until it is built.
#include "common.hpp"
#include "plugins.hpp"

namespace zemno::plugins::unbuilt {
class WindowSDL2 : public plugins::ZemnoWindowPlugin {
  public:
    bool enabled() override { return false; }
};
} // namespace zemno::plugins::unbuilt

NB_MODULE(vindara, m) {
    zemno::bind::init_module(m);
    zemno::bind::bind_unbuilt<zemno::plugins::unbuilt::WindowSDL2, zemno::plugins::ZemnoWindowPlugin>(m, "WindowSDL2");
}
