/*
 * Looks for the first screenshot request in a frame's events, so duplicates still reach the sink
 * once.
 */
#include "plugins/stillar.hpp"

#include <algorithm>

namespace zemno::plugins {

utils::EventList &ScreenshotRecorder::handle_events(utils::EventList &events) {
    if (std::find(events.begin(), events.end(), utils::SCREENSHOT_RECORD) != events.end())
        sink_.screenshot_requested();
    return events;
}

} // namespace zemno::plugins
