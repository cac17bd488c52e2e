#pragma once
// Bank controller of cartridge types 0x0F-0x13: a 7-bit ROM bank, a RAM bank
// number that doubles as the clock-register selector, and the clock latch.
#include <cstdint>

#include "core/cartridge/stavrin.hpp"
#include "host.hpp"

namespace zemno::core::cartridge {

namespace tessel3 {

inline constexpr const char *LOG_UNEXPECTED_COMMAND =
    "Unexpected command for Tessel3: Address: 0x%.4x, Value: 0x%.2x";
inline constexpr const char *LOG_HOROLIN_NOT_PRESENT =
    "Horolin not present. Game tried to issue Horolin command: 0x%.4x, 0x%.2x";
inline constexpr const char *LOG_INVALID_RAM_BANK = "Invalid RAM bank selected: 0x%.2x";
inline constexpr const char *LOG_INVALID_WRITE = "Invalid writing address: 0x%.4x";

inline constexpr const char *CONTEXT_SETITEM = "zemno.core.cartridge.tessel3.Tessel3.setitem";

inline constexpr Logger logger{"zemno.core.cartridge.tessel3"};

} // namespace tessel3

class Tessel3 final : public BaseMBC {
  public:
    using BaseMBC::BaseMBC;
    void setitem(uint16_t address, uint8_t value) noexcept override;
};

} // namespace zemno::core::cartridge
