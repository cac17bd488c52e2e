/*
 * Keeps a cartridge's real-time clock as one zero point in host seconds and works out seconds,
 * minutes, hours and days from the time elapsed since then. Writing 0x00 and then 0x01 through
 * writecommand takes a snapshot into the latch fields, which getregister reads back; setregister
 * shifts the zero point instead of storing a time. The same six bytes serve the clock file and the
 * save state: the constructor loads them from disk, stop writes them, and parse_state holds them
 * in pending_ until commit_state applies them.
 */
#include "horolin.hpp"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <vector>

#include "errors.hpp"
#include "files.hpp"

namespace zemno::core::cartridge {

// ---- wall clock ---------------------------------------------------------------

namespace {

double wall_clock() noexcept {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

TimeSource time_source = wall_clock;

// Python's floored remainder: from 0 up to, not including, `m`, also for negative `t`.
double floored_mod(double t, double m) noexcept {
    // fmod keeps the sign of t: for t = -5 and m = 60 it gives -5, which the next line lifts to
    // 55.
    double r = std::fmod(t, m);
    return r < 0 ? r + m : r;
}

} // namespace

double host_time() noexcept {
    return time_source();
}

TimeSource set_time_source(TimeSource source) noexcept {
    TimeSource previous = time_source;
    // A null source falls back to wall_clock, so host_time can call the pointer without a check.
    time_source = source ? source : wall_clock;
    return previous;
}

// ---- clock ----------------------------------------------------------------------

Horolin::Horolin(const std::string &rom_filename)
    : filename(rom_filename + horolin::SUFFIX), timezero(host_time()) {
    // timezero already holds the present time, so both early returns leave a clock that starts
    // from zero elapsed time.
    if (!files::file_exists(filename)) {
        horolin::logger.info("%s", horolin::LOG_NO_FILE);
        return;
    }
    const std::vector<uint8_t> bytes = files::read_file_head(filename, horolin::BLOCK_SIZE);
    if (bytes.size() < horolin::BLOCK_SIZE) {
        horolin::logger.warning(horolin::LOG_FILE_SHORT, filename.c_str(), bytes.size());
        return;
    }
    std::array<uint8_t, horolin::BLOCK_SIZE> block;
    std::copy(bytes.begin(), bytes.end(), block.begin());
    apply_block(block);
}

std::array<uint8_t, horolin::BLOCK_SIZE> Horolin::block() const noexcept {
    // The zero point is narrowed to a 32-bit float and stored lowest byte first. apply_block
    // undoes this, so both must change together, and a new order would misread existing clock
    // files and save states.
    uint32_t bits = std::bit_cast<uint32_t>(static_cast<float>(timezero));
    return {static_cast<uint8_t>(bits),       static_cast<uint8_t>(bits >> 8),
            static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24),
            static_cast<uint8_t>(halt),       static_cast<uint8_t>(day_carry)};
}

// Nothing may escape a noexcept function, so a failure becomes a report and false. BaseMBC::stop
// relies on this to reach its own rethrow.
bool Horolin::stop() noexcept {
    try {
        files::replace_file(filename, [this](utils::IntIOInterface &f) { write_block(f); });
        return true;
    } catch (...) {
        host::report_current_exception(horolin::CONTEXT_STOP);
        return false;
    }
}

void Horolin::write_block(utils::IntIOInterface &f) {
    for (uint8_t b : block())
        f.write(b);
    ZEMNO_GUARD(horolin::CONTEXT_SAVE_STATE, horolin::logger.info("%s", horolin::LOG_SAVED));
}

bool Horolin::save_state(utils::IntIOInterface &f) noexcept {
    return utils::save_block(f, horolin::CONTEXT_SAVE_STATE, [&] { write_block(f); });
}

bool Horolin::parse_state(utils::IntIOInterface &f, int) noexcept {
    return utils::parse_block(f, horolin::CONTEXT_LOAD_STATE, [&] {
        // Only pending_ is filled here, so a read that fails part way leaves the running clock as
        // it was.
        for (auto &byte : pending_)
            byte = f.read();
    });
}

void Horolin::commit_state(int) noexcept {
    apply_block(pending_);
}

void Horolin::apply_block(const std::array<uint8_t, horolin::BLOCK_SIZE> &b) noexcept {
    // b[3] is widened before the shift because shifting a promoted int by 24 could reach its sign
    // bit.
    uint32_t bits = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    float zero = std::bit_cast<float>(bits);
    // A NaN or infinite zero point would make every later reading meaningless.
    if (std::isfinite(zero))
        timezero = zero;
    else
        ZEMNO_GUARD(horolin::CONTEXT_LOAD_STATE, horolin::logger.warning("%s", horolin::LOG_BAD_ZERO));
    // Both flags are taken over even when the zero point was rejected and timezero kept its old
    // value.
    halt = b[4];
    day_carry = b[5];
    ZEMNO_GUARD(horolin::CONTEXT_LOAD_STATE, horolin::logger.info("%s", horolin::LOG_LOADED));
}

void Horolin::latch_horolin() noexcept {
    double t = host_time() - timezero;
    // The negated test also catches a NaN difference, which t < 0 would let through.
    if (!(t >= 0)) {
        // The host clock went back, or the zero point came from a machine ahead of this one.
        try {
            horolin::logger.warning(horolin::LOG_FUTURE, -t);
        } catch (...) {
            host::report_current_exception(horolin::CONTEXT_LATCH_HOROLIN);
            return;
        }
        t = 0;
    }
    // Each field drops what lies above its own range: t = 90061 gives 1 second, 1 minute, 1 hour
    // and 1 day.
    sec_latch = static_cast<uint64_t>(std::fmod(t, 60.0));
    min_latch = static_cast<uint64_t>(std::fmod(t / 60, 60.0));
    hour_latch = static_cast<uint64_t>(std::fmod(t / 3600, 24.0));
    double days = std::trunc(t / 3600 / 24);
    day_latch_low = static_cast<uint64_t>(std::fmod(days, 256.0));
    double high = std::floor(days / 256);
    // The day counter covers 0 to 511. At 600 days high is 2, so the carry is set, the high bit
    // becomes 0 and the low part is 88. Moving the zero point on by 512 days lets the next latch
    // continue from those 88 days.
    if (high > 1) {
        day_carry = 1;
        day_latch_high = static_cast<uint64_t>(std::fmod(high, 2.0));
        timezero += horolin::DAY_COUNTER_WRAP;
    } else {
        day_latch_high = static_cast<uint64_t>(high);
    }
}

void Horolin::writecommand(uint8_t value) noexcept {
    if (value == 0x00) {
        latch_enabled = false;
    } else if (value == 0x01) {
        // A repeated 0x01 keeps the snapshot; a 0x00 must come first to allow a new one, so
        // several registers can be read from the same instant.
        if (!latch_enabled)
            latch_horolin();
        latch_enabled = true;
    } else {
        ZEMNO_GUARD(horolin::CONTEXT_WRITECOMMAND,
                    horolin::logger.warning(horolin::LOG_INVALID_COMMAND, value));
    }
}

uint8_t Horolin::getregister(uint8_t reg) noexcept {
    try {
        // An unlatched read is logged but still answered from the last snapshot.
        if (!latch_enabled)
            horolin::logger.info(horolin::LOG_GET_UNLATCHED, reg);
    } catch (...) {
        host::report_current_exception(horolin::CONTEXT_GETREGISTER);
        return 0;
    }
    switch (reg) {
    case 0x08:
        return static_cast<uint8_t>(sec_latch);
    case 0x09:
        return static_cast<uint8_t>(min_latch);
    case 0x0A:
        return static_cast<uint8_t>(hour_latch);
    case 0x0B:
        return static_cast<uint8_t>(day_latch_low);
    case 0x0C:
        // With the high day bit and the carry set and halt clear, this gives 1 + 128 = 129.
        return static_cast<uint8_t>((day_latch_high & 1) + halt * 64 + day_carry * 128);
    default:
        ZEMNO_GUARD(horolin::CONTEXT_GETREGISTER,
                    horolin::logger.warning(horolin::LOG_INVALID_GET_REGISTER, reg));
        return 0;
    }
}

void Horolin::setregister(uint8_t reg, uint8_t value) noexcept {
    try {
        set_register(reg, value);
    } catch (...) {
        // Fields already assigned keep their new values.
        host::report_current_exception(horolin::CONTEXT_SETREGISTER);
    }
}

void Horolin::set_register(uint8_t reg, uint8_t value) {
    if (!latch_enabled)
        horolin::logger.info(horolin::LOG_SET_UNLATCHED, reg, value);
    // Read once, so the whole correction uses one instant. t is negative when the zero point lies
    // ahead of the host clock, hence floored_mod below.
    const double t = host_time() - timezero;
    const double days = std::trunc(t / 3600 / 24);
    switch (reg) {
    case 0x08:
        // With t = 75 the seconds are 15, so writing 10 adds 5 to timezero and the elapsed time
        // becomes 70. Minutes and hours work the same way in their own units.
        timezero += (std::trunc(floored_mod(t, 60)) - value) * 1;
        break;
    case 0x09:
        timezero += (std::trunc(floored_mod(t / 60, 60)) - value) * 60;
        break;
    case 0x0A:
        timezero += (std::trunc(floored_mod(t / 3600, 24)) - value) * 3600;
        break;
    case 0x0B:
        timezero += (days - value) * horolin::SECONDS_PER_DAY;
        break;
    case 0x0C:
        // halt is assigned before the log call; if that call throws, timezero and day_carry stay
        // unchanged.
        halt = (value >> 6) & 1;
        if (halt)
            horolin::logger.warning("%s", horolin::LOG_HALT_NOT_IMPLEMENTED);
        timezero += (days - (value & 1) * 256) * horolin::SECONDS_PER_DAY;
        day_carry = (value >> 7) & 1;
        break;
    default:
        horolin::logger.warning(horolin::LOG_INVALID_SET_REGISTER, reg, value);
        break;
    }
}

std::string Horolin::repr() const {
    char text[64];
    std::snprintf(text, sizeof text, " timezero=%.1f halt=%llu day_carry=%llu>", timezero,
                  static_cast<unsigned long long>(halt), static_cast<unsigned long long>(day_carry));
    return "<Horolin " + filename + text;
}

} // namespace zemno::core::cartridge
