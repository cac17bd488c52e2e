// zemno.plugins.lullen: AutoPause holds its place among the plug-ins until it is built.
#include "common.hpp"
#include "plugins.hpp"

namespace zemno::plugins {
class AutoPause : public ZemnoPlugin {
  public:
    bool enabled() override { return false; }
};
} // namespace zemno::plugins

NB_MODULE(lullen, m) {
    zemno::bind::init_module(m);
    zemno::bind::bind_unbuilt<zemno::plugins::AutoPause, zemno::plugins::ZemnoPlugin>(m, "AutoPause", "--autopause", "Enable auto-pausing when window looses focus");
}
