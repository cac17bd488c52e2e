#pragma once
// Shared by the cartridge tests: a controllable clock and
// ROM images whose banks say which bank they are.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/cartridge/horolin.hpp"
#include "core/cartridge/stavrin.hpp"
#include "host_recorder.hpp"
#include "romkit.hpp"
#include "temp_dir.hpp"

namespace cartkit {

namespace fs = std::filesystem;
using namespace zemno::core::cartridge;

// Pins the clock's host time to `now` (seconds) while alive.
class FakeClock {
  public:
    explicit FakeClock(double start) {
        now() = start;
        previous_ = set_time_source([]() noexcept { return now(); });
    }
    ~FakeClock() { set_time_source(previous_); }
    static double &now() {
        static double t = 0;
        return t;
    }
    void advance(double seconds) { now() += seconds; }

  private:
    TimeSource previous_;
};

// A ROM of `banks` banks whose bytes 0 and 1 hold the bank number (low, high).
inline std::vector<uint8_t> banked_rom(size_t banks, uint8_t cart_type = 0x00, uint8_t ram_size = 0x00) {
    romkit::RomLayout layout;
    layout.rom_banks = banks;
    layout.cart_type = cart_type;
    layout.ram_size = ram_size;
    for (size_t b = 1; b < banks; ++b)
        layout.data[b * romkit::BANK_SIZE] = {static_cast<uint8_t>(b), static_cast<uint8_t>(b >> 8)};
    return romkit::build_rom(layout);
}

// The bank a ROM window of `banked_rom` shows, read through getitem at `base`.
inline int bank_at(BaseMBC &cart, uint16_t base) {
    return cart.getitem(base) | (cart.getitem(static_cast<uint16_t>(base + 1)) << 8);
}

// The fast ROM path must show exactly what getitem shows.
inline void expect_windows_match(BaseMBC &cart) {
    for (uint16_t a : {0x0000, 0x0001, 0x0147, 0x3FFF})
        EXPECT_EQ(cart.rom_low[a], cart.getitem(a)) << "address " << a;
    for (uint16_t a : {0x4000, 0x4001, 0x7FFF})
        EXPECT_EQ(cart.rom_high[a - 0x4000], cart.getitem(a)) << "address " << a;
}

template <class T>
std::unique_ptr<T> make_cart(const std::string &path, size_t banks, int ram_count = 1,
                             uint8_t carttype = 0x00, bool horolin = false) {
    return std::make_unique<T>(path, make_rombanks(banked_rom(banks, carttype)), ram_count, carttype, true,
                               true, horolin);
}

inline void write_bytes(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> read_bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline bool logged_at(const HostRecorder &rec, int level, const std::string &message) {
    for (const auto &l : rec.logs)
        if (l.level == level && l.message == message)
            return true;
    return false;
}

} // namespace cartkit
