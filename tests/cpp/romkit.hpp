/*
 * Assembles a ROM image in memory from a RomLayout and can write it to a file. The entry jump,
 * header fields and code go in first, then the data patches, which may overwrite them. The header
 * checksum is set last, so it covers what the patches changed.
 */
#pragma once
// Builds small ROM images for tests; the twin of tests/romkit.py.
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace romkit {

inline constexpr size_t BANK_SIZE = 0x4000;
inline constexpr size_t CODE_START = 0x150;

struct RomLayout {
    std::vector<uint8_t> code;                        // placed at 0x150; 0x100 holds NOP; JP 0x150
    std::string title = "TEST";
    uint8_t cart_type = 0x00;
    size_t rom_banks = 2;
    uint8_t ram_size = 0x00;
    std::map<size_t, std::vector<uint8_t>> data;      // image offset -> bytes
    std::optional<uint8_t> checksum;                  // override of the header checksum
};

inline uint8_t header_checksum(const std::vector<uint8_t> &image) {
    uint8_t x = 0;
    // Covers 0x134 to 0x14C, 25 bytes, and wraps modulo 256: if all were zero, the result would be
    // 0 - 25, or 0xE7.
    for (size_t a = 0x134; a < 0x14D; ++a) x = static_cast<uint8_t>(x - image[a] - 1);
    return x;
}

inline std::vector<uint8_t> build_rom(const RomLayout &layout) {
    std::vector<uint8_t> image(layout.rom_banks * BANK_SIZE, 0);
    // The jump address is stored low byte first: 0x50, then 0x01.
    const uint8_t entry[] = {0x00, 0xC3, CODE_START & 0xFF, CODE_START >> 8};
    std::copy(std::begin(entry), std::end(entry), image.begin() + 0x100);
    for (size_t i = 0; i < layout.title.size() && i < 16; ++i) image[0x134 + i] = static_cast<uint8_t>(layout.title[i]);
    image[0x147] = layout.cart_type;
    // Finds the size code n for 2 << n banks: 2 banks give 0, and 8 banks give half = 4, bits = 3,
    // code 2.
    size_t half = layout.rom_banks / 2, bits = 0;
    while (half) { ++bits; half >>= 1; }
    image[0x148] = static_cast<uint8_t>(bits ? bits - 1 : 0);
    image[0x149] = layout.ram_size;
    std::copy(layout.code.begin(), layout.code.end(), image.begin() + CODE_START);
    for (const auto &[addr, bytes] : layout.data) std::copy(bytes.begin(), bytes.end(), image.begin() + addr);
    image[0x14D] = layout.checksum ? *layout.checksum : header_checksum(image);
    return image;
}

inline void write_rom(const std::string &path, const RomLayout &layout) {
    auto image = build_rom(layout);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(image.data()),
                                                static_cast<std::streamsize>(image.size()));
}

} // namespace romkit
