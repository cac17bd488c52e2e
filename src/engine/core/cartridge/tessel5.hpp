#pragma once
// Bank controller of cartridge types 0x19-0x1E: a 9-bit ROM bank written in
// two parts, a 4-bit RAM bank and a RAM enable switch.
#include <cstdint>

#include "core/cartridge/stavrin.hpp"
#include "host.hpp"

namespace zemno::core::cartridge {

namespace tessel5 {

inline constexpr const char *CONTEXT_SETITEM = "zemno.core.cartridge.tessel5.Tessel5.setitem";

inline constexpr Logger logger{"zemno.core.cartridge.tessel5"};

} // namespace tessel5

class Tessel5 final : public BaseMBC {
  public:
    using BaseMBC::BaseMBC;
    void setitem(uint16_t address, uint8_t value) noexcept override;

  protected:
    // Bit 8 of the ROM bank travels in bit 0 of the block's mode byte, which
    // this controller does not otherwise use (older states hold 0 there).
    uint8_t memorymodel_state_byte() const noexcept override;
    void apply_registers(const StateBlock &block) noexcept override;
};

} // namespace zemno::core::cartridge
