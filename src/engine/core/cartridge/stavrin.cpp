/*
 * Holds a cartridge's ROM and RAM banks and serves the reads and writes that reach it.
 * make_rombanks turns a ROM image into a shared view of 16 KiB banks; the BaseMBC constructor
 * takes such a view, clears the RAM and loads a battery file if one exists. A change of ROM bank
 * takes effect through update_mapping, which repoints the two windows getitem reads from. Saving
 * writes registers, RAM and clock straight to the stream, while loading first gathers them in
 * pending_ and then applies them.
 */
#include "core/cartridge/stavrin.hpp"

#include <cstdio>
#include <cstring>
#include <exception>

#include "errors.hpp"
#include "files.hpp"

namespace zemno::core::cartridge {

RomBanks make_rombanks(std::vector<uint8_t> image) {
    // The empty test is needed on its own because 0 is also a multiple of the bank size. An image
    // of 32768 bytes passes and gives 2 banks.
    if (image.empty() || image.size() % stavrin::ROM_BANK_SIZE != 0) {
        char message[96];
        std::snprintf(message, sizeof message, stavrin::MSG_ROM_SIZE, image.size());
        raise(ErrorType::Value, message);
    }
    // The vector moves into shared storage before its address is taken, so data stays valid for as
    // long as some copy of the view holds the owner.
    auto storage = std::make_shared<std::vector<uint8_t>>(std::move(image));
    return RomBanks{storage->data(), storage->size() / stavrin::ROM_BANK_SIZE, storage};
}

BaseMBC::BaseMBC(const std::string &rom_filename, RomBanks banks, int ram_count, uint8_t type, bool,
                 bool battery_flag, bool clock) {
    // Both checks come before anything uses the values: the RAM count is a divisor in read_ram and
    // write_ram, and the bank count is one in update_mapping.
    if (ram_count < 1 || ram_count > stavrin::RAM_BANKS) {
        char message[96];
        std::snprintf(message, sizeof message, stavrin::MSG_RAM_COUNT, ram_count);
        raise(ErrorType::Value, message);
    }
    if (banks.size() == 0 || !banks.data)
        raise(ErrorType::Value, stavrin::MSG_NO_ROM_BANKS);

    filename = rom_filename + stavrin::BATTERY_SUFFIX;
    rombanks = std::move(banks);
    carttype = type;
    battery = battery_flag;
    horolin_enabled = clock;
    if (horolin_enabled)
        horolin = std::make_unique<Horolin>(rom_filename);
    rambank_initialized = false;
    external_rom_count = static_cast<int>(rombanks.size());
    external_ram_count = ram_count;
    init_rambanks(static_cast<uint8_t>(ram_count));
    // Sized here once, so read_block knows how many RAM bytes to expect and apply_block can copy
    // whole banks without a length check.
    pending_.ram.resize(static_cast<size_t>(ram_count) * stavrin::RAM_BANK_SIZE);
    gamename = getgamename(rombanks);
    memorymodel = 0;
    rambank_enabled = 0;
    rambank_selected = 0;
    rombank_selected = 1;
    // The mapping needs rombanks and rombank_selected, so it follows both. A derived override
    // cannot run yet, because the derived part of the object does not exist during this
    // constructor.
    BaseMBC::update_mapping();

    if (!files::file_exists(filename)) {
        stavrin::logger.info("%s", stavrin::LOG_NO_RAM_FILE);
        return;
    }
    // The banks in use and no more: a longer file leaves its tail unread.
    const size_t expected = static_cast<size_t>(external_ram_count) * stavrin::RAM_BANK_SIZE;
    // The RAM was zeroed above, so whatever a short file does not cover stays zero.
    utils::MemoryIO io(files::read_file_head(filename, expected));
    const size_t loaded = load_ram(io);
    if (loaded < expected)
        stavrin::logger.warning(stavrin::LOG_RAM_FILE_SHORT, filename.c_str(), loaded, expected);
}

void BaseMBC::update_mapping() noexcept {
    rom_low = rombanks[0];
    // Bank numbers wrap at the ROM's size: 5 in a 4-bank ROM selects bank 1, and the initial 1 in
    // a 1-bank ROM selects bank 0. Code that changes rombank_selected must call this again, or
    // rom_high keeps pointing at the old bank.
    rom_high = rombanks[rombank_selected % rombanks.size()];
}

// Clears all 16 banks whatever count is passed; the argument is ignored.
void BaseMBC::init_rambanks(uint8_t) noexcept {
    rambank_initialized = true;
    for (auto &bank : rambanks)
        bank.fill(0);
}

std::string BaseMBC::getgamename(const RomBanks &banks) {
    const uint8_t *title = banks[0] + stavrin::TITLE_ADDRESS;
    size_t length = stavrin::TITLE_LENGTH;
    // Only trailing zero bytes are cut; a zero inside the title stays in the name. An all-zero
    // title gives an empty string.
    while (length > 0 && title[length - 1] == 0)
        --length;
    // Each byte is one character (code point 0-255), kept as UTF-8.
    std::string name;
    for (size_t i = 0; i < length; ++i) {
        uint8_t c = title[i];
        if (c < 0x80) {
            name += static_cast<char>(c);
        } else {
            // Values from 0x80 up need two bytes: 0xE9 becomes 0xC3 0xA9.
            name += static_cast<char>(0xC0 | (c >> 6));
            name += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return name;
}

// Writes the banks in use back to back with no header, so 4 banks make 32768 bytes. The battery
// file and the save state share this layout.
void BaseMBC::save_ram(utils::IntIOInterface &f) {
    for (int bank = 0; bank < external_ram_count; ++bank)
        f.write_bytes(rambanks[bank].data(), stavrin::RAM_BANK_SIZE);
    ZEMNO_GUARD(stavrin::CONTEXT_BASE_SAVE_RAM, stavrin::logger.debug("%s", stavrin::LOG_RAM_SAVED));
}

size_t BaseMBC::load_ram(utils::IntIOInterface &f) {
    size_t loaded = 0;
    for (int bank = 0; bank < external_ram_count; ++bank) {
        for (uint8_t &byte : rambanks[bank]) {
            uint8_t value = f.read();
            // The failure test comes before the store, so the value from a failed read does not
            // overwrite RAM or count as loaded.
            if (f.failed())
                return loaded;
            byte = value;
            ++loaded;
        }
    }
    ZEMNO_GUARD(stavrin::CONTEXT_BASE_LOAD_RAM, stavrin::logger.debug("%s", stavrin::LOG_RAM_LOADED));
    return loaded;
}

uint8_t BaseMBC::getitem(uint16_t address) noexcept {
    if (address < 0x4000)
        return rom_low[address];
    if (address < 0x8000)
        return rom_high[address - 0x4000];
    if (address >= 0xA000 && address < 0xC000) {
        if (!rambank_enabled)
            return 0xFF;
        // The clock test comes before the RAM read because clock registers are chosen through the
        // same selector. On a cartridge without a clock these numbers fall through to read_ram,
        // where 8 with 4 banks means bank 0.
        if (horolin_enabled && rambank_selected >= 0x08 && rambank_selected <= 0x0C)
            return horolin->getregister(static_cast<uint8_t>(rambank_selected));
        return read_ram(address);
    }
    ZEMNO_GUARD(stavrin::CONTEXT_BASE_GETITEM, stavrin::logger.error(stavrin::LOG_READING_INVALID, address));
    return 0;
}

// The base class accepts no writes and merely reports them; a controller overrides this with its
// own register ranges.
void BaseMBC::setitem(uint16_t, uint8_t) noexcept {
    host::report(stavrin::CONTEXT_BASE_SETITEM, ErrorType::Generic, stavrin::MSG_CANNOT_SET_ITEM);
}

// Patches one ROM byte, with address as the offset inside the bank. Bank numbers are checked here,
// not wrapped. The change shows at once through rom_low and rom_high, and in other copies of the
// RomBanks view, because they share the buffer.
void BaseMBC::overrideitem(int64_t rom_bank, uint16_t address, uint8_t value) noexcept {
    try {
        if (address >= 0x4000) {
            stavrin::logger.error(stavrin::LOG_INVALID_OVERRIDE_ADDRESS, address);
            return;
        }
        if (rom_bank < 0 || rom_bank >= external_rom_count) {
            stavrin::logger.error(stavrin::LOG_INVALID_OVERRIDE_BANK, static_cast<long long>(rom_bank),
                                  external_rom_count);
            return;
        }
        uint8_t *byte = rombanks[static_cast<size_t>(rom_bank)] + address;
        // The old value is logged before the store; if logging throws, the ROM byte is left as it
        // was.
        stavrin::logger.debug(stavrin::LOG_OVERWRITE, static_cast<unsigned long long>(rom_bank), address,
                              value, *byte);
        *byte = value;
    } catch (...) {
        host::report_current_exception(stavrin::CONTEXT_BASE_OVERRIDEITEM);
    }
}

void BaseMBC::stop() {
    std::exception_ptr battery_error;
    try {
        files::replace_file(filename, [this](utils::IntIOInterface &f) { save_ram(f); });
    } catch (...) {
        battery_error = std::current_exception();
    }
    // The clock is written even when the battery file was not; it reports its own failure.
    if (horolin_enabled)
        horolin->stop();
    if (battery_error)
        std::rethrow_exception(battery_error);
}

// The block carries no lengths or version, so read_block must take the same fields in the same
// order, for a cartridge with the same RAM count and clock setting. One RAM bank plus a clock
// makes 4 + 8192 + 6 = 8202 bytes.
void BaseMBC::write_block(utils::IntIOInterface &f) {
    f.write(static_cast<uint8_t>(rombank_selected));
    f.write(static_cast<uint8_t>(rambank_selected));
    f.write(rambank_enabled);
    f.write(memorymodel_state_byte());
    save_ram(f);
    if (horolin_enabled)
        horolin->write_block(f);
}

void BaseMBC::read_block(utils::IntIOInterface &f) {
    pending_.rombank_selected = f.read();
    pending_.rambank_selected = f.read();
    pending_.rambank_enabled = f.read();
    pending_.memorymodel = f.read();
    for (uint8_t &byte : pending_.ram)
        byte = f.read();
    if (horolin_enabled)
        for (uint8_t &byte : pending_.clock)
            byte = f.read();
}

// Bank numbers are stored as read; update_mapping and the RAM accessors reduce them on use. A
// controller that treats the mode byte differently overrides this.
void BaseMBC::apply_registers(const StateBlock &block) noexcept {
    rombank_selected = block.rombank_selected;
    rambank_selected = block.rambank_selected;
    rambank_enabled = block.rambank_enabled;
    memorymodel = block.memorymodel;
}

void BaseMBC::apply_block() noexcept {
    apply_registers(pending_);
    for (int bank = 0; bank < external_ram_count; ++bank)
        std::memcpy(rambanks[bank].data(), pending_.ram.data() + bank * stavrin::RAM_BANK_SIZE,
                    stavrin::RAM_BANK_SIZE);
    ZEMNO_GUARD(stavrin::CONTEXT_BASE_LOAD_RAM, stavrin::logger.debug("%s", stavrin::LOG_RAM_LOADED));
    if (horolin_enabled)
        horolin->apply_block(pending_.clock);
    // Must follow apply_registers, since the ROM window is derived from the rombank_selected just
    // loaded.
    update_mapping();
}

bool BaseMBC::save_state(utils::IntIOInterface &f) noexcept {
    return utils::save_block(f, stavrin::CONTEXT_BASE_SAVE_STATE, [&] { write_block(f); });
}

// Reads into pending_ without touching live registers or RAM; load_state calls commit_state only
// if this returns true.
bool BaseMBC::parse_state(utils::IntIOInterface &f, int) noexcept {
    return utils::parse_block(f, stavrin::CONTEXT_BASE_LOAD_STATE, [&] { read_block(f); });
}

void BaseMBC::commit_state(int) noexcept {
    apply_block();
}

std::string BaseMBC::repr() const {
    auto flag = [](bool b) { return std::string(b ? "True" : "False"); };
    char type[8];
    std::snprintf(type, sizeof type, "0x%x", carttype);
    return "Cartridge:\nFilename: " + filename + "\nGame name: " + gamename +
           "\nGB Color: " + flag(rombanks[0][stavrin::CGB_FLAG_ADDRESS] == 0x80) +
           "\nCartridge type: " + type + "\nNumber of ROM banks: " + std::to_string(external_rom_count) +
           "\nActive ROM bank: " + std::to_string(rombank_selected) +
           "\nNumber of RAM banks: " + std::to_string(stavrin::RAM_BANKS) +
           "\nActive RAM bank: " + std::to_string(rambank_selected) + "\nBattery: " + flag(battery) +
           "\nHorolin: " + (horolin ? horolin->repr() : std::string("None"));
}

void ROMOnly::setitem(uint16_t address, uint8_t value) noexcept {
    if (address >= 0x2000 && address < 0x4000) {
        // The zero test comes before the mask: even values from 2 up select bank 0.
        uint8_t v = value ? value : 1;
        // Writing 0 becomes 1 and selects bank 1, 2 selects bank 0 and 3 selects bank 1. The log
        // below shows the value before the mask.
        rombank_selected = v & 1;
        update_mapping();
        ZEMNO_GUARD(stavrin::CONTEXT_ROMONLY_SETITEM,
                    stavrin::logger.debug(stavrin::LOG_SWITCHING_BANK, address, v));
    } else if (address >= 0xA000 && address < 0xC000) {
        write_ram(address, value);
    } else {
        ZEMNO_GUARD(stavrin::CONTEXT_ROMONLY_SETITEM,
                    stavrin::logger.warning(stavrin::LOG_UNEXPECTED_WRITE, address, value));
    }
}

} // namespace zemno::core::cartridge
