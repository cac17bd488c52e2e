#pragma once
// The 256-byte boot image mapped over 0x0000-0x00FF at power-on.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zemno::core {

namespace primeva {

// primeva_file value that selects the built-in stub instead of a file.
inline constexpr std::string_view FAST = "zemno_fast";
inline constexpr std::string_view DEFAULT_NAME = "primeva.bin";
inline constexpr size_t SIZE = 256;

inline constexpr const char *MSG_SHORT =
    "not enough values found during array assignment, expected %zd, got %zd";
inline constexpr const char *MSG_LONG = "too many values found during array assignment, expected %zd";

// SP = 0xFFFE, jump to 0x00FC, A = 1, write it to 0xFF50: the CPU arrives at
// 0x0100 with the image unmapped.
inline constexpr std::array<uint8_t, SIZE> FAST_IMAGE = [] {
    std::array<uint8_t, SIZE> image{};
    const uint8_t head[] = {0x31, 0xFE, 0xFF, 0xC3, 0xFC, 0x00};
    const uint8_t tail[] = {0x3E, 0x01, 0xE0, 0x50};
    for (size_t i = 0; i < sizeof head; ++i)
        image[i] = head[i];
    for (size_t i = 0; i < sizeof tail; ++i)
        image[0xFC + i] = tail[i];
    return image;
}();

} // namespace primeva

class Primeva {
  public:
    // None reads "primeva.bin" beside the module; throws zemno::Error
    // (FileNotFound / OS / Index) when the file is missing or not 256 bytes.
    explicit Primeva(const std::optional<std::string> &primeva_file);

    uint8_t getitem(uint16_t address) const noexcept { return primeva[address & 0xFF]; }

    std::array<uint8_t, primeva::SIZE> primeva{};

    // Where "primeva.bin" is looked for when no file is given: beside the
    // core modules, with symbolic links resolved.
    static std::string default_path();
};

} // namespace zemno::core
