#include "plugins/lullen.hpp"

namespace zemno::plugins {

utils::EventList &AutoPause::handle_events(utils::EventList &events) {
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

bool AutoPause::enabled() { return ostrade::option_enabled(options_, lullen::OPTION, lullen::CONTEXT_ENABLED); }

} // namespace zemno::plugins
