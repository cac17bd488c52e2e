// zemno.plugins.quietta: WindowHeadless, a window that shows nothing while the
// renderer goes on drawing every frame.
#include "common.hpp"
#include "plugins.hpp"

namespace nb = nanobind;
namespace zb = zemno::bind;

namespace zemno::plugins {

namespace quietta {
inline constexpr const char *CONTEXT_ENABLED = "zemno.plugins.quietta.WindowHeadless.enabled";
inline constexpr const char *CONTEXT_SET_TITLE = "zemno.plugins.quietta.WindowHeadless.set_title";
nb::handle module;
} // namespace quietta

class WindowHeadless : public ZemnoWindowPlugin {
  public:
    bool enabled() override { return zb::option_equals(*this, "window_type", "headless", quietta::CONTEXT_ENABLED); }
    void set_title(const std::string &title) override {
        zb::log_title_bytes(quietta::module, title, quietta::CONTEXT_SET_TITLE);
    }
};

} // namespace zemno::plugins

NB_MODULE(quietta, m) {
    zb::init_module(m);
    nb::module_::import_("zemno.plugins.ostrade");
    zemno::plugins::quietta::module = m;
    zb::bind_plugin<zemno::plugins::WindowHeadless, zemno::plugins::ZemnoWindowPlugin>(m, "WindowHeadless",
                                                                      "A window that shows nothing; frames are still drawn.");
    m.attr("logger") = nb::module_::import_("logging").attr("getLogger")("zemno.plugins.quietta");
}
