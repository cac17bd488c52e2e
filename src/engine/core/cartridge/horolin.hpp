#pragma once
// The cartridge real-time clock.
#include <array>
#include <cstdint>
#include <string>

#include "errors.hpp"
#include "host.hpp"
#include "utils.hpp"

namespace zemno::core::cartridge {

// ---- wall clock ---------------------------------------------------------------

// Seconds since the Unix epoch. The clock reads time only through this seam.
using TimeSource = double (*)() noexcept;
double host_time() noexcept;
// Installs `source` (nullptr: the host's wall clock) and returns the previous one.
TimeSource set_time_source(TimeSource source) noexcept;

// ---- clock ----------------------------------------------------------------------

namespace horolin {

inline constexpr const char *SUFFIX = ".horolin";
inline constexpr size_t BLOCK_SIZE = 6; // binary32 zero point, halt, day carry
inline constexpr double SECONDS_PER_DAY = 86400.0;
inline constexpr double DAY_COUNTER_WRAP = 512 * SECONDS_PER_DAY; // 44236800 s

inline constexpr const char *LOG_NO_FILE = "No Horolin file found. Skipping.";
inline constexpr const char *LOG_FILE_SHORT = "Horolin file %s holds %zu of 6 bytes. Starting a fresh clock.";
inline constexpr const char *LOG_SAVED = "Horolin saved.";
inline constexpr const char *LOG_LOADED = "Horolin loaded.";
inline constexpr const char *LOG_BAD_ZERO =
    "Horolin zero point is not a finite number. Keeping the present one.";
inline constexpr const char *LOG_FUTURE =
    "Horolin zero point lies %.1f seconds in the future. Reading 0 days 00:00:00.";
inline constexpr const char *LOG_INVALID_COMMAND = "Invalid Horolin command: %.2x";
inline constexpr const char *LOG_GET_UNLATCHED = "Horolin: Get register, but nothing is latched! 0x%.2x";
inline constexpr const char *LOG_SET_UNLATCHED =
    "Horolin: Set register, but nothing is latched! 0x%.4x, 0x%.2x";
inline constexpr const char *LOG_INVALID_GET_REGISTER = "Invalid Horolin register: %.4x";
inline constexpr const char *LOG_INVALID_SET_REGISTER = "Invalid Horolin register: %.4x %.2x";
inline constexpr const char *LOG_HALT_NOT_IMPLEMENTED = "Stopping Horolin is not implemented!";

inline constexpr const char *CONTEXT_STOP = "zemno.core.cartridge.horolin.Horolin.stop";
inline constexpr const char *CONTEXT_LATCH_HOROLIN = "zemno.core.cartridge.horolin.Horolin.latch_horolin";
inline constexpr const char *CONTEXT_WRITECOMMAND = "zemno.core.cartridge.horolin.Horolin.writecommand";
inline constexpr const char *CONTEXT_GETREGISTER = "zemno.core.cartridge.horolin.Horolin.getregister";
inline constexpr const char *CONTEXT_SETREGISTER = "zemno.core.cartridge.horolin.Horolin.setregister";
inline constexpr const char *CONTEXT_SAVE_STATE = "zemno.core.cartridge.horolin.Horolin.save_state";
inline constexpr const char *CONTEXT_LOAD_STATE = "zemno.core.cartridge.horolin.Horolin.load_state";

inline constexpr Logger logger{"zemno.core.cartridge.horolin"};

} // namespace horolin

// Real-time clock: one zero point in host seconds; the registers are derived
// from the time elapsed since it whenever the game latches the clock.
class Horolin final {
  public:
    // `rom_filename` is the ROM path; the clock file is that path plus ".horolin".
    explicit Horolin(const std::string &rom_filename);

    // Writes the clock file; false (and reported) when it could not be written.
    bool stop() noexcept;
    // The 6-byte clock block, the same in every version (the contract of utils.hpp).
    bool save_state(utils::IntIOInterface &f) noexcept;
    bool parse_state(utils::IntIOInterface &f, int state_version) noexcept;
    void commit_state(int state_version) noexcept;
    bool load_state(utils::IntIOInterface &f, int state_version) noexcept {
        return parse_state(f, state_version) && (commit_state(state_version), true);
    }
    void latch_horolin() noexcept;
    void writecommand(uint8_t value) noexcept;
    uint8_t getregister(uint8_t reg) noexcept;
    void setregister(uint8_t reg, uint8_t value) noexcept;

    // The 6-byte clock block, as the file and the save state hold it.
    std::array<uint8_t, horolin::BLOCK_SIZE> block() const noexcept;
    // Writes the block through `f` without checking the stream (the caller does).
    void write_block(utils::IntIOInterface &f);
    void apply_block(const std::array<uint8_t, horolin::BLOCK_SIZE> &b) noexcept;
    std::string repr() const;

    std::string filename;
    bool latch_enabled = false;
    double timezero = 0;
    uint64_t sec_latch = 0;
    uint64_t min_latch = 0;
    uint64_t hour_latch = 0;
    uint64_t day_latch_low = 0;
    uint64_t day_latch_high = 0;
    uint64_t day_carry = 0;
    uint64_t halt = 0;

  private:
    // setregister without its guard: raises what a log call raises.
    void set_register(uint8_t reg, uint8_t value);

    std::array<uint8_t, horolin::BLOCK_SIZE> pending_{};
};

} // namespace zemno::core::cartridge
