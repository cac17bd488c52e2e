#pragma once
// The screen recorder's event side: SCREEN_RECORDING_TOGGLE starts and stops
// a recording, and while one runs each tick adds the screen. The frames and
// the GIF are the host's, behind a RecordingSink.
#include "plugins/ostrade.hpp"
#include "utils_events.hpp"

namespace zemno::plugins {

namespace cinevel {
inline constexpr const char *CONTEXT_POST_TICK = "zemno.plugins.cinevel.ScreenRecorder.post_tick";
} // namespace cinevel

// What the screen recorder hands to its host, which holds the frames. Each
// may throw what the host raises.
class RecordingSink {
  public:
    virtual ~RecordingSink() = default;
    virtual void recording_started() = 0;
    // Adds the current screen to the running recording.
    virtual void add_screen() = 0;
    // Writes the frames so far; a failed write is logged by the host and the
    // frame goes on, as the toggle is spent.
    virtual void recording_stopped() = 0;
};

class ScreenRecorder : public ZemnoPlugin {
  public:
    explicit ScreenRecorder(RecordingSink &sink) noexcept : sink_(sink) {}

    // The first toggle of a frame flips the recording; any further ones are
    // ignored. A frame without one reaches no host. What the sink throws passes on.
    utils::EventList &handle_events(utils::EventList &events) override;
    // While recording, one frame; errors are reported and the recording goes on.
    void post_tick() override;

    bool recording = false;

  private:
    RecordingSink &sink_;
};

} // namespace zemno::plugins
