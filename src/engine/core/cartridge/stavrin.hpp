#pragma once
// The cartridge: ROM banks, 16 external RAM banks, the shared bank registers,
// the battery file and the cartridge block of the save state. Bank
// controllers derive from BaseMBC; ROMOnly lives here too.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/cartridge/horolin.hpp"
#include "host.hpp"
#include "utils.hpp"

namespace zemno::core::cartridge {

namespace stavrin {

inline constexpr size_t ROM_BANK_SIZE = 0x4000;
inline constexpr size_t RAM_BANK_SIZE = 0x2000;
inline constexpr int RAM_BANKS = 16;
inline constexpr size_t TITLE_ADDRESS = 0x134;
inline constexpr size_t TITLE_LENGTH = 14;
inline constexpr size_t CGB_FLAG_ADDRESS = 0x143;
inline constexpr const char *BATTERY_SUFFIX = ".ram";

inline constexpr const char *LOG_NO_RAM_FILE = "No RAM file found. Skipping.";
inline constexpr const char *LOG_RAM_FILE_SHORT =
    "RAM file %s holds %zu of %zu bytes. The rest of the RAM stays zero.";
inline constexpr const char *LOG_RAM_SAVED = "RAM saved.";
inline constexpr const char *LOG_RAM_LOADED = "RAM loaded.";
inline constexpr const char *LOG_READING_INVALID = "Reading address invalid: %u";
inline constexpr const char *LOG_INVALID_OVERRIDE_ADDRESS = "Invalid override address: 0x%x";
inline constexpr const char *LOG_INVALID_OVERRIDE_BANK = "Invalid override bank: %lld. The ROM has %d banks.";
inline constexpr const char *LOG_OVERWRITE =
    "Performing overwrite on address: 0x%llx:0x%x. New value: 0x%x Old value: %u";
inline constexpr const char *LOG_SWITCHING_BANK = "Switching bank 0x%.4x, 0x%.2x";
inline constexpr const char *LOG_UNEXPECTED_WRITE = "Unexpected write to 0x%.4x, value: 0x%.2x";
inline constexpr const char *MSG_CANNOT_SET_ITEM = "Cannot set item in MBC";
inline constexpr const char *MSG_RAM_COUNT = "external_ram_count must be between 1 and 16, got %d";
inline constexpr const char *MSG_NO_ROM_BANKS = "rombanks must hold at least one bank of 16384 bytes";
inline constexpr const char *MSG_ROM_SIZE =
    "ROM image of %zu bytes is not a whole number of 16384-byte banks";
inline constexpr const char *MSG_STATE_TRUNCATED = "Cartridge state block is truncated";

inline constexpr const char *CONTEXT_BASE_GETITEM = "zemno.core.cartridge.stavrin.BaseMBC.getitem";
inline constexpr const char *CONTEXT_BASE_SETITEM = "zemno.core.cartridge.stavrin.BaseMBC.setitem";
inline constexpr const char *CONTEXT_BASE_OVERRIDEITEM = "zemno.core.cartridge.stavrin.BaseMBC.overrideitem";
inline constexpr const char *CONTEXT_BASE_SAVE_RAM = "zemno.core.cartridge.stavrin.BaseMBC.save_ram";
inline constexpr const char *CONTEXT_BASE_LOAD_RAM = "zemno.core.cartridge.stavrin.BaseMBC.load_ram";
inline constexpr const char *CONTEXT_ROMONLY_SETITEM = "zemno.core.cartridge.stavrin.ROMOnly.setitem";
inline constexpr const char *CONTEXT_BASE_SAVE_STATE = "zemno.core.cartridge.stavrin.BaseMBC.save_state";
inline constexpr const char *CONTEXT_BASE_LOAD_STATE = "zemno.core.cartridge.stavrin.BaseMBC.load_state";

inline constexpr Logger logger{"zemno.core.cartridge.stavrin"};

} // namespace stavrin

// The ROM image as [bank][offset] rows of one writable buffer, which `owner`
// keeps alive; copies of the view share that buffer.
struct RomBanks {
    uint8_t *data = nullptr;
    size_t count = 0;
    std::shared_ptr<void> owner;

