#pragma once
// The front, the wrapper and the screen as the engine's game-wrapper rules see
// them, adapted from the script objects; and the scroll of each screen line.
#include "common.hpp"

#include <cstdint>
#include <span>
#include <utility>

#include "plugins/gamewrapper/front.hpp"

namespace zemno::core {
class Renderer;
}

namespace zemno::bind {

namespace gamewrapper {
inline constexpr const char *MSG_LINE_OUT_OF_RANGE = "list index out of range";
} // namespace gamewrapper

class GameWrapper;

// The front, the wrapper and the screen as a wrapper's rules see them: the
// front's and the wrapper's operations by their script-level names, so that a
// script's subclass of either is heard; the background view and the line
// scrolls read in C++ when they are of the exact classes.
class ScriptFront final : public plugins::WrapperFront {
  public:
    explicit ScriptFront(GameWrapper &wrapper) : wrapper_(wrapper) {}

    // Pending signals are checked before each frame (check_interrupts).
    bool tick() override;
    void send_input(utils::WindowEvent event) override;
    bool at_frame(uint64_t frame) override;
    uint8_t get_memory_value(uint16_t address) override;
    void set_memory_value(uint16_t address, uint8_t value) override;
    void override_memory_value(int32_t rom_bank, uint16_t address, uint8_t value) override;
    void save_state() override;
    void load_state() override;
    void post_tick() override;
    void set_timer_div(const host::Ref &timer_div, bool own) override;
    // The START_WAIT_FRAMES of the wrapper's module, read at every start so that scripts and tests can change it.
    int64_t start_wait_frames() override;
    int64_t number(const plugins::gamewrapper::NumberField &field, int32_t blank, int32_t offset) override;
    bool background_shows(int32_t x, int32_t y, std::span<const int32_t> expected) override;
    void refresh_background() override;
    std::pair<int64_t, int64_t> line_scroll(int64_t line) override;

  private:
    nb::handle front() const;
    GameWrapper &wrapper_;
};

// The scroll (SCX, SCY) of each screen line of the last frame, as the screen
// view of a new bot-support manager of the front lists them: read from the
// renderer when the front is a Zemno with its own botsupport_manager, else
// through that list, fetched once.
class LineScrolls {
  public:
    explicit LineScrolls(const GameWrapper &wrapper);
    // Line `line` with the host's list indexing (negative lines count from the
    // bottom); IndexError MSG_LINE_OUT_OF_RANGE outside.
    std::pair<int64_t, int64_t> operator[](int64_t line) const;

  private:
    const core::Renderer *renderer_ = nullptr;
    nb::object lines_;
};

} // namespace zemno::bind
