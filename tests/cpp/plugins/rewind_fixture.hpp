#pragma once
// What the rewind tests share: a machine on a cartridge whose memory and
// screen change every frame, in a folder of its own, and its states.
#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "core/vostra.hpp"
#include "romkit.hpp"
#include "utils.hpp"

namespace rewind_fixture {

namespace fs = std::filesystem;
using zemno::core::Motherboard;
using Bytes = std::vector<uint8_t>;

inline constexpr std::array<uint32_t, 4> PALETTE{0xFFFFFF, 0x999999, 0x555555, 0x000000};

class Folder {
  public:
    Folder() {
        static int counter = 0;
        path_ = fs::temp_directory_path() /
                ("zemno_rewind_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        fs::create_directories(path_);
    }
    ~Folder() { fs::remove_all(path_); }
    fs::path operator/(const std::string &name) const { return path_ / name; }

  private:
    fs::path path_;
};

// Turns the display on, then without pause increments the bytes of video
// memory one after another and a counter in work RAM, so memory and screen
// change every frame. `banked`: also stores the counter in the cartridge RAM
// bank that its low four bits select.
inline romkit::RomLayout changing_rom(bool banked) {
    romkit::RomLayout layout;
    layout.code = {0x3E, 0x91, 0xE0, 0x40, 0x11, 0x00, 0x80}; // LD A,0x91; LDH (LCDC),A; LD DE,0x8000
    if (banked) {
        layout.cart_type = 0x1A; // Tessel5 with RAM
        layout.ram_size = 0x04;  // 16 banks of 8 KiB
        layout.code.insert(layout.code.begin(), {0x3E, 0x0A, 0xEA, 0x00, 0x00}); // enable cartridge RAM
    }
    std::vector<uint8_t> loop = {
        0x1A, 0x3C, 0x12, 0x13,             // LD A,(DE); INC A; LD (DE),A; INC DE
        0x7A, 0xE6, 0x1F, 0xF6, 0x80, 0x57, // LD A,D; AND 0x1F; OR 0x80; LD D,A
        0x21, 0x00, 0xC0, 0x34,             // LD HL,0xC000; INC (HL)
    };
    if (banked)
        loop.insert(loop.end(), {0x7E, 0xE6, 0x0F, 0xEA, 0x00, 0x40, // LD A,(HL); AND 0x0F; LD (0x4000),A
                                 0x7E, 0xEA, 0x34, 0xA1});           // LD A,(HL); LD (0xA134),A
    loop.push_back(0x18); // JR loop
    loop.push_back(static_cast<uint8_t>(-static_cast<int>(loop.size() + 1)));
    layout.code.insert(layout.code.end(), loop.begin(), loop.end());
    return layout;
}

inline std::unique_ptr<Motherboard> make_vostra(const Folder &dir, const romkit::RomLayout &layout,
                                                const std::string &name = "test.gb") {
    const std::string path = (dir / name).string();
    romkit::write_rom(path, layout);
    return std::make_unique<Motherboard>(path, std::string("zemno_fast"), PALETTE, false, false);
}

inline Bytes state_of(Motherboard &vostra) {
    zemno::utils::MemoryIO io;
    EXPECT_TRUE(vostra.save_state(io));
    return io.data();
}

inline bool same_screen(const Motherboard &a, const Motherboard &b) {
    return std::equal(a.renderer.screenbuffer_raw(),
                      a.renderer.screenbuffer_raw() + zemno::core::lcd::SCREENBUFFER_BYTES,
                      b.renderer.screenbuffer_raw());
}

} // namespace rewind_fixture
