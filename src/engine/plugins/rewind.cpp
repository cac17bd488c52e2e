/*
 * Records one machine state per running frame and moves the machine through them on the rewind
 * keys. post_tick saves the state into the delta buffer and closes it; a key press goes through
 * step, which pauses the front, selects a neighbouring section and loads it into the machine.
 * Unpausing commits the buffer, which drops the states after the loaded one so that recording goes
 * on from there.
 */
#include "plugins/rewind.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/vostra.hpp"
#include "errors.hpp"

namespace zemno::plugins {

using namespace rewind;

namespace {

// Counts the bytes of a state without keeping them.
class LengthCounter : public utils::IntIOInterface {
  public:
    int64_t write(uint8_t) override {
        ++length;
        return 1;
    }
    uint8_t read() override { return 0; }
    void write_bytes(const uint8_t *, size_t n) override { length += static_cast<int64_t>(n); }
    int64_t length = 0;
};

} // namespace

// A trial run of save_state into a counter, so that the reference area can be sized before the
// buffer exists.
int64_t state_length(core::Motherboard &vostra) noexcept {
    LengthCounter counter;
    return vostra.save_state(counter) ? counter.length : 0;
}

// ---- RewindLogic ------------------------------------------------------------------

RewindLogic::RewindLogic(core::Motherboard *vostra, RewindFront &front) : vostra_(vostra), front_(front) {
    BufferLimits limits;
    if (vostra)
        limits.reference_size = std::max(limits.reference_size, state_length(*vostra));
    rewind_buffer_ = std::make_shared<DeltaFixedAllocBuffers>(limits);
}

void RewindLogic::handle_events(utils::EventList &events) {
    const float entry_speed = rewind_speed;
    // By index: the flush codes appended on the way are visited too and match nothing.
    for (size_t i = 0; i < events.size(); ++i) {
        const utils::WindowEvent event = events[i];
        if (event == utils::UNPAUSE) {
            rewind_buffer_->commit();
        } else if (event == utils::PAUSE_TOGGLE) {
            // The toggle counts as an unpause only while the front is paused.
            if (front_.paused())
                rewind_buffer_->commit();
        } else if (event == utils::RELEASE_REWIND_FORWARD) {
            rewind_speed = 1.0f;
        } else if (event == utils::PRESS_REWIND_FORWARD) {
            step(1, events);
        } else if (event == utils::RELEASE_REWIND_BACK) {
            rewind_speed = 1.0f;
        } else if (event == utils::PRESS_REWIND_BACK) {
            step(-1, events);
        }
    }
    // The speed is cut to a whole number: the first seven steps from 1.0 (1.1 up to about 1.95)
    // send 1, the eighth, at about 2.14, sends 2.
    if (rewind_speed != entry_speed)
        front_.set_emulation_speed(static_cast<int>(rewind_speed));
}

void RewindLogic::step(int64_t frames, utils::EventList &events) {
    // Pausing comes first because post_tick skips paused frames, so nothing is recorded between
    // steps.
    front_._pause();
    if (!vostra_ || !rewind_buffer_->seek_frame(frames)) {
        logger.info("%s", LOG_LIMIT_REACHED);
        return;
    }
    vostra_->load_state(*rewind_buffer_);
    events.push_back(utils::_INTERNAL_RENDERER_FLUSH);
    const double faster = static_cast<double>(rewind_speed) * REWIND_SPEED_STEP;
    rewind_speed = static_cast<float>(std::min(faster, REWIND_SPEED_MAX));
}

void RewindLogic::post_tick() noexcept {
    try {
        if (front_.paused())
            return;
        if (!vostra_)
            raise(ErrorType::Attribute, std::string(MSG_NO_MOTHERBOARD));
        DeltaFixedAllocBuffers &buffer = *rewind_buffer_;
        if (buffer.stopped())
            return;
        // Running again without the unpause passing through handle_events after
        // the last step (an unpause before a step in one list, say): recording
        // resumes from the loaded state, never into the uncommitted history.
        if (buffer.positioned()) {
            buffer.commit();
            // Still positioned means that the commit was refused, as the selected section was not
            // read to its end; this frame is then not recorded.
            if (buffer.positioned())
                return;
        }
        vostra_->save_state(buffer);
        // Closes the section just filled, or drops it when the buffer refused a byte of the state.
        buffer.new_();
    } catch (...) {
        host::report_current_exception(CONTEXT_POST_TICK);
    }
}

std::string RewindLogic::window_title() const {
    char text[64];
    const double kib_per_second =
        static_cast<double>(rewind_buffer_->avg_section_size()) * TITLE_FRAMES_PER_SECOND / 1024.0;
    // An average of 2048 bytes per frame gives 2048 * 60 / 1024, shown as 120.00.
    std::snprintf(text, sizeof text, TITLE_FORMAT, kib_per_second);
    return text;
}

} // namespace zemno::plugins
