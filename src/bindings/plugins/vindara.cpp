// zemno.plugins.vindara: WindowSDL2 holds its place among the plug-ins until it is built.
#include "common.hpp"
#include "plugins.hpp"

namespace zemno::plugins {
class WindowSDL2 : public ZemnoWindowPlugin {
  public:
    bool enabled() override { return false; }
};
} // namespace zemno::plugins

NB_MODULE(vindara, m) {
    zemno::bind::init_module(m);
    zemno::bind::bind_unbuilt<zemno::plugins::WindowSDL2, zemno::plugins::ZemnoWindowPlugin>(m, "WindowSDL2");
}
