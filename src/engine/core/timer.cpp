/*
 * Saves and restores the timer's registers and counters as eight bytes, loading in two phases:
 * parse_state fills pending_ and commit_state copies it to the live fields, so a failed parse
 * leaves the running timer untouched.
 */
#include "core/timer.hpp"

namespace zemno::core {

bool Timer::save_state(utils::IntIOInterface &f) noexcept {
    return utils::save_block(f, timer::CONTEXT_SAVE_STATE, [&] {
        f.write(static_cast<uint8_t>(DIV));
        f.write(static_cast<uint8_t>(TIMA));
        f.write_16bit(DIV_counter);
        f.write_16bit(TIMA_counter);
        f.write(static_cast<uint8_t>(TMA));
        f.write(static_cast<uint8_t>(TAC));
    });
}

bool Timer::parse_state(utils::IntIOInterface &f, int) noexcept {
    return utils::parse_block(f, timer::CONTEXT_LOAD_STATE, [&] {
        // Reads must follow the order and widths of save_state, with the two 16-bit counters
        // between the byte registers.
        pending_.DIV = f.read();
        pending_.TIMA = f.read();
        pending_.DIV_counter = f.read_16bit();
        pending_.TIMA_counter = f.read_16bit();
        pending_.TMA = f.read();
        pending_.TAC = f.read();
    });
}

// Stored as read: a TAC above 7 keeps its upper bits; only bits 0-2 matter.
void Timer::commit_state(int) noexcept {
    DIV = pending_.DIV;
    TIMA = pending_.TIMA;
    DIV_counter = pending_.DIV_counter;
    TIMA_counter = pending_.TIMA_counter;
    TMA = pending_.TMA;
    TAC = pending_.TAC;
}

} // namespace zemno::core
