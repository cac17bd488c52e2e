/*
 * Saves and restores video memory, object attributes and eight registers as one fixed-order block.
 * Loading stages the bytes in pending_, and commit_state then unpacks them.
 */
#include "core/lcd.hpp"

#include <algorithm>

#include "host.hpp"

namespace zemno::core {

bool LCD::save_state(utils::IntIOInterface &f) noexcept {
    return utils::save_block(f, lcd::CONTEXT_LCD_SAVE, [&] {
        f.write_bytes(VRAM.data(), VRAM.size());
        f.write_bytes(OAM.data(), OAM.size());
        // This order must match the reads in commit_state, as the bytes carry no labels.
        for (uint8_t b : {LCDC.value, BGP.value, OBP0.value, OBP1.value, SCY, SCX, WY, WX})
            f.write(b);
    });
}

bool LCD::parse_state(utils::IntIOInterface &f, int) noexcept {
    return utils::parse_block(f, lcd::CONTEXT_LCD_LOAD, [&] {
        for (uint8_t &b : pending_)
            b = f.read();
    });
}

void LCD::commit_state(int) noexcept {
    const uint8_t *p = pending_.data();
    std::copy(p, p + VRAM.size(), VRAM.begin());
    p += VRAM.size();
    std::copy(p, p + OAM.size(), OAM.begin());
    p += OAM.size();
    // Goes through set so the decoded flags, and below it the palette lookups, follow the restored
    // byte.
    LCDC.set(*p++);
    BGP.set(*p++);
    OBP0.set(*p++);
    OBP1.set(*p++);
    SCY = *p++;
    SCX = *p++;
    WY = *p++;
    WX = *p++;
}

} // namespace zemno::core
