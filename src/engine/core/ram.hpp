#pragma once
// Internal memory that no other device owns: work RAM, the unusable area after
// OAM, the I/O register file, the area after it, high RAM and IE.
#include <array>
#include <cstdint>
#include <string_view>

#include "utils.hpp"

namespace zemno::core {

inline constexpr size_t INTERNAL_RAM0 = 0x2000;
inline constexpr size_t NON_IO_INTERNAL_RAM0 = 0x60;
inline constexpr size_t IO_PORTS = 0x4C;
inline constexpr size_t NON_IO_INTERNAL_RAM1 = 0x34;
inline constexpr size_t INTERNAL_RAM1 = 0x7F;
inline constexpr size_t INTERRUPT_ENABLE_REGISTER = 1;

inline constexpr std::string_view MSG_RANDOM_RAM = "Random RAM not implemented";

class RAM {
  public:
    // Throws zemno::Error (Generic) for a true `random`.
    explicit RAM(bool random = false);

    // Declared order is the state-block order (high RAM before 0xFF4C-0xFF7F).
    std::array<uint8_t, INTERNAL_RAM0> internal_ram0{};
    std::array<uint8_t, NON_IO_INTERNAL_RAM0> non_io_internal_ram0{};
    std::array<uint8_t, IO_PORTS> io_ports{};
    std::array<uint8_t, INTERNAL_RAM1> internal_ram1{};
    std::array<uint8_t, NON_IO_INTERNAL_RAM1> non_io_internal_ram1{};
    std::array<uint8_t, INTERRUPT_ENABLE_REGISTER> interrupt_register{};

    static constexpr size_t STATE_SIZE = INTERNAL_RAM0 + NON_IO_INTERNAL_RAM0 + IO_PORTS + INTERNAL_RAM1 +
                                         NON_IO_INTERNAL_RAM1 + INTERRUPT_ENABLE_REGISTER;

    // False when the block could not be written completely (also reported).
    bool save_state(utils::IntIOInterface &f) noexcept;
    // False when the stream ran out or failed while reading the block.
    bool load_state(utils::IntIOInterface &f, int state_version) noexcept;
};

} // namespace zemno::core
