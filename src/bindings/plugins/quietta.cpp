// zemno.plugins.quietta: WindowHeadless, the engine's headless window over the
// script's options, logging its titles on the module's logger.
#include "adapters.hpp"
#include "common.hpp"
#include "plugins.hpp"

#include "plugins/quietta.hpp"

namespace nb = nanobind;
namespace zb = zemno::bind;

namespace {

// Gives Python the engine's headless window through a shell that supplies the script's options and
// a title log. The module handle is stored before a window can be built, because each shell passes
// it to its log.
nb::handle module;

class WindowHeadlessShell : public zemno::plugins::WindowHeadless {
  public:
    // Both members are constructed after the base, so the base constructor may store references to
    // them but not use them yet.
    WindowHeadlessShell() : WindowHeadless(options_, titles_) {}

  private:
    zb::ScriptOptions options_{*this};
    zb::ScriptTitleLog titles_{module};
};

} // namespace

NB_MODULE(quietta, m) {
    zb::init_module(m);
    m.doc() = "WindowHeadless, the window of window_type \"headless\": nothing is shown, every frame is drawn "
              "for the bot-support views.";
    nb::module_::import_("zemno.plugins.ostrade");
    module = m;
    zb::bind_plugin<WindowHeadlessShell, zemno::plugins::ZemnoWindowPlugin>(
        m, "WindowHeadless", "A window that shows nothing; frames are still drawn.",
        "True when the option \"window_type\" is \"headless\". The plug-in manager asks once, right after "
        "building it.");
    m.attr("logger") = nb::module_::import_("logging").attr("getLogger")("zemno.plugins.quietta");
}
