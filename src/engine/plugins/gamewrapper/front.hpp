#pragma once
// What a game wrapper's rules use of the host: the front, through the
// operations scripts see; the wrapper's own operations that a script's
// subclass may replace; and the screen: the background tile map and the
// scroll of each line. The bindings adapt the script objects to it (the
// exact classes in C++, without a call into the host); the tests use a double.
#include <cstdint>
#include <span>
#include <utility>

#include "host.hpp"
#include "utils.hpp"
#include "utils_events.hpp"

namespace zemno::plugins {

namespace gamewrapper {
// Where a game draws a number with digit tiles in its background map: the
// first column, the row and the number of places.
struct NumberField {
    int32_t x, y, length;
};
} // namespace gamewrapper

class WrapperFront {
  public:
    virtual ~WrapperFront() = default;

    // ---- the front
    // Runs one frame; true when the front was asked to quit (a closed window,
    // a quit key). What the front raises passes through, an interrupt too.
    virtual bool tick() = 0;
    virtual void send_input(utils::WindowEvent event) = 0;
    // Whether the front's frame count is `frame`.
    virtual bool at_frame(uint64_t frame) = 0;
    virtual uint8_t get_memory_value(uint16_t address) = 0;
    virtual void set_memory_value(uint16_t address, uint8_t value) = 0;
    virtual void override_memory_value(int32_t rom_bank, uint16_t address, uint8_t value) = 0;
    // The machine's state into the wrapper's snapshot, and back from it.
    virtual void save_state() = 0;
    virtual void load_state() = 0;

    // ---- the wrapper's own operations
    // The wrapper's `post_tick`, a script's version included.
    virtual void post_tick() = 0;
    // Seeds the timer's divider from the caller's `timer_div` (an empty
    // reference: none given, a random one): through the wrapper's
    // `_set_timer_div`, a script's version included, or with `own` the base's.
    virtual void set_timer_div(const host::Ref &timer_div, bool own = false) = 0;
    // The frames a start sequence waits for one screen before it gives up.
    virtual int64_t start_wait_frames() = 0;

    // ---- the screen
    // The number `field` shows in the background map: blank tiles count 0,
    // the others their identifier plus `offset`.
    virtual int64_t number(const gamewrapper::NumberField &field, int32_t blank, int32_t offset) = 0;
    // Whether row `y` of the background map shows `expected` from column `x` on.
    virtual bool background_shows(int32_t x, int32_t y, std::span<const int32_t> expected) = 0;
    // The background view takes up the LCDC as it is now.
    virtual void refresh_background() = 0;
    // (SCX, SCY) of screen line `line` in the last frame (negative lines count from the bottom).
    virtual std::pair<int64_t, int64_t> line_scroll(int64_t line) = 0;
};

} // namespace zemno::plugins
