#include "core/lcd.hpp"

#include <algorithm>

#include "host.hpp"

namespace zemno::core {

bool LCD::save_state(utils::IntIOInterface &f) noexcept {
    try {
        f.write_bytes(VRAM.data(), VRAM.size());
        f.write_bytes(OAM.data(), OAM.size());
        f.write(LCDC.value);
        f.write(BGP.value);
        f.write(OBP0.value);
        f.write(OBP1.value);
        f.write(SCY);
        f.write(SCX);
        f.write(WY);
        f.write(WX);
    } catch (...) {
        host::report_current_exception(lcd::CONTEXT_LCD_SAVE);
        return false;
    }
    return !f.failed();
}

bool LCD::load_state(utils::IntIOInterface &f, int) noexcept {
    std::array<uint8_t, lcd::LCD_STATE_BYTES> block;
    try {
        for (uint8_t &b : block) b = f.read();
    } catch (...) {
        host::report_current_exception(lcd::CONTEXT_LCD_LOAD);
        return false;
    }
    if (f.failed()) return false;

    const uint8_t *p = block.data();
    std::copy(p, p + VRAM.size(), VRAM.begin());
    p += VRAM.size();
    std::copy(p, p + OAM.size(), OAM.begin());
    p += OAM.size();
    LCDC.set(*p++);
    BGP.set(*p++);
    OBP0.set(*p++);
    OBP1.set(*p++);
    SCY = *p++;
    SCX = *p++;
    WY = *p++;
    WX = *p++;
    return true;
}

} // namespace zemno::core
