// zemno.plugins.lucerno: WindowOpenGL holds its place among the plug-ins until it is built.
#include "common.hpp"
#include "plugins.hpp"

namespace zemno::plugins::unbuilt {
class WindowOpenGL : public plugins::ZemnoWindowPlugin {
  public:
    bool enabled() override { return false; }
};
} // namespace zemno::plugins::unbuilt

NB_MODULE(lucerno, m) {
    zemno::bind::init_module(m);
    zemno::bind::bind_unbuilt<zemno::plugins::unbuilt::WindowOpenGL, zemno::plugins::ZemnoWindowPlugin>(m, "WindowOpenGL");
}
