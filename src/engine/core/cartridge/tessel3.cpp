/*
 * Decodes writes by address range into RAM enable, ROM bank, RAM or clock selection, and clock
 * commands. The selection made at 0x4000-0x5FFF decides where a later write to 0xA000-0xBFFF goes,
 * provided the enable switch is on. Only a ROM bank change remaps the windows.
 */
#include "core/cartridge/tessel3.hpp"

#include "host.hpp"

namespace zemno::core::cartridge {

void Tessel3::setitem(uint16_t address, uint8_t value) noexcept {
    if (address < 0x2000) {
        rambank_enabled = (value & 0x0F) == 0x0A;
        // Any value without 0x0A in its low nibble disables RAM, but only a non-zero one is
        // logged.
        if (!rambank_enabled && value != 0x00)
            ZEMNO_GUARD(tessel3::CONTEXT_SETITEM,
                        tessel3::logger.warning(tessel3::LOG_UNEXPECTED_COMMAND, address, value));
    } else if (address < 0x4000) {
        rombank_selected = value & 0x7F;
        // Tested after masking, so 0x80 selects bank 1 just as 0x00 does.
        if (rombank_selected == 0)
            rombank_selected = 1;
        update_mapping();
    } else if (address < 0x6000) {
        // Stored unchecked; a number such as 0x05 is only rejected when data is written through
        // it.
        rambank_selected = value;
    } else if (address < 0x8000) {
        if (horolin_enabled)
            horolin->writecommand(value);
        else
            ZEMNO_GUARD(tessel3::CONTEXT_SETITEM,
                        tessel3::logger.warning(tessel3::LOG_HOROLIN_NOT_PRESENT, address, value));
    } else if (address >= 0xA000 && address < 0xC000) {
        if (!rambank_enabled)
            return;
        if (rambank_selected <= 0x03) {
            // Reduced like the read path, so a write is never lost outside the banks in use.
            write_ram(address, value);
        } else if (horolin_enabled && rambank_selected >= 0x08 && rambank_selected <= 0x0C) {
            horolin->setregister(static_cast<uint8_t>(rambank_selected), value);
        } else {
            ZEMNO_GUARD(tessel3::CONTEXT_SETITEM,
                        tessel3::logger.error(tessel3::LOG_INVALID_RAM_BANK, rambank_selected));
        }
    } else {
        ZEMNO_GUARD(tessel3::CONTEXT_SETITEM, tessel3::logger.error(tessel3::LOG_INVALID_WRITE, address));
    }
}

} // namespace zemno::core::cartridge
