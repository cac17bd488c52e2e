#pragma once
// The cartridge loader: reads a ROM file into banks, checks the header and
// builds the bank controller that the cartridge-type byte names.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/cartridge/stavrin.hpp"
#include "errors.hpp"
#include "host.hpp"

namespace zemno::core::cartridge {

enum class Controller : uint8_t { ROMOnly, Tessel1, Tessel2, Tessel3, Tessel5 };

struct CartridgeType {
    uint8_t carttype;
    Controller controller;
    bool sram, battery, horolin;
};

struct ExternalRamSize {
    uint8_t code;
    int banks; // 8 KiB banks; a cartridge without RAM still gets one
};

namespace cartridge {

inline constexpr std::array<const char *, 5> CONTROLLER_NAMES = {"ROMOnly", "Tessel1", "Tessel2", "Tessel3",
                                                                 "Tessel5"};

// clang-format off
// type, controller, SRAM, battery, clock
inline constexpr std::array<CartridgeType, 19> CARTRIDGE_TABLE = {{
    {0x00, Controller::ROMOnly, false, false, false},
    {0x01, Controller::Tessel1, false, false, false},
    {0x02, Controller::Tessel1, true,  false, false},
    {0x03, Controller::Tessel1, true,  true,  false},
    {0x05, Controller::Tessel2, false, false, false},
    {0x06, Controller::Tessel2, false, true,  false},
    {0x08, Controller::ROMOnly, true,  false, false},
    {0x09, Controller::ROMOnly, true,  true,  false},
    {0x0F, Controller::Tessel3, false, true,  true},
    {0x10, Controller::Tessel3, true,  true,  true},
    {0x11, Controller::Tessel3, false, false, false},
    {0x12, Controller::Tessel3, true,  false, false},
    {0x13, Controller::Tessel3, true,  true,  false},
    {0x19, Controller::Tessel5, false, false, false},
    {0x1A, Controller::Tessel5, true,  false, false},
    {0x1B, Controller::Tessel5, true,  true,  false},
    {0x1C, Controller::Tessel5, false, false, false},
    {0x1D, Controller::Tessel5, true,  false, false},
    {0x1E, Controller::Tessel5, true,  true,  false},
}};
// clang-format on

inline constexpr std::array<ExternalRamSize, 4> EXTERNAL_RAM_TABLE = {
    {{0x00, 1}, {0x02, 1}, {0x03, 4}, {0x04, 16}}};

inline constexpr size_t CARTTYPE_ADDRESS = 0x147;
inline constexpr size_t RAM_SIZE_ADDRESS = 0x149;
inline constexpr size_t HEADER_CHECKSUM_ADDRESS = 0x14D;

// The largest ROM any supported controller maps: Tessel5's 512 banks of 16 KiB.
inline constexpr size_t MAX_ROM_SIZE = 512 * stavrin::ROM_BANK_SIZE;

inline constexpr const char *MSG_ROM_TOO_LARGE =
    "ROM file %s is larger than 8 MiB, more than any supported cartridge holds";
inline constexpr const char *MSG_CHECKSUM_MISMATCH = "Cartridge header checksum mismatch!";
inline constexpr const char *MSG_TYPE_INVALID = "Catridge type invalid: %d";
inline constexpr const char *LOG_LOADING_ROM = "Loading ROM file: %zu bytes";
inline constexpr const char *LOG_CARTRIDGE_TYPE = "Cartridge type: 0x%.2x - %s, %s";
inline constexpr const char *LOG_CARTRIDGE_SIZE = "Cartridge size: %d ROM banks of 16KB, %d RAM banks of 8KB";

inline constexpr Logger logger{"zemno.core.cartridge.cartridge"};

} // namespace cartridge

const CartridgeType *find_cartridge_type(uint8_t carttype) noexcept;
std::optional<int> find_external_ram_banks(uint8_t code) noexcept;

// The whole file as banks (read once, never copied); raises the host's file
// error, or ValueError for a file larger than MAX_ROM_SIZE or a length that is
// not a positive multiple of 16 KiB.
RomBanks load_romfile(const std::string &filename);
bool validate_checksum(const RomBanks &rombanks) noexcept;
// Builds the controller of `kind` with the seven constructor arguments.
std::unique_ptr<BaseMBC> make_controller(Controller kind, const ControllerArguments &args);
std::unique_ptr<BaseMBC> load_cartridge(const std::string &filename);

} // namespace zemno::core::cartridge
