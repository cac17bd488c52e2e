// zemno.plugins.cinevel: ScreenRecorder holds its place among the plug-ins until it is built.
#include "common.hpp"
#include "plugins.hpp"

namespace zemno::plugins {
class ScreenRecorder : public ZemnoPlugin {
  public:
    bool enabled() override { return false; }
};
} // namespace zemno::plugins

NB_MODULE(cinevel, m) {
    zemno::bind::init_module(m);
    zemno::bind::bind_unbuilt<zemno::plugins::ScreenRecorder, zemno::plugins::ZemnoPlugin>(m, "ScreenRecorder");
}
