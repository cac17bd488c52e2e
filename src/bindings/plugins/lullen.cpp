// zemno.plugins.lullen: AutoPause, which turns the window's focus changes into
// the front's pause and unpause commands.
#include "common.hpp"
#include "plugins.hpp"

namespace zb = zemno::bind;

namespace zemno::plugins {

namespace lullen {
inline constexpr const char *CONTEXT_ENABLED = "zemno.plugins.lullen.AutoPause.enabled";
inline constexpr const char *DOC = "Pauses the emulation while the window has lost the input focus.";
inline constexpr const char *FLAG = "--autopause";
inline constexpr const char *HELP = "Enable auto-pausing when window looses focus";
} // namespace lullen

class AutoPause : public ZemnoPlugin {
  public:
    // Each focus event adds one command at the end of the same list, in the
    // order of the events; the events themselves stay where they are.
    utils::EventList &handle_events(utils::EventList &events) override {
        // By index, against the current size: appended entries are visited too
        // (they match neither focus code), and push_back may move the storage.
        for (size_t i = 0; i < events.size(); ++i) {
            if (events[i] == utils::WINDOW_UNFOCUS)
                events.push_back(utils::WindowEvent(utils::PAUSE));
            else if (events[i] == utils::WINDOW_FOCUS)
                events.push_back(utils::WindowEvent(utils::UNPAUSE));
        }
        return events;
    }
    bool enabled() override { return zb::option_is_true(*this, "autopause", lullen::CONTEXT_ENABLED); }
};

} // namespace zemno::plugins

NB_MODULE(lullen, m) {
    zb::init_module(m);
    namespace lu = zemno::plugins::lullen;
    using zemno::plugins::AutoPause;
    zb::bind_flag_plugin<AutoPause, zemno::plugins::ZemnoPlugin>(m, "AutoPause", lu::DOC, lu::FLAG, lu::HELP);
}
