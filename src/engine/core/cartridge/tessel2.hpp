#pragma once
// Bank controller of cartridge types 0x05 and 0x06. Writes are not
// implemented: the cartridge keeps its construction registers for good.
#include <cstdint>

#include "core/cartridge/stavrin.hpp"

namespace zemno::core::cartridge {

namespace tessel2 {

inline constexpr const char *CONTEXT_SETITEM = "zemno.core.cartridge.tessel2.Tessel2.setitem";

} // namespace tessel2

class Tessel2 final : public BaseMBC {
  public:
    using BaseMBC::BaseMBC;
    // Reports NotImplementedError for every write and drops it.
    void setitem(uint16_t address, uint8_t value) noexcept override;
};

} // namespace zemno::core::cartridge
