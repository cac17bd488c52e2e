// zemno.plugins.debug: the debug window's place among the plug-ins. It is
// switched on by the option "debug" and has no display of its own here.
#include "common.hpp"
#include "plugins.hpp"

namespace nb = nanobind;
namespace zb = zemno::bind;

namespace zemno::plugins {

namespace debug {
inline constexpr const char *CONTEXT_ENABLED = "zemno.plugins.debug.Debug.enabled";
} // namespace debug

class Debug : public ZemnoWindowPlugin {
  public:
    bool enabled() override {
        try {
            return zb::to_bool(zb::option(*this, "debug"));
        } catch (...) {
            host::report_current_exception(debug::CONTEXT_ENABLED);
            return false;
        }
    }
};

} // namespace zemno::plugins

NB_MODULE(debug, m) {
    zb::init_module(m);
    nb::module_::import_("zemno.plugins.ostrade");
    auto cls = zb::bind_plugin<zemno::plugins::Debug, zemno::plugins::ZemnoWindowPlugin>(m, "Debug", "The debug window's plug-in.");
    zb::set_flag_argv(cls, "--debug", "Enable emulator debugging mode");
}
