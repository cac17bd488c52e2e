/*
 * Maps ROM and RAM banks from two small registers and a mode bit. Writes to any of these end in
 * update_mapping, which works out the bank numbers and the ROM windows that getitem then indexes
 * directly. RAM accesses first pass the enable switch and derive their bank at the moment of
 * access. Loading has two stages: parse_state fills staging registers, and commit_state makes them
 * live and remaps.
 */
#include "core/cartridge/tessel1.hpp"

#include "errors.hpp"

namespace zemno::core::cartridge {

Tessel1::Tessel1(const std::string &filename, RomBanks rombanks, int external_ram_count, uint8_t carttype,
                 bool sram, bool battery, bool horolin_enabled)
    : BaseMBC(filename, std::move(rombanks), external_ram_count, carttype, sram, battery, horolin_enabled) {
    bank_select_register1 = 1;
    bank_select_register2 = 0;
    // Must run in this constructor: a virtual call made while the base is being built would not
    // reach this override.
    update_mapping();
}

// Needs a non-zero external_rom_count. With 64 banks, upper register 3 and lower register 5, upper
// is 96 % 64 = 32 and the high bank is 32 | 5 = 37. With 16 banks and lower register 18,
// high_bank_ stays 18 while the window shows bank 18 % 16 = 2.
void Tessel1::update_mapping() noexcept {
    const unsigned n = static_cast<unsigned>(external_rom_count);
    const unsigned upper = (bank_select_register2 * 32u) % n;
    low_bank_ = static_cast<uint16_t>(memorymodel == 1 ? upper : 0);
    // The OR comes after the remainder; the bank read is reduced once more.
    high_bank_ = static_cast<uint16_t>(upper | bank_select_register1);
    rom_low = rombanks[low_bank_];
    rom_high = rombanks[high_bank_ % n];
}

uint8_t Tessel1::getitem(uint16_t address) noexcept {
    if (address < 0x4000) {
        rombank_selected = low_bank_;
        return rom_low[address];
    }
    if (address < 0x8000) {
        rombank_selected = high_bank_;
        return rom_high[address - 0x4000];
    }
    if (address >= 0xA000 && address < 0xC000) {
        if (!rambank_enabled)
            return 0xFF;
        rambank_selected = ram_bank();
        return read_ram(address);
    }
    ZEMNO_GUARD(tessel1::CONTEXT_GETITEM, tessel1::logger.error(stavrin::LOG_READING_INVALID, address));
    return 0;
}

void Tessel1::setitem(uint16_t address, uint8_t value) noexcept {
    if (address < 0x2000) {
        rambank_enabled = (value & 0x0F) == 0x0A;
    } else if (address < 0x4000) {
        bank_select_register1 = value & 0x1F;
        // The zero test follows the 5-bit mask, so 0x20 also becomes 1; with upper register 1 that
        // selects bank 33, not 32.
        if (bank_select_register1 == 0)
            bank_select_register1 = 1;
        update_mapping();
    } else if (address < 0x6000) {
        bank_select_register2 = value & 0x03;
        update_mapping();
    } else if (address < 0x8000) {
        memorymodel = value & 0x01;
        update_mapping();
    } else if (address >= 0xA000 && address < 0xC000) {
        if (!rambank_enabled)
            return;
        rambank_selected = ram_bank();
        write_ram(address, value);
    } else {
        ZEMNO_GUARD(tessel1::CONTEXT_SETITEM, tessel1::logger.error(tessel1::LOG_INVALID_WRITE, address));
    }
}

bool Tessel1::save_state(utils::IntIOInterface &f) noexcept {
    return utils::save_block(f, tessel1::CONTEXT_SAVE_STATE, [&] {
        write_block(f);
        f.write(bank_select_register1);
        f.write(bank_select_register2);
    });
}

bool Tessel1::parse_state(utils::IntIOInterface &f, int state_version) noexcept {
    return utils::parse_block(f, tessel1::CONTEXT_LOAD_STATE, [&] {
        // Comes first because the branch for older streams reads the bank number from this block.
        read_block(f);
        if (state_version >= tessel1::REGISTERS_VERSION) {
            pending_registers_[0] = f.read();
            pending_registers_[1] = f.read();
        } else {
            // Older streams hold only the selected bank; split it into the two registers.
            pending_registers_[0] = pending_.rombank_selected & 0x1F;
            // Bank 37 gives 5 for the lower register and 1 here, as 1 * 32 + 5 = 37.
            pending_registers_[1] = (pending_.rombank_selected >> 5) & 0x03;
        }
    });
}

void Tessel1::commit_state(int state_version) noexcept {
    apply_block();
    bank_select_register1 = pending_registers_[0];
    bank_select_register2 = pending_registers_[1];
    if (state_version < tessel1::REGISTERS_VERSION)
        rambank_selected = bank_select_register2;
    // Stays last, since the mapping is computed from the registers restored above.
    update_mapping();
}

} // namespace zemno::core::cartridge
