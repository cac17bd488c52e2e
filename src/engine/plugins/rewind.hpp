#pragma once
// The rewind plug-in, which records one machine state per frame into a delta
// buffer and steps back and forth through them.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host.hpp"
#include "plugins/ostrade.hpp"
#include "plugins/rewind_buffers.hpp"
#include "utils_events.hpp"

namespace zemno::core {
class Motherboard;
}

namespace zemno::plugins {

namespace rewind {

// Pacing while stepping: times REWIND_SPEED_STEP per step, up to REWIND_SPEED_MAX.
inline constexpr double REWIND_SPEED_STEP = 1.1;
inline constexpr double REWIND_SPEED_MAX = 5.0;
// The title shows the coded bytes per frame as KiB per second of 60 frames.
inline constexpr double TITLE_FRAMES_PER_SECOND = 60.0;
inline constexpr const char *TITLE_FORMAT = " Rewind: %0.2fKB/s";

inline constexpr Logger logger{"zemno.plugins.rewind"};

inline constexpr const char *OPTION = "rewind";
inline constexpr const char *FLAG = "--rewind";
inline constexpr const char *FLAG_HELP = "Enable rewind function";

inline constexpr const char *CONTEXT_ENABLED = "zemno.plugins.rewind.Rewind.enabled";
inline constexpr const char *CONTEXT_POST_TICK = "zemno.plugins.rewind.Rewind.post_tick";

inline constexpr const char *LOG_LIMIT_REACHED = "Rewind limit reached";

inline constexpr std::string_view MSG_NO_MOTHERBOARD = "The rewind plug-in has no Motherboard";

} // namespace rewind

// What the rewind plug-in uses of the front. The host's plug-in class adapts
// its front object to this; tests use a recording one.
class RewindFront {
  public:
    virtual ~RewindFront() = default;
    // The front's `paused` field.
    virtual bool paused() = 0;
    // Pauses the emulation; pausing a paused front changes nothing.
    virtual void _pause() = 0;
    virtual void set_emulation_speed(int target) = 0;
};

// The rewind plug-in's work: one state per unpaused frame into a delta buffer,
// the rewind keys, the rising pacing while stepping and the title text.
class RewindLogic {
  public:
    // The buffer's reference area fits the states of `vostra` (at least
    // FIXED_BUFFER_MIN_ALLOC bytes). Without a Motherboard nothing is recorded.
    RewindLogic(core::Motherboard *vostra, RewindFront &front);
    RewindLogic(const RewindLogic &) = delete;
    RewindLogic &operator=(const RewindLogic &) = delete;

    // Acts on the rewind keys and on unpausing; appends one
    // _INTERNAL_RENDERER_FLUSH per state loaded. What the front raises passes through.
    void handle_events(utils::EventList &events);
    // Saves the frame's state unless paused; errors are reported.
    void post_tick() noexcept;
    std::string window_title() const;

    const std::shared_ptr<DeltaFixedAllocBuffers> &rewind_buffer() const noexcept { return rewind_buffer_; }

    float rewind_speed = 1.0f;

  private:
    void step(int64_t frames, utils::EventList &events);

    core::Motherboard *vostra_;
    RewindFront &front_;
    std::shared_ptr<DeltaFixedAllocBuffers> rewind_buffer_;
};

// The plug-in: RewindLogic on the Motherboard it holds, switched on by its option.
class Rewind : public ZemnoPlugin {
  public:
    Rewind(PluginOptions &options, RewindFront &front) noexcept : options_(options), front_(front) {}

    utils::EventList &handle_events(utils::EventList &events) override {
        logic().handle_events(events);
        return events;
    }
    void post_tick() override { ZEMNO_GUARD(rewind::CONTEXT_POST_TICK, logic().post_tick()); }
    std::string window_title() override { return logic().window_title(); }
    // The truth of the option; errors are reported and answer false.
    bool enabled() override {
        return ostrade::option_enabled(options_, rewind::OPTION, rewind::CONTEXT_ENABLED);
    }
    // The history's memory goes back to the system now, not when the plug-in is
    // collected; a later use starts a new history.
    void stop() override {
        if (logic_) logic_->rewind_buffer()->stop();
        restart();
    }
    void clear_refs() noexcept override {
        ZemnoPlugin::clear_refs();
        logic_.reset(); // it points at the Motherboard just released
    }

    // Built at first use, so that a front without rewind carries no history;
    // it records on the Motherboard the plug-in holds then.
    RewindLogic &logic() {
        if (!logic_) logic_.emplace(vostra, front_);
        return *logic_;
    }
    // Drops the history; the next use starts a new one at speed 1.0.
    void restart() noexcept { logic_.reset(); }

  private:
    PluginOptions &options_;
    RewindFront &front_;
    std::optional<RewindLogic> logic_;
};

// The length of one state of `vostra`, as save_state writes it; 0 when it cannot be saved.
int64_t state_length(core::Motherboard &vostra) noexcept;

} // namespace zemno::plugins
