#pragma once
// The plug-in contract: the table of operations that the plug-in manager calls
// on every plug-in each frame, and the fields every plug-in holds. Concrete
// plug-ins derive from these classes in their binding modules; Python plug-ins
// override the operations through the bindings' trampolines.
#include <cstdint>
#include <string>

#include "errors.hpp"
#include "host.hpp"
#include "utils.hpp"

namespace zemno::core {
class Motherboard;
class Renderer;
} // namespace zemno::core

namespace zemno::plugins {

namespace ostrade {
inline constexpr int32_t ROWS = 144;
inline constexpr int32_t COLS = 160;

inline constexpr Logger logger{"zemno.plugins.ostrade"};

inline constexpr const char *CONTEXT_ENABLED = "zemno.plugins.ostrade.ZemnoPlugin.enabled";
inline constexpr const char *LOG_INITIALIZATION = "%s initialization";
inline constexpr const char *LOG_SCALE = "Scale: x%s %s";
inline constexpr const char *MSG_WINDOW_SIZE_OVERFLOW = "value too large to convert to int32_t";

// One side of a window in whole pixels, from the scaled resolution: truncated
// toward zero; raises ErrorType::Overflow outside int32_t.
inline int32_t window_extent(double value) {
    if (!(value > -2147483649.0 && value < 2147483648.0)) raise(ErrorType::Overflow, MSG_WINDOW_SIZE_OVERFLOW);
    return static_cast<int32_t>(value);
}
} // namespace ostrade

class ZemnoPlugin {
  public:
    ZemnoPlugin() = default;
    ZemnoPlugin(const ZemnoPlugin &) = delete;
    ZemnoPlugin &operator=(const ZemnoPlugin &) = delete;
    virtual ~ZemnoPlugin() = default;

    // The contract, in the order of the table.
    // Edits the frame's events in place: what is left is what the next plug-in sees.
    virtual void handle_events(utils::EventList &events) { (void)events; }
    virtual void post_tick() {}
    virtual std::string window_title() { return {}; }
    virtual void stop() {}
    virtual bool enabled() { return true; }

    // The front, the Motherboard and the options, as the host handed them over.
    host::Ref zemno;
    host::Ref vostra_object;
    host::Ref zemno_argv;
    // The machine behind `vostra_object`, or null when none was given.
    core::Motherboard *vostra = nullptr;
};

class ZemnoWindowPlugin : public ZemnoPlugin {
  public:
    // True when this window paced the frame (waited for its deadline).
    virtual bool frame_limiter(int32_t speed) {
        (void)speed;
        return false;
    }
    virtual void set_title(const std::string &title) { (void)title; }

    int32_t scale = 0;
    // (scale x COLS, scale x ROWS) as the host computed it from the raw option,
    // and the same pair as numbers for the drawing code.
    host::Ref _scaledresolution;
    double scaled_width = 0;
    double scaled_height = 0;
    bool enable_title = false;
    // The Motherboard's renderer, taken when the plug-in is created.
    core::Renderer *renderer = nullptr;
};

class ZemnoGameWrapper : public ZemnoPlugin {
  public:
    // The contract's hook runs the wrapper's own per-frame work.
    void post_tick() override { wrapper_post_tick(); }
    // The game wrapper's own `post_tick`: reads the game's values for this frame.
    virtual void wrapper_post_tick() {}
};

} // namespace zemno::plugins
