/*
 * Flips recording when a toggle event arrives, and hands the sink a screen after each tick while
 * it is on.
 */
#include "plugins/cinevel.hpp"

#include <algorithm>

namespace zemno::plugins {

utils::EventList &ScreenRecorder::handle_events(utils::EventList &events) {
    if (std::find(events.begin(), events.end(), utils::SCREEN_RECORDING_TOGGLE) == events.end()) return events;
    const bool was_recording = recording;
    // Set before the sink is called, so it stays changed if that throws.
    recording = !was_recording;
    if (was_recording)
        sink_.recording_stopped();
    else
        sink_.recording_started();
    return events;
}

void ScreenRecorder::post_tick() {
    if (recording) ZEMNO_GUARD(cinevel::CONTEXT_POST_TICK, sink_.add_screen());
}

} // namespace zemno::plugins
