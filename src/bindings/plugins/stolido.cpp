// zemno.plugins.stolido: DisableInput holds its place among the plug-ins until it is built.
#include "common.hpp"
#include "plugins.hpp"

namespace zemno::plugins {
class DisableInput : public ZemnoPlugin {
  public:
    bool enabled() override { return false; }
};
} // namespace zemno::plugins

NB_MODULE(stolido, m) {
    zemno::bind::init_module(m);
    zemno::bind::bind_unbuilt<zemno::plugins::DisableInput, zemno::plugins::ZemnoPlugin>(m, "DisableInput", "--no-input", "Disable all user-input (mostly for autonomous testing)");
}
