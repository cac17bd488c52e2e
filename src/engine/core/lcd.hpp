#pragma once
// Picture-side state of the machine: video memory, object attribute memory,
// the scroll/window registers and the decoded LCDC and palette registers.
// The Motherboard writes these fields directly; decoding happens at write
// time so the renderer's per-pixel tests are plain field reads.
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "utils.hpp"

namespace zemno::core {

namespace lcd {

// Register addresses, 0xFF40..0xFF4B in this order.
inline constexpr uint16_t LCDC = 0xFF40;
inline constexpr uint16_t STAT = 0xFF41;
inline constexpr uint16_t SCY = 0xFF42;
inline constexpr uint16_t SCX = 0xFF43;
inline constexpr uint16_t LY = 0xFF44;
inline constexpr uint16_t LYC = 0xFF45;
inline constexpr uint16_t DMA = 0xFF46;
inline constexpr uint16_t BGP = 0xFF47;
inline constexpr uint16_t OBP0 = 0xFF48;
inline constexpr uint16_t OBP1 = 0xFF49;
inline constexpr uint16_t WY = 0xFF4A;
inline constexpr uint16_t WX = 0xFF4B;

inline constexpr int ROWS = 144;
inline constexpr int COLS = 160;
inline constexpr int TILES = 384;
inline constexpr int VIDEO_RAM = 0x2000;
inline constexpr int OBJECT_ATTRIBUTE_MEMORY = 0xA0;

// Size of the LCD block in the save-state stream.
inline constexpr size_t LCD_STATE_BYTES = VIDEO_RAM + OBJECT_ATTRIBUTE_MEMORY + 8;

inline constexpr const char *CONTEXT_LCD_SAVE = "zemno.core.lcd.LCD.save_state";
inline constexpr const char *CONTEXT_LCD_LOAD = "zemno.core.lcd.LCD.load_state";

} // namespace lcd

// The LCD control register. Each flag holds its bit masked in place (0x80 or
// 0 for lcd_enable); a direct write may store 1 or 0. Readers test non-zero.
class LCDCRegister {
  public:
    static constexpr uint8_t LCD_ENABLE = 0x80;
    static constexpr uint8_t WINDOWMAP_SELECT = 0x40;
    static constexpr uint8_t WINDOW_ENABLE = 0x20;
    static constexpr uint8_t TILEDATA_SELECT = 0x10;
    static constexpr uint8_t BACKGROUNDMAP_SELECT = 0x08;
    static constexpr uint8_t SPRITE_HEIGHT = 0x04;
    static constexpr uint8_t SPRITE_ENABLE = 0x02;
    static constexpr uint8_t BACKGROUND_ENABLE = 0x01;

    explicit LCDCRegister(uint8_t value = 0) noexcept { set(value); }

    void set(uint8_t v) noexcept {
        value = v;
        lcd_enable = v & LCD_ENABLE;
        windowmap_select = v & WINDOWMAP_SELECT;
        window_enable = v & WINDOW_ENABLE;
        tiledata_select = v & TILEDATA_SELECT;
        backgroundmap_select = v & BACKGROUNDMAP_SELECT;
        sprite_height = v & SPRITE_HEIGHT;
        sprite_enable = v & SPRITE_ENABLE;
        background_enable = v & BACKGROUND_ENABLE;
    }

    uint8_t value = 0;
    uint8_t lcd_enable = 0;
    uint8_t windowmap_select = 0;
    uint8_t window_enable = 0;
    uint8_t tiledata_select = 0;
    uint8_t backgroundmap_select = 0;
    uint8_t sprite_height = 0;
    uint8_t sprite_enable = 0;
    uint8_t background_enable = 0;
};

// A palette register: lookup[i] is the shade (0..3) that colour number i maps to.
class PaletteRegister {
  public:
    explicit PaletteRegister(uint8_t v = 0) noexcept { set(v); }

    // True when the value differs from the stored one (and the lookup was rebuilt).
    bool set(uint8_t v) noexcept {
        if (v == value) return false;
        value = v;
        for (unsigned i = 0; i < 4; ++i) lookup[i] = (v >> (2 * i)) & 3u;
        return true;
    }

    // Shade of colour number i; i is taken modulo 4 so it always stays in the table.
    uint32_t getcolor(uint8_t i) const noexcept { return lookup[i & 3u]; }

    uint8_t value = 0;
    std::array<uint8_t, 4> lookup{};
};

class LCD {
  public:
    LCD() noexcept = default;

    // (WX - 7, WY): the window's top-left corner on the screen.
    std::pair<int, int> getwindowpos() const noexcept { return {WX - 7, WY}; }
    // (SCX, SCY)
    std::pair<int, int> getviewport() const noexcept { return {SCX, SCY}; }

    // The 8360-byte block, the same in every version (the contract of utils.hpp).
    bool save_state(utils::IntIOInterface &f) noexcept;
    bool parse_state(utils::IntIOInterface &f, int state_version) noexcept;
    void commit_state(int state_version) noexcept;
    bool load_state(utils::IntIOInterface &f, int state_version) noexcept {
        return parse_state(f, state_version) && (commit_state(state_version), true);
    }

    std::array<uint8_t, lcd::VIDEO_RAM> VRAM{};
    std::array<uint8_t, lcd::OBJECT_ATTRIBUTE_MEMORY> OAM{};
    uint8_t SCY = 0;
    uint8_t SCX = 0;
    uint8_t WY = 0;
    uint8_t WX = 0;
    LCDCRegister LCDC{0};
    PaletteRegister BGP{0xFC};
    PaletteRegister OBP0{0xFF};
    PaletteRegister OBP1{0xFF};

  private:
    std::array<uint8_t, lcd::LCD_STATE_BYTES> pending_{};
};

} // namespace zemno::core