    uint8_t *operator[](size_t bank) const noexcept { return data + bank * stavrin::ROM_BANK_SIZE; }
    size_t size() const noexcept { return count; }
};

// Takes over a whole ROM image (no copy); its length must be a positive multiple of 16 KiB.
RomBanks make_rombanks(std::vector<uint8_t> image);

// A cartridge block as read from a stream, before anything of it is applied.
struct StateBlock {
    uint8_t rombank_selected = 0, rambank_selected = 0, rambank_enabled = 0, memorymodel = 0;
    std::vector<uint8_t> ram; // the banks in use, sized once when the cartridge is made
    std::array<uint8_t, horolin::BLOCK_SIZE> clock{};
};

// The seven constructor arguments of every controller, gathered in one value.
struct ControllerArguments {
    std::string filename;
    RomBanks rombanks;
    int external_ram_count = 1;
    uint8_t carttype = 0;
    bool sram = false, battery = false, horolin_enabled = false;
};

class BaseMBC {
  public:
    // Raises ValueError for a RAM-bank count outside 1-16; file errors of an
    // existing battery or clock file propagate.
    BaseMBC(const std::string &filename, RomBanks rombanks, int external_ram_count, uint8_t carttype,
            bool sram, bool battery, bool horolin_enabled);
    explicit BaseMBC(const ControllerArguments &a)
        : BaseMBC(a.filename, a.rombanks, a.external_ram_count, a.carttype, a.sram, a.battery,
                  a.horolin_enabled) {}
    virtual ~BaseMBC() = default;
    BaseMBC(const BaseMBC &) = delete;
    BaseMBC &operator=(const BaseMBC &) = delete;

    // The cartridge block (the contract of utils.hpp); controllers with a tail of
    // their own replace the first three.
    virtual bool save_state(utils::IntIOInterface &f) noexcept;
    virtual bool parse_state(utils::IntIOInterface &f, int state_version) noexcept;
    virtual void commit_state(int state_version) noexcept;
    bool load_state(utils::IntIOInterface &f, int state_version) noexcept {
        return parse_state(f, state_version) && (commit_state(state_version), true);
    }
    void save_ram(utils::IntIOInterface &f);
    // Reads the RAM banks until the stream ends; returns the bytes read.
    size_t load_ram(utils::IntIOInterface &f);
    void init_rambanks(uint8_t count) noexcept;
    static std::string getgamename(const RomBanks &rombanks);

    virtual uint8_t getitem(uint16_t address) noexcept;
    virtual void setitem(uint16_t address, uint8_t value) noexcept;
    void overrideitem(int64_t rom_bank, uint16_t address, uint8_t value) noexcept;

    // Writes the battery file, then the clock file. A battery failure is raised
    // after the clock has been written; a clock failure is reported.
    void stop();
    std::string repr() const;

    // Points rom_low/rom_high at the banks the registers select.
    virtual void update_mapping() noexcept;

    // Fast ROM path: the 16 KiB windows mapped at 0x0000-0x3FFF and 0x4000-0x7FFF.
    const uint8_t *rom_low = nullptr;
    const uint8_t *rom_high = nullptr;

    std::string filename; // battery file: ROM path + ".ram"
    std::string gamename; // UTF-8, one code point per title byte
    RomBanks rombanks;
    std::array<std::array<uint8_t, stavrin::RAM_BANK_SIZE>, stavrin::RAM_BANKS> rambanks{};
    uint8_t carttype = 0;
    bool battery = false;
    bool horolin_enabled = false;
    std::unique_ptr<Horolin> horolin;
    uint8_t memorymodel = 0;
    uint8_t rambank_enabled = 0; // truth value; a loaded byte is kept as read
    int external_ram_count = 1;
    int external_rom_count = 0;
    bool rambank_initialized = false;
    uint16_t rambank_selected = 0;
    uint16_t rombank_selected = 1;

  protected:
    // The base block (registers, RAM, clock), without a controller's own tail:
    // written, read into pending_, and applied from it.
    void write_block(utils::IntIOInterface &f);
    void read_block(utils::IntIOInterface &f);
    void apply_block() noexcept;
    // The byte stored in the block's mode field, and how a loaded one is applied.
    virtual uint8_t memorymodel_state_byte() const noexcept { return memorymodel; }
    virtual void apply_registers(const StateBlock &block) noexcept;

    StateBlock pending_;

    uint8_t read_ram(uint16_t address) noexcept {
        return rambanks[rambank_selected % external_ram_count][address - 0xA000];
    }
    // Reduced like the read path, so a write always lands in a bank that reads
    // and the battery file see (also for a bank number from a loaded state).
    void write_ram(uint16_t address, uint8_t value) noexcept {
        rambanks[rambank_selected % external_ram_count][address - 0xA000] = value;
    }
};

class ROMOnly final : public BaseMBC {
  public:
    using BaseMBC::BaseMBC;
    void setitem(uint16_t address, uint8_t value) noexcept override;
};

} // namespace zemno::core::cartridge
