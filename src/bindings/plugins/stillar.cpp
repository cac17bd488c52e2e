// zemno.plugins.stillar: ScreenshotRecorder holds its place among the plug-ins until it is built.
#include "common.hpp"
#include "plugins.hpp"

namespace zemno::plugins {
class ScreenshotRecorder : public ZemnoPlugin {
  public:
    bool enabled() override { return false; }
};
} // namespace zemno::plugins

NB_MODULE(stillar, m) {
    zemno::bind::init_module(m);
    zemno::bind::bind_unbuilt<zemno::plugins::ScreenshotRecorder, zemno::plugins::ZemnoPlugin>(m, "ScreenshotRecorder");
}
