/*
 * Builds a 9-bit ROM bank number from two write ranges and remaps after each half. The save-state
 * hooks split that number again, because its ninth bit is stored in the mode byte.
 */
#include "core/cartridge/tessel5.hpp"

#include "host.hpp"

namespace zemno::core::cartridge {

void Tessel5::setitem(uint16_t address, uint8_t value) noexcept {
    if (address < 0x2000) {
        // Compares the whole byte, so 0x1A turns RAM off here.
        rambank_enabled = value == 0x0A;
    } else if (address < 0x3000) {
        rombank_selected = (rombank_selected & 0x100) | value;
        update_mapping();
    } else if (address < 0x4000) {
        // Each half keeps the other's bits: 0x34 written below 0x3000 and then 1 here give bank
        // 0x134. Bank 0 is not replaced by 1.
        rombank_selected = (rombank_selected & 0xFF) | ((value & 1) << 8);
        update_mapping();
    } else if (address < 0x6000) {
        rambank_selected = value & 0x0F;
    } else if (address >= 0xA000 && address < 0xC000) {
        if (rambank_enabled)
            write_ram(address, value);
    } else {
        ZEMNO_GUARD(tessel5::CONTEXT_SETITEM,
                    tessel5::logger.error(stavrin::LOG_UNEXPECTED_WRITE, address, value));
    }
}

uint8_t Tessel5::memorymodel_state_byte() const noexcept {
    return static_cast<uint8_t>((memorymodel & ~1u) | ((rombank_selected >> 8) & 1));
}

void Tessel5::apply_registers(const StateBlock &block) noexcept {
    // The base goes first so that the two fields below overwrite its values with the rejoined bank
    // and the mode without its borrowed bit.
    BaseMBC::apply_registers(block);
    rombank_selected = static_cast<uint16_t>(block.rombank_selected | ((block.memorymodel & 1) << 8));
    memorymodel = block.memorymodel & ~1u;
}

} // namespace zemno::core::cartridge
