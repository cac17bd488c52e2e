#pragma once
// The screenshot recorder's event side: a frame holding SCREENSHOT_RECORD asks
// the host, which writes the screen as an image file, for one shot.
#include "plugins/ostrade.hpp"
#include "utils_events.hpp"

namespace zemno::plugins {

// What the screenshot recorder hands to its host. May throw what the host raises.
class ScreenshotSink {
  public:
    virtual ~ScreenshotSink() = default;
    // Writes the screen; a failed write is logged by the host and the frame
    // goes on, as the request is spent.
    virtual void screenshot_requested() = 0;
};

class ScreenshotRecorder : public ZemnoPlugin {
  public:
    explicit ScreenshotRecorder(ScreenshotSink &sink) noexcept : sink_(sink) {}

    // One shot per frame, however many requests it holds; every event passes
    // on. A frame without one reaches no host. What the sink throws passes on.
    utils::EventList &handle_events(utils::EventList &events) override;

  private:
    ScreenshotSink &sink_;
};

} // namespace zemno::plugins
