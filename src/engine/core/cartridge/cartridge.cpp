/*
 * Turns a ROM file into the memory controller that its header asks for. load_cartridge drives the
 * sequence: read the file into banks, verify the header checksum, look up the RAM size and the
 * cartridge type, then build the controller. Each step raises on failure, so no controller is made
 * from a header that did not pass.
 */
#include "core/cartridge/cartridge.hpp"

#include <cstdio>
#include <vector>

#include "core/cartridge/horolin.hpp"
#include "core/cartridge/tessel1.hpp"
#include "core/cartridge/tessel2.hpp"
#include "core/cartridge/tessel3.hpp"
#include "core/cartridge/tessel5.hpp"
#include "errors.hpp"
#include "files.hpp"

namespace zemno::core::cartridge {

// Returns a pointer into the table itself, so the caller owns nothing; null means the type is not
// listed.
const CartridgeType *find_cartridge_type(uint8_t carttype) noexcept {
    for (const auto &row : cartridge::CARTRIDGE_TABLE)
        if (row.carttype == carttype)
            return &row;
    return nullptr;
}

// An empty result means an unknown code, which keeps it apart from a listed code whose count is 0.
std::optional<int> find_external_ram_banks(uint8_t code) noexcept {
    for (const auto &row : cartridge::EXTERNAL_RAM_TABLE)
        if (row.code == code)
            return row.banks;
    return std::nullopt;
}

RomBanks load_romfile(const std::string &filename) {
    // One byte past the limit tells a ROM that is too large from one that just fits.
    std::vector<uint8_t> image = files::read_file_head(filename, cartridge::MAX_ROM_SIZE + 1);
    if (image.size() > cartridge::MAX_ROM_SIZE) {
        std::string message(filename.size() + 96, '\0');
        // snprintf returns the length written, so the resize trims the spare room left for the
        // message text.
        message.resize(static_cast<size_t>(
            std::snprintf(message.data(), message.size(), cartridge::MSG_ROM_TOO_LARGE, filename.c_str())));
        raise(ErrorType::Value, message);
    }
    // The size has to be logged before the image is moved away on the next line.
    cartridge::logger.debug(cartridge::LOG_LOADING_ROM, image.size());
    return make_rombanks(std::move(image));
}

// Bank 0 must exist and reach past the header. The sum wraps modulo 256: if the 25 bytes from
// 0x134 to 0x14C are all zero, x ends at -25, which is 0xE7.
bool validate_checksum(const RomBanks &rombanks) noexcept {
    uint8_t x = 0;
    for (size_t a = 0x134; a <= 0x14C; ++a)
        x = static_cast<uint8_t>(x - rombanks[0][a] - 1);
    return rombanks[0][cartridge::HEADER_CHECKSUM_ADDRESS] == x;
}

std::unique_ptr<BaseMBC> make_controller(Controller kind, const ControllerArguments &args) {
    switch (kind) {
    case Controller::Tessel1:
        return std::make_unique<Tessel1>(args);
    case Controller::Tessel2:
        return std::make_unique<Tessel2>(args);
    case Controller::Tessel3:
        return std::make_unique<Tessel3>(args);
    case Controller::Tessel5:
        return std::make_unique<Tessel5>(args);
    // Leaves the switch for the shared return below, which also catches a value outside the
    // enumerators.
    case Controller::ROMOnly:
        break;
    }
    return std::make_unique<ROMOnly>(args);
}

std::unique_ptr<BaseMBC> load_cartridge(const std::string &filename) {
    RomBanks rombanks = load_romfile(filename);
    if (!validate_checksum(rombanks))
        raise(ErrorType::Generic, cartridge::MSG_CHECKSUM_MISMATCH);

    const uint8_t ram_code = rombanks[0][cartridge::RAM_SIZE_ADDRESS];
    std::optional<int> external_ram_count = find_external_ram_banks(ram_code);
    // The count is dereferenced further down, so an unknown code must stop here.
    if (!external_ram_count)
        raise_key_error(ram_code);

    const uint8_t carttype = rombanks[0][cartridge::CARTTYPE_ADDRESS];
    const CartridgeType *row = find_cartridge_type(carttype);
    if (!row) {
        char message[64];
        std::snprintf(message, sizeof message, cartridge::MSG_TYPE_INVALID, carttype);
        raise(ErrorType::Generic, message);
    }

    std::string labels;
    // Joins the labels of the set flags, so SRAM and battery without the third give "SRAM,
    // Battery".
    for (auto [set, label] :
         {std::pair{row->sram, "SRAM"}, {row->battery, "Battery"}, {row->horolin, "Horolin"}}) {
        if (!set)
            continue;
        if (!labels.empty())
            labels += ", ";
        labels += label;
    }
    cartridge::logger.info(cartridge::LOG_CARTRIDGE_TYPE, carttype,
                           cartridge::CONTROLLER_NAMES[static_cast<size_t>(row->controller)], labels.c_str());
    cartridge::logger.info(cartridge::LOG_CARTRIDGE_SIZE, static_cast<int>(rombanks.size()),
                           *external_ram_count);
    // The banks are moved into the arguments last, after the header bytes and the bank count have
    // been read from them.
    return make_controller(row->controller, {filename, std::move(rombanks), *external_ram_count, carttype,
                                             row->sram, row->battery, row->horolin});
}

} // namespace zemno::core::cartridge
