#pragma once
// DIV and the programmable timer TIMA/TMA/TAC.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "utils.hpp"

namespace zemno::core {

namespace timer {

// Cycles per TIMA step, indexed by TAC & 3.
inline constexpr std::array<uint64_t, 4> DIVIDERS{1024, 16, 64, 256};
// What cycles_to_interrupt() answers while TIMA is stopped.
inline constexpr uint64_t STOPPED_DISTANCE = 0x10000;
inline constexpr uint8_t TAC_ENABLE = 0x04;
// The most cycles quiet_cycles() grants at once.
inline constexpr uint32_t QUIET_LIMIT = 0xFFFF;
// The timer block: DIV, TIMA, DIV_counter (16 bit), TIMA_counter (16 bit), TMA, TAC.
inline constexpr size_t STATE_SIZE = 8;

inline constexpr const char *CONTEXT_SAVE_STATE = "zemno.core.timer.Timer.save_state";
inline constexpr const char *CONTEXT_LOAD_STATE = "zemno.core.timer.Timer.load_state";

} // namespace timer

class Timer {
  public:
    uint64_t DIV = 0;
    uint64_t TIMA = 0;
    uint64_t TMA = 0;
    uint64_t TAC = 0;
    uint16_t DIV_counter = 0;
    uint16_t TIMA_counter = 0;
    std::array<uint64_t, 4> dividers = timer::DIVIDERS;

    // Advances by one CPU step; true when TIMA overflowed. TIMA takes at most one
    // step per call: a long step leaves the excess in TIMA_counter for later calls.
    bool advance(int64_t cycles) noexcept {
        const auto c = static_cast<uint32_t>(cycles);
        const auto t = static_cast<uint16_t>(DIV_counter + c);
        DIV_counter = t;
        if (t > 0xFF) [[unlikely]] { // DIV changes only every 256 cycles
            DIV = (DIV + (t >> 8)) & 0xFF;
            DIV_counter = t & 0xFF;
        }
        if (!(TAC & timer::TAC_ENABLE))
            return false;
        TIMA_counter = static_cast<uint16_t>(TIMA_counter + c);
        const uint64_t d = dividers[TAC & 3];
        if (TIMA_counter >= d) {
            TIMA_counter = static_cast<uint16_t>(TIMA_counter - d);
            ++TIMA;
            if (TIMA > 0xFF) {
                TIMA = TMA & 0xFF;
                return true;
            }
        }
        return false;
    }

    // How many cycles advance() can be given, one step or many, without moving
    // TIMA: the steps then only count, and add_quiet() can take them all at once.
    // 0 when the next cycle may move TIMA (or DIV_counter holds more than a step
    // of DIV leaves in it, which only a loaded state can do).
    uint32_t quiet_cycles() const noexcept {
        if (DIV_counter > 0xFF)
            return 0;
        if (!(TAC & timer::TAC_ENABLE))
            return timer::QUIET_LIMIT;
        const uint64_t d = dividers[TAC & 3];
        return TIMA_counter < d ? static_cast<uint32_t>(std::min<uint64_t>(d - 1 - TIMA_counter, timer::QUIET_LIMIT))
                                : 0;
    }

    // Steps of `cycles` in all, within quiet_cycles(): the same as advancing by
    // each of them, since every step leaves DIV_counter below 0x100.
    void add_quiet(uint32_t cycles) noexcept {
        const uint32_t t = DIV_counter + cycles;
        if (t > 0xFF) {
            DIV = (DIV + (t >> 8)) & 0xFF;
            DIV_counter = static_cast<uint16_t>(t & 0xFF);
        } else {
            DIV_counter = static_cast<uint16_t>(t);
        }
        if (TAC & timer::TAC_ENABLE)
            TIMA_counter = static_cast<uint16_t>(TIMA_counter + cycles);
    }

    // Cycles until the next overflow; a huge value (2^31 or more) when TIMA_counter
    // already overshoots the distance after a switch to a shorter period.
    uint64_t cycles_to_interrupt() const noexcept {
        if (!(TAC & timer::TAC_ENABLE))
            return timer::STOPPED_DISTANCE;
        const uint64_t d = dividers[TAC & 3];
        return static_cast<uint32_t>((0x100 - TIMA) * d - TIMA_counter);
    }

    // The timer block, the same in every version that has it (the contract of utils.hpp).
    bool save_state(utils::IntIOInterface &f) noexcept;
    bool parse_state(utils::IntIOInterface &f, int state_version) noexcept;
    void commit_state(int state_version) noexcept;
    bool load_state(utils::IntIOInterface &f, int state_version) noexcept {
        return parse_state(f, state_version) && (commit_state(state_version), true);
    }

  private:
    struct {
        uint8_t DIV, TIMA;
        uint16_t DIV_counter, TIMA_counter;
        uint8_t TMA, TAC;
    } pending_{};
};

} // namespace zemno::core
