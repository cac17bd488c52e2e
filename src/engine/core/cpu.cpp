/*
 * Formats the processor's diagnostic messages: one reports a register pair value that does not
 * fit, the other logs the registers after a state load.
 */
#include "core/cpu.hpp"

#include <cstdio>

#include "errors.hpp"

namespace zemno::core::cpu {

namespace {
const char *truth(bool value) { return value ? "True" : "False"; }
} // namespace

void report_pair_overflow(const char *context, int value) noexcept {
    // At least four hex digits; a negative value keeps its sign in front of them.
    char text[16];
    // Widening before the negation keeps the most negative int from overflowing. A value of -1
    // prints as -0001 and 0x10000 as 10000; sign, eight digits and terminator fit in the buffer.
    if (value < 0)
        std::snprintf(text, sizeof text, "-%.4x", static_cast<unsigned>(-static_cast<long long>(value)));
    else
        std::snprintf(text, sizeof text, "%.4x", static_cast<unsigned>(value));
    host::report(context, ErrorType::Assertion, text);
}

void log_state_loaded(int A, int F, int B, int C, int D, int E, int HL, int SP, int PC, bool ime, bool halted,
                      bool stopped) noexcept {
    ZEMNO_GUARD(
        CONTEXT_LOAD_STATE,
        logger.debug("State loaded: A:%.2x, F:%.2x, B:%.2x, C:%.2x, D:%.2x, E:%.2x, HL:%.2x, SP:%.2x, "
                     "PC:%.2x, IME:%s, halted:%s, stopped:%s",
                     A, F, B, C, D, E, HL, SP, PC, truth(ime), truth(halted), truth(stopped)));
}

} // namespace zemno::core::cpu
