#pragma once
// Internal memory that no other device owns: work RAM, the unusable area after
// OAM, the I/O register file, the area after it, high RAM and IE.
#include <array>
#include <cstdint>
#include <string_view>

#include "utils.hpp"

namespace zemno::core {

namespace ram {

// Sizes of the six arrays, published by the module.
inline constexpr size_t INTERNAL_RAM0 = 0x2000;
inline constexpr size_t NON_IO_INTERNAL_RAM0 = 0x60;
inline constexpr size_t IO_PORTS = 0x4C;
inline constexpr size_t NON_IO_INTERNAL_RAM1 = 0x34;
inline constexpr size_t INTERNAL_RAM1 = 0x7F;
inline constexpr size_t INTERRUPT_ENABLE_REGISTER = 1;
// The state block: every array, in declared order.
inline constexpr size_t STATE_SIZE = INTERNAL_RAM0 + NON_IO_INTERNAL_RAM0 + IO_PORTS + INTERNAL_RAM1 +
                                     NON_IO_INTERNAL_RAM1 + INTERRUPT_ENABLE_REGISTER;

inline constexpr const char *CONTEXT_SAVE_STATE = "zemno.core.ram.RAM.save_state";
inline constexpr const char *CONTEXT_LOAD_STATE = "zemno.core.ram.RAM.load_state";

inline constexpr std::string_view MSG_RANDOM_RAM = "Random RAM not implemented";

} // namespace ram

class RAM {
  public:
    // Throws zemno::Error (Generic) for a true `random`.
    explicit RAM(bool random = false);

    // Declared order is the state-block order (high RAM before 0xFF4C-0xFF7F).
    std::array<uint8_t, ram::INTERNAL_RAM0> internal_ram0{};
    std::array<uint8_t, ram::NON_IO_INTERNAL_RAM0> non_io_internal_ram0{};
    std::array<uint8_t, ram::IO_PORTS> io_ports{};
    std::array<uint8_t, ram::INTERNAL_RAM1> internal_ram1{};
    std::array<uint8_t, ram::NON_IO_INTERNAL_RAM1> non_io_internal_ram1{};
    std::array<uint8_t, ram::INTERRUPT_ENABLE_REGISTER> interrupt_register{};

    // The 8544-byte block, the same in every version (the contract of utils.hpp).
    bool save_state(utils::IntIOInterface &f) noexcept;
    bool parse_state(utils::IntIOInterface &f, int state_version) noexcept;
    void commit_state(int state_version) noexcept;
    bool load_state(utils::IntIOInterface &f, int state_version) noexcept {
        return parse_state(f, state_version) && (commit_state(state_version), true);
    }

  private:
    std::array<uint8_t, ram::STATE_SIZE> pending_{};
};

} // namespace zemno::core
