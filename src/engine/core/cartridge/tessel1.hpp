#pragma once
// Bank controller of cartridge types 0x01-0x03: a 5-bit ROM bank register,
// a 2-bit upper register and two banking modes.
#include <cstdint>
#include <string>

#include "core/cartridge/stavrin.hpp"
#include "host.hpp"
#include "utils.hpp"

namespace zemno::core::cartridge {

namespace tessel1 {

inline constexpr const char *LOG_INVALID_WRITE = "Invalid writing address: 0x%x";
inline constexpr const char *CONTEXT_GETITEM = "zemno.core.cartridge.tessel1.Tessel1.getitem";
inline constexpr const char *CONTEXT_SETITEM = "zemno.core.cartridge.tessel1.Tessel1.setitem";
inline constexpr const char *CONTEXT_SAVE_STATE = "zemno.core.cartridge.tessel1.Tessel1.save_state";
inline constexpr const char *CONTEXT_LOAD_STATE = "zemno.core.cartridge.tessel1.Tessel1.load_state";
// Streams from this version on carry the two register bytes after the base block.
inline constexpr int REGISTERS_VERSION = 3;

inline constexpr Logger logger{"zemno.core.cartridge.tessel1"};

} // namespace tessel1

class Tessel1 final : public BaseMBC {
  public:
    Tessel1(const std::string &filename, RomBanks rombanks, int external_ram_count, uint8_t carttype,
            bool sram, bool battery, bool horolin_enabled);
    explicit Tessel1(const ControllerArguments &a)
        : Tessel1(a.filename, a.rombanks, a.external_ram_count, a.carttype, a.sram, a.battery,
                  a.horolin_enabled) {}

    // The base block, then the two registers (from version 3 on).
    bool save_state(utils::IntIOInterface &f) noexcept override;
    bool parse_state(utils::IntIOInterface &f, int state_version) noexcept override;
    void commit_state(int state_version) noexcept override;
    // ROM reads record the bank they used in rombank_selected, RAM accesses in rambank_selected.
    uint8_t getitem(uint16_t address) noexcept override;
    void setitem(uint16_t address, uint8_t value) noexcept override;
    // Maps the banks the registers select into the fast ROM windows. The
    // Motherboard reads ROM through those windows, not through getitem, so
    // its reads leave rombank_selected as it was.
    void update_mapping() noexcept override;

    uint8_t bank_select_register1 = 1;
    uint8_t bank_select_register2 = 0;

  private:
    uint16_t ram_bank() const noexcept { return memorymodel == 1 ? bank_select_register2 : 0; }

    uint16_t low_bank_ = 0;
    uint16_t high_bank_ = 1;
    uint8_t pending_registers_[2]{};
};

} // namespace zemno::core::cartridge
