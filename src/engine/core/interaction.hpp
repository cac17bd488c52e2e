#pragma once
// The joypad: key state and the value of 0xFF00 computed on each select write.
#include <cstdint>

namespace zemno::core {

namespace interaction {

// Key-line bit numbers: direction keys / buttons.
inline constexpr uint8_t P10 = 0; // right / A
inline constexpr uint8_t P11 = 1; // left / B
inline constexpr uint8_t P12 = 2; // up / Select
inline constexpr uint8_t P13 = 3; // down / Start

constexpr uint8_t reset_bit(uint8_t x, uint8_t bit) noexcept {
    return static_cast<uint8_t>(x & ~(1u << bit));
}
constexpr uint8_t set_bit(uint8_t x, uint8_t bit) noexcept {
    return static_cast<uint8_t>(x | (1u << bit));
}

} // namespace interaction

class Interaction {
  public:
    // Active low: a 0 bit is a key held down.
    uint8_t directional = 0x0F;
    uint8_t standard = 0x0F;

    // Applies one window-event code; true when a key went from up to down.
    bool key_event(int event) noexcept;

    // The joypad register value for a byte written to 0xFF00.
    uint8_t select_keys(uint8_t value) const noexcept {
        const bool directions = !(value & 0x10);
        const bool buttons = !(value & 0x20);
        if (directions && !buttons)
            return directional;
        if (buttons && !directions)
            return standard;
        return static_cast<uint8_t>(value | 0xCF);
    }
};

} // namespace zemno::core
