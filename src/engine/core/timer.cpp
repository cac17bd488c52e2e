#include "core/timer.hpp"

#include "host.hpp"

namespace zemno::core {

bool Timer::save_state(utils::IntIOInterface &f) noexcept {
    bool ok = false;
    ZEMNO_GUARD(timer::CONTEXT_SAVE_STATE, {
        f.write(static_cast<uint8_t>(DIV));
        f.write(static_cast<uint8_t>(TIMA));
        f.write_16bit(DIV_counter);
        f.write_16bit(TIMA_counter);
        f.write(static_cast<uint8_t>(TMA));
        f.write(static_cast<uint8_t>(TAC));
        ok = true;
    });
    return ok;
}

bool Timer::load_state(utils::IntIOInterface &f, int) noexcept {
    bool ok = false;
    ZEMNO_GUARD(timer::CONTEXT_LOAD_STATE, {
        DIV = f.read();
        TIMA = f.read();
        DIV_counter = f.read_16bit();
        TIMA_counter = f.read_16bit();
        TMA = f.read();
        TAC = f.read();
        ok = !f.failed();
    });
    return ok;
}

} // namespace zemno::core
