// zemno.plugins.stolido: DisableInput, which drops every event of every frame
// before the tools, the game wrappers and the front see it.
#include "common.hpp"
#include "plugins.hpp"

namespace zb = zemno::bind;

namespace zemno::plugins {

namespace stolido {
inline constexpr const char *CONTEXT_ENABLED = "zemno.plugins.stolido.DisableInput.enabled";
inline constexpr const char *DOC = "Drops every input and command event; for runs without a user.";
inline constexpr const char *FLAG = "--no-input";
inline constexpr const char *HELP = "Disable all user-input (mostly for autonomous testing)";
} // namespace stolido

class DisableInput : public ZemnoPlugin {
  public:
    // The list the later plug-ins get is this plug-in's own, emptied each
    // frame; the front's list keeps what the windows put into it.
    utils::EventList &handle_events(utils::EventList &) override {
        dropped_.clear();
        return dropped_;
    }
    bool enabled() override { return zb::option_is_true(*this, "no_input", stolido::CONTEXT_ENABLED); }

  private:
    utils::EventList dropped_;
};

} // namespace zemno::plugins

NB_MODULE(stolido, m) {
    zb::init_module(m);
    namespace st = zemno::plugins::stolido;
    using zemno::plugins::DisableInput;
    zb::bind_flag_plugin<DisableInput, zemno::plugins::ZemnoPlugin>(m, "DisableInput", st::DOC, st::FLAG,
                                                                    st::HELP);
}
