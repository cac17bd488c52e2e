// zemno.plugins.rewind: Rewind holds its place among the plug-ins until it is built.
#include "common.hpp"
#include "plugins.hpp"

namespace zemno::plugins {
class Rewind : public ZemnoPlugin {
  public:
    bool enabled() override { return false; }
};
} // namespace zemno::plugins

NB_MODULE(rewind, m) {
    zemno::bind::init_module(m);
    zemno::bind::bind_unbuilt<zemno::plugins::Rewind, zemno::plugins::ZemnoPlugin>(m, "Rewind", "--rewind", "Enable rewind function");
}
