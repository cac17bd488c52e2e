#pragma once
// Shared by the bot-support tests: a Motherboard on a cartridge that only
// loops, with colours whose three bytes differ, and the writes a game makes.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/vostra.hpp"
#include "romkit.hpp"

namespace vostrakit {

namespace fs = std::filesystem;
using zemno::core::Motherboard;

inline constexpr std::array<uint32_t, 4> PALETTE{0x123456, 0xABCDEF, 0x0000FF, 0xFF0000};
inline constexpr uint8_t JR_SELF[] = {0x18, 0xFE};

class VostraFixture : public testing::Test {
  protected:
    VostraFixture() {
        static std::atomic<int> counter{0};
        dir_ = fs::path(testing::TempDir()) /
               ("zemno_bots_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        fs::create_directories(dir_);
        const std::string rom = (dir_ / "loop.gb").string();
        romkit::RomLayout layout;
        layout.code.assign(std::begin(JR_SELF), std::end(JR_SELF));
        romkit::write_rom(rom, layout);
        vostra = std::make_unique<Motherboard>(rom, std::string("zemno_fast"), PALETTE, false, false);
    }
    ~VostraFixture() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // 16 bytes of tile data at bus address `address`.
    void tile_bytes(uint16_t address, const std::array<uint8_t, 16> &bytes) {
        for (size_t i = 0; i < bytes.size(); ++i) vostra->setitem(uint16_t(address + i), bytes[i]);
    }
    // A sprite-attribute entry.
    void entry(int index, uint8_t y, uint8_t x, uint8_t tile, uint8_t attributes) {
        const uint16_t a = uint16_t(0xFE00 + 4 * index);
        vostra->setitem(a, y);
        vostra->setitem(uint16_t(a + 1), x);
        vostra->setitem(uint16_t(a + 2), tile);
        vostra->setitem(uint16_t(a + 3), attributes);
    }

    std::unique_ptr<Motherboard> vostra;

  private:
    fs::path dir_;
};

// An engine error of `type` carrying `message` (empty: any message).
template <class F> void expect_error(F &&f, zemno::ErrorType type, const std::string &message = {}) {
    try {
        f();
        ADD_FAILURE() << "no error";
    } catch (const zemno::Error &e) {
        EXPECT_EQ(e.type(), type);
        if (!message.empty()) EXPECT_EQ(std::string(e.what()), message);
    }
}

} // namespace vostrakit
