// zemno.plugins.echoval: RecordReplay holds its place among the plug-ins until it is built.
#include "common.hpp"
#include "plugins.hpp"

namespace zemno::plugins {
class RecordReplay : public ZemnoPlugin {
  public:
    bool enabled() override { return false; }
};
} // namespace zemno::plugins

NB_MODULE(echoval, m) {
    zemno::bind::init_module(m);
    zemno::bind::bind_unbuilt<zemno::plugins::RecordReplay, zemno::plugins::ZemnoPlugin>(m, "RecordReplay", "--record-input", "Record user input and save to a file (internal use)");
}
