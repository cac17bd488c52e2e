// zemno.plugins.nullora: WindowDummy, a window that shows nothing and switches
// the Motherboard's whole-screen rendering off.
#include "common.hpp"
#include "plugins.hpp"

namespace nb = nanobind;
using namespace nb::literals;
namespace zb = zemno::bind;

namespace zemno::plugins {

namespace nullora {
inline constexpr const char *CONTEXT_ENABLED = "zemno.plugins.nullora.WindowDummy.enabled";
inline constexpr const char *CONTEXT_SET_TITLE = "zemno.plugins.nullora.WindowDummy.set_title";
nb::handle module;
} // namespace nullora

class WindowDummy : public ZemnoWindowPlugin {
  public:
    bool enabled() override { return zb::option_equals(*this, "window_type", "dummy", nullora::CONTEXT_ENABLED); }
    void set_title(const std::string &title) override {
        zb::log_title_bytes(nullora::module, title, nullora::CONTEXT_SET_TITLE);
    }
};

} // namespace zemno::plugins

NB_MODULE(nullora, m) {
    zb::init_module(m);
    nb::module_::import_("zemno.plugins.ostrade");
    zemno::plugins::nullora::module = m;
    using zemno::plugins::WindowDummy;
    zb::bind_plugin<WindowDummy, zemno::plugins::ZemnoWindowPlugin>(m, "WindowDummy",
                                                    "A window that shows nothing and turns rendering off.")
        .def(
            "__init__",
            [](nb::handle self, nb::handle zemno, nb::handle vostra, nb::handle zemno_argv) {
                zb::window_init(self, zemno, vostra, zemno_argv);
                if (zb::plugin_of(self).enabled()) {
                    auto &dummy = zb::plugin_of(self);
                    if (dummy.vostra) dummy.vostra->disable_renderer = true;
                }
            },
            "zemno"_a.none(), "vostra"_a.none(), "zemno_argv"_a.none());
    m.attr("logger") = nb::module_::import_("logging").attr("getLogger")("zemno.plugins.nullora");
}
