/*
 * Tests the whole emulated machine. A typical test writes a small cartridge image to a temporary
 * directory, builds a Motherboard on it, drives it with setitem(), run_cycles() or tickframe(),
 * and then looks at registers, work RAM, the screen buffer or the reports the host received.
 * Handwritten guest programs count their interrupts in work RAM, so timing is judged by what a
 * program would see. The save-state tests cut streams into device blocks, rebuild older layouts
 * from them and compare machines byte by byte. The replaced global new and delete serve the test
 * that counts allocations during a save and a load.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "case_names.hpp"
#include "core/sound_fixture.hpp"
#include "core/vostra.hpp"
#include "failing_stream.hpp"
#include "host_recorder.hpp"
#include "romkit.hpp"
#include "temp_dir.hpp"
#include "utils.hpp"
#include "utils_events.hpp"

// Counts the allocations of the whole test program, for the tests that must not
// allocate. Every form of new and delete is replaced, so that each allocation and
// its release meet in malloc and free, whichever library (a GL driver too) makes them.
namespace {
// Atomic because other threads of the program may allocate too. Only the difference between two
// readings is meaningful, since the count runs from program start.
std::atomic<long> allocations{0};

// Returns null on failure, which is what the nothrow forms of new must do; allocate_or_throw()
// turns the null into bad_alloc. The forms without an alignment pass 0 and so end in the malloc
// branch.
void *allocate(std::size_t size, std::size_t alignment) noexcept {
    ++allocations;
    // new must give a non-null pointer even for zero bytes, while malloc(0) may return null, which
    // the caller would take for lack of memory.
    if (size == 0)
        size = 1;
    if (alignment <= alignof(std::max_align_t))
        return std::malloc(size);
    // aligned_alloc is given a size that is a multiple of the alignment, so the size is rounded
    // up: 100 bytes at alignment 64 become (100 + 63) / 64 * 64 = 128.
    return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}
void *allocate_or_throw(std::size_t size, std::size_t alignment) {
    if (void *p = allocate(size, alignment))
        return p;
    throw std::bad_alloc();
}
} // namespace

void *operator new(std::size_t n) { return allocate_or_throw(n, 0); }
void *operator new[](std::size_t n) { return allocate_or_throw(n, 0); }
void *operator new(std::size_t n, std::align_val_t a) { return allocate_or_throw(n, std::size_t(a)); }
void *operator new[](std::size_t n, std::align_val_t a) { return allocate_or_throw(n, std::size_t(a)); }
void *operator new(std::size_t n, const std::nothrow_t &) noexcept { return allocate(n, 0); }
void *operator new[](std::size_t n, const std::nothrow_t &) noexcept { return allocate(n, 0); }
void *operator new(std::size_t n, std::align_val_t a, const std::nothrow_t &) noexcept {
    return allocate(n, std::size_t(a));
}
void *operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t &) noexcept {
    return allocate(n, std::size_t(a));
}
// free releases memory from malloc and from aligned_alloc alike, so this form and the ones below
// can ignore the size and alignment they are given.
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
void operator delete(void *p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void *p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void *p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete(void *p, std::align_val_t, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, std::align_val_t, const std::nothrow_t &) noexcept { std::free(p); }

using zemno::core::Motherboard;
using zemno::utils::MemoryIO;
namespace fs = std::filesystem;
namespace u = zemno::utils;
namespace vo = zemno::core::vostra;

namespace {

constexpr std::array<uint32_t, 4> PALETTE{0xFFFFFF, 0x999999, 0x555555, 0x000000};

// Writes the cartridge to dir / name, then builds a machine on it with the fast boot stub and
// without sound. Machines that share a directory need different names, because the battery and
// clock files are named after the cartridge's path.
std::unique_ptr<Motherboard> machine(const TempDir &dir, const romkit::RomLayout &layout,
                                     bool profiling = false, const std::string &name = "test.gb") {
    const std::string path = (dir / name).string();
    romkit::write_rom(path, layout);
    return std::make_unique<Motherboard>(path, std::string("zemno_fast"), PALETTE, false, false, profiling);
}

// Runs the fast boot stub up to the cartridge's entry point.
void boot(Motherboard &vostra) {
    // The budget is kept to four cycles so that the flag is checked between instructions. A larger
    // one could run on into the cartridge after the image is switched off, and PC would no longer
    // be at the entry point.
    while (vostra.primeva_enabled)
        vostra.run_cycles(4);
}

// Uses EXPECT_TRUE because the fatal ASSERT macros only work in functions that return void. After
// a failed save the caller still gets whatever bytes were written.
std::vector<uint8_t> state_of(Motherboard &vostra) {
    MemoryIO io;
    EXPECT_TRUE(vostra.save_state(io));
    return io.data();
}

// Counters in work RAM, one per interrupt source, bumped by its handler.
constexpr uint16_t COUNTERS = 0xC000;
// The order is that of the interrupt vectors and of the bits in IE and IF. counting_rom() relies
// on it when it gives source k the counter at COUNTERS + k.
enum Counter { VBLANK_COUNT, STAT_COUNT, TIMER_COUNT, SERIAL_COUNT, JOYPAD_COUNT };

// Sets IE, STAT, LYC, TAC and LCDC, enables interrupts, then loops on HALT (or
// busily on NOP). Each vector jumps to a handler that increments its counter.
romkit::RomLayout counting_rom(uint8_t ie, uint8_t stat, uint8_t lyc, uint8_t tac, uint8_t lcdc, bool halt) {
    romkit::RomLayout layout;
    // LCDC is written after STAT, LYC and TAC, so the display starts with them in place. IF is
    // cleared just before EI, so requests raised during the setup are not counted. The JR offset
    // 0xFD is -3, which leads from the end of the JR back to the HALT or NOP in front of it.
    layout.code = {
        0x3E,
        ie,
        0xE0,
        0xFF, // LD A,ie; LDH (IE),A
        0x3E,
        stat,
        0xE0,
        0x41, // STAT
        0x3E,
        lyc,
        0xE0,
        0x45, // LYC
        0x3E,
        tac,
        0xE0,
        0x07, // TAC
        0x3E,
        lcdc,
        0xE0,
        0x40, // LCDC
        0xAF,
        0xE0,
        0x0F, // XOR A; LDH (IF),A
        0xFB, // EI
        static_cast<uint8_t>(halt ? 0x76 : 0x00),
        0x18,
        0xFD, // loop: HALT or NOP; JR loop
    };
    for (int k = 0; k < 5; ++k) {
        // Source k has its vector at 0x40 + 8 * k and its handler at 0x200 + 0x10 * k. For the
        // timer, k = 2, the vector at 0x50 jumps to 0x220, which increments 0xC002.
        const uint16_t handler = static_cast<uint16_t>(0x200 + 0x10 * k);
        layout.data[0x40 + 8 * k] = {0xC3, static_cast<uint8_t>(handler & 0xFF),
                                   static_cast<uint8_t>(handler >> 8)};
        // PUSH HL; LD HL,counter; INC (HL); POP HL; RETI
        layout.data[handler] = {0xE5, 0x21, static_cast<uint8_t>(COUNTERS + k), COUNTERS >> 8, 0x34,
                              0xE1, 0xD9};
    }
    return layout;
}

// Reads the RAM array directly, with no bus access. Its index 0 is address 0xC000, so the enum
// value is the index.
int counter(const Motherboard &vostra, Counter c) {
    return vostra.ram.internal_ram0[c];
}
void clear_counters(Motherboard &vostra) {
    for (int k = 0; k < 5; ++k)
        vostra.ram.internal_ram0[k] = 0;
}

// Cycles the CPU ran in one frame, measured with TIMA at its slowest rate.
int64_t frame_cycles(Motherboard &vostra) {
    // This overrides the program's own timer setup. At 1024 cycles a step, a frame of 70224 cycles
    // ends with TIMA at 68 and 592 in the sub-counter, well short of an overflow, so the two
    // together give the cycles run.
    vostra.timer.TAC = 0x04;
    vostra.timer.TIMA = 0;
    vostra.timer.TIMA_counter = 0;
    const int32_t before = vostra.cycles_remaining;
    vostra.tickframe();
    const int64_t measured = int64_t(vostra.timer.TIMA) * 1024 + vostra.timer.TIMA_counter;
    // A debt carried in shortens the frame and a debt left behind lengthens it. With -8 before and
    // -4 after, the CPU ran 70224 - 8 + 4 = 70220 cycles.
    EXPECT_EQ(measured, vo::FRAME_CYCLES + before - vostra.cycles_remaining);
    // Takes both debts out again, so the caller gets the frame's own length: 70220 - 4 + 8 =
    // 70224.
    return measured + vostra.cycles_remaining - before;
}

} // namespace

// ---- memory map ------------------------------------------------------------------

struct MapCase {
    const char *name;
    uint16_t write_address;
    uint8_t value;
    // Differs from write_address in the echo cases, which show that two addresses reach the same
    // cell.
    uint16_t read_address;
    uint8_t expected;
};

// GoogleTest finds this overload through the argument's type and prints a failing case with it
// instead of dumping the struct's raw bytes.
void PrintTo(const MapCase &c, std::ostream *os) {
    using casenames::hex_literal;
    *os << c.name << " {write " << hex_literal(c.value) << " at " << hex_literal(c.write_address, 4)
        << ", read " << hex_literal(c.expected) << " at " << hex_literal(c.read_address, 4) << "}";
}

class MemoryMap : public ::testing::TestWithParam<MapCase> {};

// No cycle is run between the write and the read, so the timing code gets no chance to rewrite
// registers such as LY and STAT.
TEST_P(MemoryMap, WriteThenRead) {
    TempDir dir;
    auto vostra = machine(dir, {});
    const MapCase &c = GetParam();
    vostra->setitem(c.write_address, c.value);
    EXPECT_EQ(vostra->getitem(c.read_address), c.expected);
}

// Echo addresses lie 0x2000 above their target: 0xE123 reaches 0xC123. TAC keeps three bits, 0xFF
// & 0x07 = 0x07. The two sound registers read 0 because this machine is built without sound;
// SoundEnabled below expects the written wave byte back.
INSTANTIATE_TEST_SUITE_P(
    Addresses, MemoryMap,
    ::testing::Values(
        MapCase{"WorkRam", 0xC123, 0x5A, 0xC123, 0x5A}, MapCase{"EchoWrite", 0xE123, 0x5A, 0xC123, 0x5A},
        MapCase{"EchoRead", 0xDDFF, 0x77, 0xFDFF, 0x77}, MapCase{"EchoHighPage", 0xF123, 0x42, 0xD123, 0x42},
        MapCase{"Vram", 0x9ABC, 0x11, 0x9ABC, 0x11}, MapCase{"Oam", 0xFE9F, 0x22, 0xFE9F, 0x22},
        MapCase{"Unusable", 0xFEA0, 0x33, 0xFEA0, 0x33}, MapCase{"AfterIo", 0xFF7F, 0x44, 0xFF7F, 0x44},
        MapCase{"HighRam", 0xFFFE, 0x55, 0xFFFE, 0x55},
        MapCase{"InterruptEnable", 0xFFFF, 0x1F, 0xFFFF, 0x1F},
        MapCase{"InterruptFlag", 0xFF0F, 0xFF, 0xFF0F, 0xFF},
        MapCase{"DivResets", 0xFF04, 0x99, 0xFF04, 0x00}, MapCase{"Tima", 0xFF05, 0x12, 0xFF05, 0x12},
        MapCase{"Tma", 0xFF06, 0x34, 0xFF06, 0x34}, MapCase{"TacMasked", 0xFF07, 0xFF, 0xFF07, 0x07},
        MapCase{"SoundOff", 0xFF26, 0x80, 0xFF26, 0x00}, MapCase{"SoundWave", 0xFF30, 0xAB, 0xFF30, 0x00},
        MapCase{"Lcdc", 0xFF40, 0x91, 0xFF40, 0x91}, MapCase{"StatAllBits", 0xFF41, 0xFF, 0xFF41, 0xFF},
        MapCase{"Scy", 0xFF42, 0x10, 0xFF42, 0x10}, MapCase{"Scx", 0xFF43, 0x20, 0xFF43, 0x20},
        MapCase{"LyWritable", 0xFF44, 0x30, 0xFF44, 0x30}, MapCase{"Lyc", 0xFF45, 0x40, 0xFF45, 0x40},
        MapCase{"DmaNotStored", 0xFF46, 0xC1, 0xFF46, 0x00}, MapCase{"Bgp", 0xFF47, 0xE4, 0xFF47, 0xE4},
        MapCase{"Obp0", 0xFF48, 0xD2, 0xFF48, 0xD2}, MapCase{"Obp1", 0xFF49, 0x1B, 0xFF49, 0x1B},
        MapCase{"Wy", 0xFF4A, 0x50, 0xFF4A, 0x50}, MapCase{"Wx", 0xFF4B, 0x60, 0xFF4B, 0x60},
        MapCase{"SerialControl", 0xFF02, 0x81, 0xFF02, 0x81}, MapCase{"PlainIo", 0xFF03, 0x66, 0xFF03, 0x66},
        MapCase{"JoypadNoneSelected", 0xFF00, 0x30, 0xFF00, 0xFF},
        MapCase{"JoypadBothSelected", 0xFF00, 0x00, 0xFF00, 0xCF},
        MapCase{"JoypadDirections", 0xFF00, 0x20, 0xFF00, 0x0F}),
    casenames::ByName());

TEST(Motherboard, BootImageOverlayAndSwitch) {
    TempDir dir;
    romkit::RomLayout layout;
    // The cartridge gets 0xAA at an address that the boot image also covers, so the value read
    // there tells which of the two is mapped.
    layout.data[0x0050] = {0xAA};
    auto vostra = machine(dir, layout);
    EXPECT_EQ(vostra->getitem(0x0000), 0x31); // the stub's LD SP
    EXPECT_EQ(vostra->getitem(0x0050), 0x00);
    EXPECT_EQ(vostra->getitem(0x0101), 0xC3); // the cartridge's JP
    // The register stores the 2 but the image stays mapped, so a nonzero value alone does not
    // switch it off.
    vostra->setitem(0xFF50, 2);
    EXPECT_TRUE(vostra->primeva_enabled);
    EXPECT_EQ(vostra->getitem(0xFF50), 2);
    vostra->setitem(0xFF50, 1);
    EXPECT_FALSE(vostra->primeva_enabled);
    EXPECT_EQ(vostra->getitem(0x0050), 0xAA);
    // The switch works one way: writing 0 afterwards is stored, but does not bring the boot image
    // back.
    vostra->setitem(0xFF50, 0);
    EXPECT_FALSE(vostra->primeva_enabled);
    EXPECT_EQ(vostra->getitem(0xFF50), 0);
    EXPECT_EQ(vostra->getitem(0x0050), 0xAA);
}

TEST(Motherboard, FastBootArrivesAtTheCartridge) {
    TempDir dir;
    auto vostra = machine(dir, {});
    boot(*vostra);
    EXPECT_EQ(vostra->cpu.PC, 0x100);
    EXPECT_EQ(vostra->cpu.SP, 0xFFFE);
    EXPECT_EQ(vostra->cpu.A, 1);
}

TEST(Motherboard, TimerRegistersThroughTheBus) {
    TempDir dir;
    auto vostra = machine(dir, {});
    vostra->timer.DIV = 0x42;
    vostra->timer.DIV_counter = 0x80;
    // The written 0x12 is dropped, as a write to DIV resets it to 0.
    vostra->setitem(0xFF04, 0x12);
    EXPECT_EQ(vostra->timer.DIV, 0u);
    EXPECT_EQ(vostra->timer.DIV_counter, 0x80u); // the sub-counter keeps running
}

TEST(Motherboard, VramWritesMarkTiles) {
    TempDir dir;
    auto vostra = machine(dir, {});
    // Starts from an empty set, so that the sizes checked below count this test's writes alone.
    vostra->renderer.tiles_changed.clear();
    vostra->setitem(0x801F, 1);
    // A tile takes 16 bytes and is marked by its first address, so 0x801F, the last byte of its
    // tile, marks 0x8010.
    EXPECT_TRUE(vostra->renderer.tiles_changed.contains(0x8010));
    // The last tile of the tile data, which ends at 0x97FF, directly below the tile maps.
    vostra->setitem(0x97F0, 1);
    EXPECT_TRUE(vostra->renderer.tiles_changed.contains(0x97F0));
    EXPECT_EQ(vostra->renderer.tiles_changed.size(), 2);
    vostra->setitem(0x9800, 1); // tile maps mark nothing
    vostra->setitem(0x9FFF, 1);
    EXPECT_EQ(vostra->renderer.tiles_changed.size(), 2);
}

TEST(Motherboard, PaletteWriteClearsCacheOnlyOnChange) {
    TempDir dir;
    auto vostra = machine(dir, {});
    for (uint16_t a : {uint16_t(0xFF47), uint16_t(0xFF48), uint16_t(0xFF49)}) {
        vostra->renderer.clearcache = false;
        vostra->setitem(a, vostra->getitem(a));
        EXPECT_FALSE(vostra->renderer.clearcache) << a;
        // 0x55 flips the low bit of each of the four 2-bit entries, so every shade of the palette
        // changes.
        vostra->setitem(a, static_cast<uint8_t>(vostra->getitem(a) ^ 0x55));
        EXPECT_TRUE(vostra->renderer.clearcache) << a;
    }
}

TEST(Motherboard, OamDmaCopiesAPageAtOnce) {
    TempDir dir;
    auto vostra = machine(dir, {});
    // Stores k + 1 instead of k, so the first byte is not 0 and a cell left at zero fails the
    // comparison.
    for (int k = 0; k < 160; ++k)
        vostra->setitem(static_cast<uint16_t>(0xC100 + k), static_cast<uint8_t>(k + 1));
    vostra->setitem(0xC1A0, 0xEE); // just past the page's 160 bytes
    // The value is the high byte of the source, so 0xC1 copies 0xC100 to 0xC19F. No cycle is run
    // before OAM is checked, so the copy has to be finished when the write returns.
    vostra->setitem(0xFF46, 0xC1);
    for (int k = 0; k < 160; ++k)
        ASSERT_EQ(vostra->lcd.OAM[k], k + 1);
    EXPECT_EQ(vostra->getitem(0xFF46), 0x00);
    // From ROM too, through the cartridge.
    vostra->setitem(0xFF46, 0x01);
    EXPECT_EQ(vostra->lcd.OAM[0], 0x00); // 0x0100: NOP
    EXPECT_EQ(vostra->lcd.OAM[1], 0xC3);
}

TEST(Motherboard, SerialOutputIsCollectedOnce) {
    TempDir dir;
    romkit::RomLayout layout;
    layout.code = {0x3E, 0x48, 0xE0, 0x01, 0x3E, 0x69, 0xE0, 0x01, 0x18, 0xFE}; // "Hi" to 0xFF01, then loop
    auto vostra = machine(dir, layout);
    EXPECT_EQ(vostra->getserial(), "");
    vostra->tickframe();
    // Fetching the text also empties it, so the second call returns nothing, while the register
    // still holds the last byte written.
    EXPECT_EQ(vostra->getserial(), "Hi");
    EXPECT_EQ(vostra->getserial(), "");
    EXPECT_EQ(vostra->getitem(0xFF01), 0x69);
}

// ---- joypad ----------------------------------------------------------------------

TEST(Motherboard, JoypadSeenAtTheNextSelectWrite) {
    TempDir dir;
    auto vostra = machine(dir, {});
    EXPECT_EQ(vostra->getitem(0xFF00), 0x00); // nothing written yet
    vostra->setitem(0xFF00, 0x20);
    EXPECT_EQ(vostra->getitem(0xFF00), 0x0F);
    vostra->joypad_event(u::PRESS_ARROW_UP);
    // The press sets the joypad request, bit 4 of IF, at once, even though the register itself
    // does not show the key yet.
    EXPECT_EQ(vostra->getitem(0xFF0F) & 0x10, 0x10);
    EXPECT_EQ(vostra->getitem(0xFF00), 0x0F); // invisible until the next write
    vostra->setitem(0xFF00, 0x20);
    // Keys are active low and Up is bit 2 of the direction row: 0x0F without 0x04 is 0x0B.
    EXPECT_EQ(vostra->getitem(0xFF00), 0x0B);
    vostra->setitem(0xFF00, 0x10);
    EXPECT_EQ(vostra->getitem(0xFF00), 0x0F); // buttons: none held

    // Clears the request from the first press. None of the events that follow is a new press of a
    // joypad key, so IF has to stay 0 through them.
    vostra->setitem(0xFF0F, 0x00);
    vostra->joypad_event(u::PRESS_ARROW_UP);   // already down
    vostra->joypad_event(u::RELEASE_ARROW_UP); // a release
    vostra->joypad_event(u::PRESS_SPEED_UP);   // no joypad key
    vostra->joypad_event(u::_INTERNAL_MOUSE);
    EXPECT_EQ(vostra->getitem(0xFF0F), 0x00);
    vostra->joypad_event(u::PRESS_BUTTON_START);
    EXPECT_EQ(vostra->getitem(0xFF0F), 0x10);
}

TEST(Motherboard, JoypadInterruptReachesTheProgram) {
    TempDir dir;
    // IE 0x10 enables the joypad interrupt alone and the display is off, so nothing but a key
    // press ends the HALT.
    auto vostra = machine(dir, counting_rom(0x10, 0x00, 0xFF, 0x00, 0x00, true));
    // These two frames take the program through the boot stub and its setup into the HALT loop
    // before counting starts.
    vostra->tickframe();
    vostra->tickframe();
    clear_counters(*vostra);
    vostra->joypad_event(u::PRESS_BUTTON_A);
    vostra->tickframe();
    EXPECT_EQ(counter(*vostra, JOYPAD_COUNT), 1);
    vostra->joypad_event(u::RELEASE_BUTTON_A);
    vostra->tickframe();
    // The counters were not cleared in between, so a count still at 1 means that the release
    // raised no interrupt.
    EXPECT_EQ(counter(*vostra, JOYPAD_COUNT), 1);
}

// ---- timing ----------------------------------------------------------------------

TEST(Timing, DisplayOnFrameIs70224CyclesWithOneVblank) {
    TempDir dir;
    // Only VBLANK is enabled, and the program spins on NOP instead of halting, so the frame's
    // length is measured over executed instructions.
    auto vostra = machine(dir, counting_rom(0x01, 0x00, 0xFF, 0x04, 0x91, false));
    vostra->tickframe(); // boots and switches the display on
    for (int f = 0; f < 3; ++f) {
        clear_counters(*vostra);
        EXPECT_EQ(frame_cycles(*vostra), vo::FRAME_CYCLES);
        EXPECT_EQ(counter(*vostra, VBLANK_COUNT), 1);
        EXPECT_EQ(counter(*vostra, STAT_COUNT), 0);
        // An instruction is never split, so a frame can run past its budget by the rest of its
        // last instruction. The longest one takes 24 cycles, hence the lower bound.
        EXPECT_GE(vostra->cycles_remaining, -24);
        EXPECT_LE(vostra->cycles_remaining, 0);
    }
}

TEST(Timing, DisplayOffFrame) {
    TempDir dir;
    // IE 0x03 enables VBLANK as well as STAT, so a VBLANK count of 0 means that none was
    // requested, not that it was masked. STAT 0x08 asks for an interrupt on entering mode 0.
    auto vostra = machine(dir, counting_rom(0x03, 0x08, 0xFF, 0x04, 0x00, false));
    vostra->tickframe();
    for (int f = 0; f < 2; ++f) {
        clear_counters(*vostra);
        // Plants a wrong line number, which the display-off frame has to set back to 0.
        vostra->setitem(0xFF44, 0x55);
        EXPECT_EQ(frame_cycles(*vostra), vo::FRAME_CYCLES);
        EXPECT_EQ(counter(*vostra, VBLANK_COUNT), 0);
        EXPECT_EQ(counter(*vostra, STAT_COUNT), 1); // mode 0 entered once per display-off frame
        EXPECT_EQ(vostra->getitem(0xFF44), 0);
        EXPECT_EQ(vostra->getitem(0xFF41) & 0x03, 0);
    }
}

struct StatCase {
    const char *name;
    uint8_t stat, lyc;
    // STAT interrupts the program should count in one frame.
    int expected;
};

void PrintTo(const StatCase &c, std::ostream *os) {
    *os << c.name << " {stat=" << casenames::hex_literal(c.stat) << ", lyc=" << casenames::hex_literal(c.lyc)
        << ", expected=" << c.expected << "}";
}

class StatInterrupts : public ::testing::TestWithParam<StatCase> {};

TEST_P(StatInterrupts, PerFrame) {
    TempDir dir;
    const StatCase &c = GetParam();
    // Only STAT is enabled in IE, so each wake from HALT comes from the source under test. LCDC
    // 0x91 turns the display on.
    auto vostra = machine(dir, counting_rom(0x02, c.stat, c.lyc, 0x00, 0x91, true));
    vostra->tickframe();
    vostra->tickframe();
    for (int f = 0; f < 3; ++f) {
        clear_counters(*vostra);
        vostra->tickframe();
        EXPECT_EQ(counter(*vostra, STAT_COUNT), c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    EnableBits, StatInterrupts,
    ::testing::Values(StatCase{"Mode0", 0x08, 0xFF, 144}, StatCase{"Mode1", 0x10, 0xFF, 10},
                      StatCase{"Mode2", 0x20, 0xFF, 144}, StatCase{"LycVisible", 0x40, 0x10, 1},
                      StatCase{"LycVblank", 0x40, 0x90, 1}, StatCase{"LycNever", 0x40, 0xFF, 0},
                      StatCase{"Mode1AndLyc", 0x50, 0x10, 11}),
    casenames::ByName());

TEST(Timing, LycMatchAfterVblankOnLine144) {
    TempDir dir;
    auto vostra = machine(dir, counting_rom(0x00, 0x40, 0x90, 0x00, 0x91, false));
    vostra->tickframe();
    vostra->tickframe();
    // Interrupts disabled in IE: watch IF right after the VBLANK request of line 144.
    vostra->setitem(0xFF0F, 0);
    for (int y = 0; y < 144; ++y)
        vostra->update_ly(y);
    EXPECT_EQ(vostra->getitem(0xFF0F) & 0x02, 0);
    vostra->cpu.request_interrupt(vo::VBLANK);
    vostra->update_ly(144);
    EXPECT_EQ(vostra->getitem(0xFF0F) & 0x03, 0x03);
    EXPECT_EQ(vostra->getitem(0xFF41) & 0x04, 0x04);
    vostra->update_ly(145);
    EXPECT_EQ(vostra->getitem(0xFF41) & 0x04, 0x00);
}

TEST(Timing, StatLowBitsRewrittenByTheTimingCode) {
    TempDir dir;
    auto vostra = machine(dir, {});
    vostra->setitem(0xFF45, 7);
    vostra->setitem(0xFF41, 0xFF);
    EXPECT_EQ(vostra->getitem(0xFF41), 0xFF);
    vostra->enter_lcd_mode(2);
    EXPECT_EQ(vostra->getitem(0xFF41), 0xFE);
    vostra->update_ly(3);
    EXPECT_EQ(vostra->getitem(0xFF41), 0xFA);
}

class HaltTimer : public ::testing::TestWithParam<int> {};

TEST_P(HaltTimer, WokenOncePerOverflow) {
    TempDir dir;
    const int rate = GetParam();
    auto vostra = machine(dir, counting_rom(0x04, 0x00, 0xFF, static_cast<uint8_t>(0x04 | rate), 0x91, true));
    vostra->tickframe();
    clear_counters(*vostra);
    const int frames = 8; // the 8-bit counter stays below 256 at the fastest rate
    for (int f = 0; f < frames; ++f)
        vostra->tickframe();
    // TIMA overflows after 256 steps. At 16 cycles a step that is 4096 cycles, and 8 * 70224 /
    // 4096 is about 137.2 overflows. The tolerance of one allows for where in a period the counted
    // frames begin and end.
    const double period = 256.0 * zemno::core::timer::DIVIDERS[rate];
    const double expected = frames * double(vo::FRAME_CYCLES) / period;
    EXPECT_NEAR(counter(*vostra, TIMER_COUNT), expected, 1.0) << "rate " << rate;
}

INSTANTIATE_TEST_SUITE_P(AllRates, HaltTimer, ::testing::Values(0, 1, 2, 3), [](const auto &info) {
    return "Rate" + std::to_string(info.param) + "_Every" +
           std::to_string(zemno::core::timer::DIVIDERS[info.param]) + "Cycles";
});

TEST(Timing, HaltedWithNothingToWakeItSkipsTheWholeBudget) {
    TempDir dir;
    // Profiling is switched on because the test reads the hit counts per opcode.
    auto vostra = machine(dir, {}, true);
    vostra->cpu.halted = true;
    vostra->cpu.interrupt_master_enable = true;
    vostra->run_cycles(456);
    EXPECT_EQ(vostra->cycles_remaining, 0);
    // A HALT step takes 4 cycles, so the skipped line of 456 cycles must appear in the profile as
    // 456 / 4 = 114 hits.
    EXPECT_EQ(vostra->cpu.hitrate[0x76], 114);
    EXPECT_TRUE(vostra->cpu.halted);
}

TEST(Timing, OvershootCarriesIntoTheNextCall) {
    TempDir dir;
    romkit::RomLayout layout;
    layout.code = {0x18, 0xFE}; // JR -2: 12 cycles each
    auto vostra = machine(dir, layout, true);
    // Unmaps the boot image and places PC on the loop by hand, so JR is the only instruction that
    // runs and the hit counts stay exact.
    vostra->setitem(0xFF50, 1);
    vostra->cpu.PC = 0x150;
    // Six jumps use 72 of the 80 cycles. The 8 that are left start a seventh, which ends at 84 and
    // leaves 80 - 84 = -4.
    vostra->run_cycles(80);
    EXPECT_EQ(vostra->cpu.hitrate[0x18], 7);
    EXPECT_EQ(vostra->cycles_remaining, -4);
    // The debt comes off the new budget: 170 - 4 = 166. Fourteen jumps take 168 cycles, which
    // brings the total to 21 and leaves -2.
    vostra->run_cycles(170); // from 166: 14 more
    EXPECT_EQ(vostra->cpu.hitrate[0x18], 21);
    EXPECT_EQ(vostra->cycles_remaining, -2);
}

TEST(Timing, UndefinedOpcodeLocksTheCpuButFramesEnd) {
    HostRecorder host;
    TempDir dir;
    romkit::RomLayout layout;
    layout.code = {0xD3};
    auto vostra = machine(dir, layout);
    // The first frame boots and reaches the bad opcode at 0x150. The second starts with the CPU
    // already locked, and it must still return and leave PC where it was.
    vostra->tickframe();
    vostra->tickframe();
    EXPECT_EQ(vostra->cpu.PC, 0x150);
    int warnings = 0;
    for (const auto &l : host.logs)
        if (l.logger == "zemno.core.vostra" && l.level == zemno::host::WARNING)
            ++warnings;
    // One warning over two frames: the lock-up is logged when it happens, not again in later
    // frames.
    EXPECT_EQ(warnings, 1);
    EXPECT_TRUE(host.logged("CPU locked up on undefined opcode 0xd3 at 0x0150"));
}

TEST(Timing, DisabledRendererStillCapturesLines) {
    TempDir dir;
    auto vostra = machine(dir, counting_rom(0x01, 0x00, 0xFF, 0x00, 0x91, true));
    vostra->tickframe();
    vostra->disable_renderer = true;
    vostra->setitem(0xFF43, 0x21);
    const uint32_t before = vostra->renderer._screenbuffer[0][0];
    clear_counters(*vostra);
    vostra->tickframe();
    EXPECT_EQ(vostra->renderer._scanlineparameters[100][0], 0x21);
    EXPECT_EQ(counter(*vostra, VBLANK_COUNT), 1);
    EXPECT_EQ(vostra->renderer._screenbuffer[0][0], before);
}

// ---- save states ---------------------------------------------------------------------

namespace {

// Display on, timer and VBLANK/STAT interrupts running, and a main loop that keeps
// changing video memory and work RAM.
romkit::RomLayout busy_rom() {
    // Enables VBLANK, STAT and timer interrupts, with a STAT request on every entry into mode 2
    // and a timer step every 16 cycles, so handlers keep cutting into the main loop.
    auto layout = counting_rom(0x07, 0x20, 0x40, 0x05, 0xF3, false);
    // The idle loop is the last three bytes, the NOP and the two-byte JR. EI then comes last in
    // the setup, so the new loop runs with interrupts enabled.
    layout.code.resize(layout.code.size() - 3); // drop the idle loop
    // The AND and OR keep DE within video memory: when D reaches 0xA0 it becomes 0xA0 & 0x1F |
    // 0x80 = 0x80. The loop body with its JR is 18 bytes long, hence the offset 0xEE, which is
    // -18. It also copies the VBLANK counter, so interrupt timing leaves a trace in work RAM.
    const std::vector<uint8_t> loop = {
        0x11, 0x00, 0x80,                   // LD DE,0x8000
        0x1A, 0x3C, 0x12, 0x13,             // loop: LD A,(DE); INC A; LD (DE),A; INC DE
        0x7A, 0xE6, 0x1F, 0xF6, 0x80, 0x57, // LD A,D; AND 0x1F; OR 0x80; LD D,A
        0xFA, 0x00, 0xC0, 0xEA, 0x10, 0xC0, // LD A,(0xC000); LD (0xC010),A
        0x18, 0xEE,                         // JR loop
    };
    layout.code.insert(layout.code.end(), loop.begin(), loop.end());
    return layout;
}

struct Blocks {
    // One block for each device, in stream order, followed by the trailing cycle-debt record.
    std::vector<uint8_t> cpu, lcd, renderer, ram, timer, cart, debt;
    // The stream's second byte: 1 while the boot image is mapped.
    uint8_t flag;
};

// Cuts a current-version stream into its blocks.
Blocks split(const std::vector<uint8_t> &s) {
    // Expects a complete stream with its debt record. The sizes are not checked, so a shorter one
    // would be read past its end.
    Blocks b;
    size_t p = 2;
    // Cuts the next n bytes and moves p behind them, so the calls below have to stay in stream
    // order.
    auto take = [&](size_t n) {
        std::vector<uint8_t> out(s.begin() + p, s.begin() + p + n);
        p += n;
        return out;
    };
    b.flag = s[1];
    b.cpu = take(zemno::core::cpu::STATE_SIZE);
    b.lcd = take(zemno::core::lcd::LCD_STATE_BYTES);
    b.renderer = take(zemno::core::lcd::RENDERER_STATE_BYTES);
    b.ram = take(zemno::core::ram::STATE_SIZE);
    b.timer = take(zemno::core::timer::STATE_SIZE);
    // The cartridge block has no fixed size, as it depends on the cartridge's RAM. It gets
    // whatever lies between the timer block and the trailing record.
    b.cart = take(s.size() - p - vo::DEBT_RECORD_SIZE);
    b.debt = take(vo::DEBT_RECORD_SIZE);
    return b;
}

std::vector<uint8_t> join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

bool same_screen(const Motherboard &a, const Motherboard &b) {
    return std::equal(a.renderer._screenbuffer_raw,
                      a.renderer._screenbuffer_raw + zemno::core::lcd::SCREENBUFFER_BYTES,
                      b.renderer._screenbuffer_raw);
}

} // namespace

TEST(SaveState, LayoutOfAFreshMachine) {
    TempDir dir;
    auto vostra = machine(dir, {});
    const auto s = state_of(*vostra);
    ASSERT_EQ(s[0], u::STATE_VERSION);
    // The machine has not run yet, so its boot image is still mapped.
    EXPECT_EQ(s[1], 1);
    const Blocks b = split(s);
    EXPECT_EQ(b.cart.size(), 4u + 8192u); // ROM only: 4 register bytes and one RAM bank
}

TEST(SaveState, RoundTripIsIdenticalAndContinuesIdentically) {
    TempDir dir;
    auto a = machine(dir, busy_rom(), false, "a.gb");
    for (int f = 0; f < 30; ++f)
        a->tickframe();
    const auto saved = state_of(*a);

    auto b = machine(dir, busy_rom(), false, "b.gb");
    MemoryIO in(saved);
    ASSERT_TRUE(b->load_state(in));
    EXPECT_EQ(in.position(), saved.size());
    // Saving again before any frame runs shows that the load restored everything the state holds.
    // The frames run further down would reveal something that matters to execution but is not
    // saved.
    EXPECT_EQ(state_of(*b), saved);
    EXPECT_TRUE(same_screen(*a, *b));

    EXPECT_EQ(b->cycles_remaining, a->cycles_remaining); // carried by the trailing record
    for (int f = 0; f < 20; ++f) {
        a->tickframe();
        b->tickframe();
        ASSERT_TRUE(same_screen(*a, *b)) << "frame " << f;
    }
    EXPECT_EQ(a->ram.internal_ram0, b->ram.internal_ram0);
    EXPECT_EQ(state_of(*a), state_of(*b));
    // Makes sure the comparison means something: the program must have started and served
    // interrupts, or two idle machines would match as well.
    EXPECT_GT(a->ram.internal_ram0[VBLANK_COUNT], 0);
}

// A state saved after `split` frames and loaded into a fresh machine continues
// exactly as the straight run does: the frame's cycle debt travels with it.
class SplitRun : public ::testing::TestWithParam<int> {};

TEST_P(SplitRun, ContinuesBitForBit) {
    constexpr int FRAMES = 300;
    // Hides the split() function within this test.
    const int split = GetParam();
    TempDir dir;
    auto straight = machine(dir, busy_rom(), false, "straight.gb");
    for (int f = 0; f < FRAMES; ++f)
        straight->tickframe();

    auto first = machine(dir, busy_rom(), false, "first.gb");
    for (int f = 0; f < split; ++f)
        first->tickframe();
    const auto saved = state_of(*first);
    auto second = machine(dir, busy_rom(), false, "second.gb");
    MemoryIO in(saved);
    ASSERT_TRUE(second->load_state(in));
    for (int f = split; f < FRAMES; ++f)
        second->tickframe();

    // A debt lost in the load would start every later frame at a different cycle, so it is
    // compared by itself before the whole state.
    EXPECT_EQ(second->cycles_remaining, straight->cycles_remaining);
    EXPECT_EQ(state_of(*second), state_of(*straight));
    EXPECT_TRUE(same_screen(*second, *straight));
}

// The values run from a save straight after the first frame, in which the machine boots, to one
// that leaves a single frame for the second machine.
INSTANTIATE_TEST_SUITE_P(Frames, SplitRun,
                         ::testing::Values(1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 299),
                         [](const auto &info) { return "After" + std::to_string(info.param); });

TEST(SaveState, TheDebtIsATrailingRecordAfterTheLastBlock) {
    TempDir dir;
    auto vostra = machine(dir, busy_rom());
    for (int f = 0; f < 3; ++f)
        vostra->tickframe();
    // With no debt, a record that always holds zero would pass the comparison below.
    ASSERT_LT(vostra->cycles_remaining, 0);
    const Blocks b = split(state_of(*vostra));
    // The record is a marker and the debt as a 16-bit two's complement number, low byte first. A
    // debt of -8 is 0xFFF8 and is stored as 0xF8, 0xFF.
    const auto debt = static_cast<uint16_t>(vostra->cycles_remaining);
    EXPECT_EQ(b.debt, (std::vector<uint8_t>{vo::DEBT_MARKER, uint8_t(debt & 0xFF), uint8_t(debt >> 8)}));
}

TEST(SaveState, StatesWithoutTheRecordKeepTheDebtAndLoadInTurn) {
    TempDir dir;
    auto source = machine(dir, busy_rom(), false, "source.gb");
    std::vector<std::vector<uint8_t>> states;
    for (int k = 0; k < 3; ++k) {
        for (int f = 0; f < 4; ++f)
            source->tickframe();
        states.push_back(state_of(*source));
    }
    for (bool with_record : {true, false}) {
        SCOPED_TRACE(with_record ? "with the record" : "as older writers wrote them");
        // Several states one after another in one stream, as a script may save them.
        MemoryIO stream;
        // Takes each state by value, because the resize must not shorten the originals that the
        // loop below compares with.
        for (auto state : states) {
            // Only the record is cut off; the version byte stays the same. The byte after the
            // cartridge block is then the next state's version, and the loader must leave it for
            // the next load.
            if (!with_record)
                state.resize(state.size() - vo::DEBT_RECORD_SIZE);
            for (uint8_t byte : state)
                stream.write(byte);
        }
        auto vostra = machine(dir, busy_rom(), false, with_record ? "with.gb" : "without.gb");
        for (const auto &state : states) {
            // A recognisable debt: a record overwrites it, and without a record it has to survive
            // the load.
            vostra->cycles_remaining = -7;
            ASSERT_TRUE(vostra->load_state(stream));
            const auto debt = split(state).debt;
            // Bytes 1 and 2 are the low and the high half. The cast to int16_t brings the sign
            // back: 0xF8 and 0xFF give -8.
            EXPECT_EQ(vostra->cycles_remaining, with_record ? int16_t(debt[1] | debt[2] << 8) : -7);
            auto expected = state;
            if (!with_record) // the next save writes the debt the machine kept
                std::copy_n(split(state_of(*vostra)).debt.begin(), vo::DEBT_RECORD_SIZE,
                            expected.end() - vo::DEBT_RECORD_SIZE);
            EXPECT_EQ(state_of(*vostra), expected);
        }
        EXPECT_EQ(stream.position(), stream.data().size());
    }
}

// Every device block keeps one contract: a stream that fails or raises on a
// save, and a short or raising stream on a load, are reported under the
// device's own name, the operation answers false, and a load changes nothing.
struct ContractCase {
    const char *device;
    uint8_t cart_type;
    // The names under which the device reports a failed save and a failed load.
    const char *save_context, *load_context;
};

void PrintTo(const ContractCase &c, std::ostream *os) {
    *os << c.device << " {cart_type=" << casenames::hex_literal(c.cart_type)
        << ", save_context=" << c.save_context << ", load_context=" << c.load_context << "}";
}

class BlockContract : public ::testing::TestWithParam<ContractCase> {};

// f must be a generic callable, since it is instantiated for each device type. An unknown name
// ends at the cartridge, which is how "BaseMBC" and "Tessel1" get there. "Horolin" dereferences
// the cartridge's clock, so it needs a cart_type that has one.
template <class F> void with_device(Motherboard &vostra, const std::string &name, F &&f) {
    if (name == "CPU")
        f(vostra.cpu);
    else if (name == "LCD")
        f(vostra.lcd);
    else if (name == "Renderer")
        f(vostra.renderer);
    else if (name == "RAM")
        f(vostra.ram);
    else if (name == "Timer")
        f(vostra.timer);
    else if (name == "Horolin")
        f(*vostra.cartridge->horolin);
    else
        f(*vostra.cartridge);
}

TEST_P(BlockContract, FailuresAreReportedAndLoadsChangeNothing) {
    const ContractCase &c = GetParam();
    HostRecorder host;
    TempDir dir;
    auto layout = busy_rom();
    layout.cart_type = c.cart_type;
    layout.ram_size = 0x03;
    auto vostra = machine(dir, layout);
    for (int f = 0; f < 3; ++f)
        vostra->tickframe();
    with_device(*vostra, c.device, [&](auto &d) {
        MemoryIO whole;
        ASSERT_TRUE(d.save_state(whole));
        const std::vector<uint8_t> block = whole.data();
        const size_t half = block.size() / 2;
        // Filler that differs from the real block, so a load that applied even part of it before
        // failing would show up in expect_unchanged().
        const std::vector<uint8_t> other(block.size(), 0xA5);
        // Demands exactly one report and clears the list, so that each failure is checked
        // separately. A fatal assertion leaves only the lambda, and the test goes on after it.
        auto expect_report = [&](const char *context, const std::string &message) {
            ASSERT_EQ(host.reports.size(), 1u);
            EXPECT_EQ(host.reports[0].context, context);
            EXPECT_EQ(host.reports[0].message, message);
            host.reports.clear();
        };
        auto expect_unchanged = [&] {
            MemoryIO now;
            ASSERT_TRUE(d.save_state(now));
            EXPECT_EQ(now.data(), block);
        };
        host.reports.clear();

        // Takes half of the block and then refuses further bytes without raising. The next stream
        // fails at the same point by raising, so its own message is expected in the report.
        FailingStream full(half);
        EXPECT_FALSE(d.save_state(full));
        expect_report(c.save_context, zemno::utils::MSG_STATE_WRITE_FAILED);
        FailingStream closed(half, FailingStream::RAISE);
        EXPECT_FALSE(d.save_state(closed));
        expect_report(c.save_context, FailingStream::MSG_WRITE);

        // One byte short, the hardest cut to notice: the device may not change anything before it
        // has read its whole block.
        MemoryIO cut(std::vector<uint8_t>(other.begin(), other.end() - 1));
        EXPECT_FALSE(d.load_state(cut, u::STATE_VERSION));
        expect_report(c.load_context, zemno::utils::MSG_STATE_TRUNCATED);
        expect_unchanged();
        FailingStream gone(half, FailingStream::RAISE, other);
        EXPECT_FALSE(d.load_state(gone, u::STATE_VERSION));
        expect_report(c.load_context, FailingStream::MSG_READ);
        expect_unchanged();

        // After all the failures the device's own block must still load, use up exactly its bytes
        // and report nothing.
        MemoryIO again(block);
        EXPECT_TRUE(d.load_state(again, u::STATE_VERSION));
        EXPECT_EQ(again.position(), block.size());
        EXPECT_TRUE(host.reports.empty());
        expect_unchanged();
    });
}

// Type 0x10 serves two cases: the controller's block is reported under BaseMBC and that of its
// clock under Horolin.
INSTANTIATE_TEST_SUITE_P(
    Devices, BlockContract,
    ::testing::Values(
        ContractCase{"CPU", 0x00, "zemno.core.cpu.CPU.save_state", "zemno.core.cpu.CPU.load_state"},
        ContractCase{"LCD", 0x00, "zemno.core.lcd.LCD.save_state", "zemno.core.lcd.LCD.load_state"},
        ContractCase{"Renderer", 0x00, "zemno.core.lcd.Renderer.save_state",
                     "zemno.core.lcd.Renderer.load_state"},
        ContractCase{"RAM", 0x00, "zemno.core.ram.RAM.save_state", "zemno.core.ram.RAM.load_state"},
        ContractCase{"Timer", 0x00, "zemno.core.timer.Timer.save_state", "zemno.core.timer.Timer.load_state"},
        ContractCase{"BaseMBC", 0x10, "zemno.core.cartridge.stavrin.BaseMBC.save_state",
                     "zemno.core.cartridge.stavrin.BaseMBC.load_state"},
        ContractCase{"Tessel1", 0x03, "zemno.core.cartridge.tessel1.Tessel1.save_state",
                     "zemno.core.cartridge.tessel1.Tessel1.load_state"},
        ContractCase{"Horolin", 0x10, "zemno.core.cartridge.horolin.Horolin.save_state",
                     "zemno.core.cartridge.horolin.Horolin.load_state"}),
    [](const auto &info) { return std::string(info.param.device); });

TEST(SaveState, SavingAndLoadingAllocateNothing) {
    TempDir dir;
    auto layout = busy_rom();
    layout.cart_type = 0x10; // clock, RAM banks and battery: every kind of block
    layout.ram_size = 0x03;
    auto vostra = machine(dir, layout);
    for (int f = 0; f < 3; ++f)
        vostra->tickframe();
    MemoryIO stream;
    ASSERT_TRUE(vostra->save_state(stream));
    for (int round = 0; round < 3; ++round) {
        stream.rewind();
        // Read directly before the load, after the rewind, so that nothing but the load is
        // counted. The save is measured with a different stream below, because a MemoryIO may have
        // to grow while it is written.
        const long before = allocations;
        ASSERT_TRUE(vostra->load_state(stream));
        EXPECT_EQ(allocations - before, 0) << "load";
    }
    // A stream that stores in place, as the rewind buffers do.
    struct InPlace : zemno::utils::IntIOInterface {
        // Allocated with the object, before the count is taken. write() does not check the bound,
        // so these 262144 bytes must be more than a state needs.
        std::vector<uint8_t> bytes = std::vector<uint8_t>(1 << 18);
        size_t pos = 0;
        int64_t write(uint8_t b) override {
            bytes[pos++] = b;
            return 1;
        }
        uint8_t read() override { return bytes[pos++]; }
    } in_place;
    const long before = allocations;
    ASSERT_TRUE(vostra->save_state(in_place));
    EXPECT_EQ(allocations - before, 0) << "save";
    // The same length as the first save, so the count of zero does not come from a save that
    // stopped early.
    EXPECT_EQ(in_place.pos, stream.data().size());
}

TEST(SaveState, LoadRedrawsEvenWithRendererDisabled) {
    TempDir dir;
    auto a = machine(dir, busy_rom(), false, "a.gb");
    for (int f = 0; f < 10; ++f)
        a->tickframe();
    const auto saved = state_of(*a);
    auto b = machine(dir, busy_rom(), false, "b.gb");
    // With the renderer disabled and the cache flag cleared, it is left to load_state() itself to
    // bring the picture up to date.
    b->disable_renderer = true;
    b->renderer.clearcache = false;
    MemoryIO in(saved);
    ASSERT_TRUE(b->load_state(in));
    EXPECT_TRUE(same_screen(*a, *b));
}

TEST(SaveState, OlderVersionsConsumeExactlyTheirLayout) {
    TempDir dir;
    auto source = machine(dir, busy_rom(), false, "source.gb");
    for (int f = 0; f < 5; ++f)
        source->tickframe();
    // The busy program never writes SCX, so without this the value would stay 0 and a loaded
    // renderer block would look like a skipped one. The five frames that follow capture it for the
    // lines.
    source->setitem(0xFF43, 0x21); // a line parameter only the renderer block carries
    for (int f = 0; f < 5; ++f)
        source->tickframe();
    const Blocks b = split(state_of(*source));
    std::vector<uint8_t> renderer3; // no tile-data select byte before version 4
    // A line has five bytes, the last being the tile-data select. Keeping the first four of each
    // shrinks the block from 720 to 576 bytes.
    for (size_t line = 0; line < 144; ++line)
        renderer3.insert(renderer3.end(), b.renderer.begin() + line * 5, b.renderer.begin() + line * 5 + 4);

    struct Case {
        int version;
        std::vector<uint8_t> stream;
        bool loads_timer, loads_renderer;
    };
    // In versions 0 and 1 the version byte also tells whether the boot image is mapped, while
    // later ones have a flag byte after it. None of these streams ends with a debt record, and
    // versions before 5 have no timer block.
    const std::vector<Case> cases = {
        {0, join({{0}, b.cpu, b.lcd, b.ram, b.cart}), false, false},
        {1, join({{1}, b.cpu, b.lcd, b.ram, b.cart}), false, false},
        {2, join({{2, 0}, b.cpu, b.lcd, renderer3, b.ram, b.cart}), false, true},
        {3, join({{3, 0}, b.cpu, b.lcd, renderer3, b.ram, b.cart}), false, true},
        {4, join({{4, 0}, b.cpu, b.lcd, b.renderer, b.ram, b.cart}), false, true},
        {5, join({{5, 0}, b.cpu, b.lcd, b.renderer, b.ram, b.timer, b.cart}), true, true},
        {6, join({{6, 0}, b.cpu, b.lcd, b.renderer, b.ram, b.timer, b.cart}), true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("version " + std::to_string(c.version));
        auto vostra = machine(dir, busy_rom(), false, "v" + std::to_string(c.version) + ".gb");
        // A marker that the load must overwrite when the stream has a timer block and leave alone
        // when it has none.
        vostra->timer.TMA = 0x99;
        if (c.version == 1)
            vostra->setitem(0xFF50, 1); // the state maps the image back
        MemoryIO in(c.stream);
        ASSERT_TRUE(vostra->load_state(in));
        EXPECT_EQ(in.position(), c.stream.size());
        EXPECT_FALSE(in.failed());
        EXPECT_EQ(vostra->primeva_enabled, c.version == 1 ? 1 : 0);
        EXPECT_EQ(vostra->getitem(0x0000), c.version == 1 ? 0x31 : 0x00); // the stub's LD SP, or the cartridge
        EXPECT_EQ(vostra->cpu.PC, source->cpu.PC);
        EXPECT_EQ(vostra->lcd.VRAM, source->lcd.VRAM);
        EXPECT_EQ(vostra->ram.internal_ram0, source->ram.internal_ram0);
        EXPECT_EQ(vostra->timer.TMA, c.loads_timer ? source->timer.TMA : 0x99u);
        // The new machine has run no frame, so the line parameter is still 0 when the version has
        // no renderer block.
        EXPECT_EQ(vostra->renderer._scanlineparameters[50][0],
                  c.loads_renderer ? source->renderer._scanlineparameters[50][0] : 0);
    }
}

TEST(SaveState, BadStreamsLeaveTheMachineUnchanged) {
    HostRecorder host;
    TempDir dir;
    auto other = machine(dir, busy_rom(), false, "other.gb");
    for (int f = 0; f < 12; ++f)
        other->tickframe();
    const auto good = state_of(*other);

    auto vostra = machine(dir, busy_rom(), false, "vostra.gb");
    for (int f = 0; f < 5; ++f)
        vostra->tickframe();
    const auto before = state_of(*vostra);
    // The pixels are copied separately, because a failed load could redraw the screen without
    // changing the saved state.
    std::vector<uint8_t> screen(vostra->renderer._screenbuffer_raw,
                                vostra->renderer._screenbuffer_raw + zemno::core::lcd::SCREENBUFFER_BYTES);

    std::vector<std::vector<uint8_t>> bad;
    bad.push_back({}); // empty
    auto newer = good;
    // Nothing but the version byte differs from a good state, so the refusal must come from the
    // version check.
    newer[0] = u::STATE_VERSION + 1;
    bad.push_back(newer); // too new
    for (size_t cut : {size_t(1), size_t(2), size_t(9), size_t(5000), size_t(17000), good.size() - 1})
        bad.emplace_back(good.begin(), good.begin() + cut); // truncated in every block
    for (const auto &stream : bad) {
        SCOPED_TRACE("stream of " + std::to_string(stream.size()) + " bytes");
        host.reports.clear();
        MemoryIO in(stream);
        EXPECT_FALSE(vostra->load_state(in));
        EXPECT_EQ(state_of(*vostra), before);
        EXPECT_TRUE(std::equal(screen.begin(), screen.end(), vostra->renderer._screenbuffer_raw));
        ASSERT_FALSE(host.reports.empty());
        // A device may report its own failure first, so the machine's report is looked for at the
        // end of the list.
        EXPECT_EQ(host.reports.back().context, vo::CONTEXT_LOAD_STATE);
    }
    // These are still the reports of the last stream, which lacks one byte and so ends inside the
    // debt record.
    EXPECT_EQ(host.reports.back().message, vo::MSG_STATE_TRUNCATED);
    // Still works after all that.
    MemoryIO in(good);
    EXPECT_TRUE(vostra->load_state(in));
    EXPECT_EQ(state_of(*vostra), good);
}

TEST(SaveState, StreamErrorsAreReportedAndChangeNothing) {
    HostRecorder host;
    TempDir dir;
    auto vostra = machine(dir, busy_rom());
    for (int f = 0; f < 3; ++f)
        vostra->tickframe();
    const auto before = state_of(*vostra);
    // The stream raises at the version byte, at the boot flag, at the first device byte and at two
    // later points.
    for (size_t room : {size_t(0), size_t(1), size_t(2), size_t(100), size_t(20000)}) {
        SCOPED_TRACE(room);
        FailingStream out(room, FailingStream::RAISE);
        EXPECT_FALSE(vostra->save_state(out));
        auto other = before;
        // Byte 5 lies in the CPU block, behind the two header bytes. If a load kept what it read
        // before the error, the CPU state would change.
        other[5] ^= 0xFF; // a different state, cut short by the error
        FailingStream in(room, FailingStream::RAISE, other);
        EXPECT_FALSE(vostra->load_state(in));
        EXPECT_EQ(state_of(*vostra), before);
    }
    EXPECT_FALSE(host.reports.empty());
}

TEST(SaveState, FlushedOnceAtTheEndOfSaveAndLoad) {
    struct Counting : MemoryIO {
        using MemoryIO::MemoryIO;
        void flush() override { ++flushes; }
        int flushes = 0;
    };
    TempDir dir;
    auto vostra = machine(dir, {});
    Counting out;
    ASSERT_TRUE(vostra->save_state(out));
    // The count must be exactly one: a device block that flushed for itself would raise it.
    EXPECT_EQ(out.flushes, 1);
    Counting in(out.data());
    ASSERT_TRUE(vostra->load_state(in));
    EXPECT_EQ(in.flushes, 1);
}

TEST(SaveState, DebugLinesOfSaveAndLoad) {
    HostRecorder host;
    TempDir dir;
    auto vostra = machine(dir, {});
    // Collects the machine's own debug messages and empties the log, so each call returns only
    // what was logged since the call before.
    auto lines = [&] {
        std::vector<std::string> out;
        for (const auto &l : host.logs)
            if (l.logger == "zemno.core.vostra" && l.level == zemno::host::DEBUG)
                out.push_back(l.message);
        host.logs.clear();
        return out;
    };
    const auto saved = state_of(*vostra);
    EXPECT_EQ(lines(), (std::vector<std::string>{"Saving state...", "State saved."}));
    MemoryIO good(saved);
    ASSERT_TRUE(vostra->load_state(good));
    const std::string version = "State version: " + std::to_string(u::STATE_VERSION);
    EXPECT_EQ(lines(), (std::vector<std::string>{"Loading state...", version, "State loaded."}));
    // A refused stream is rolled back without logging a second version line.
    MemoryIO cut(std::vector<uint8_t>(saved.begin(), saved.begin() + 100));
    EXPECT_FALSE(vostra->load_state(cut));
    EXPECT_EQ(lines(), (std::vector<std::string>{"Loading state...", version}));
    // A lone version byte of an old layout. It is accepted and logged as "0-1", and the load then
    // fails because no blocks follow.
    MemoryIO old(std::vector<uint8_t>{1});
    EXPECT_FALSE(vostra->load_state(old));
    EXPECT_EQ(lines(), (std::vector<std::string>{"Loading state...", "State version: 0-1"}));
}

TEST(SaveState, AFailingLogCallIsReportedUnderTheMotherboard) {
    HostRecorder host;
    TempDir dir;
    auto vostra = machine(dir, busy_rom());
    const auto before = state_of(*vostra);
    host.fail_logs = true;
    MemoryIO out;
    EXPECT_FALSE(vostra->save_state(out));
    EXPECT_TRUE(out.data().empty()); // "Saving state..." comes first
    MemoryIO in(before);
    EXPECT_FALSE(vostra->load_state(in));
    // The load logs before it reads its first byte, so a failing log call leaves the stream
    // untouched.
    EXPECT_EQ(in.position(), 0u);
    ASSERT_EQ(host.reports.size(), 2u);
    EXPECT_EQ(host.reports[0].context, vo::CONTEXT_SAVE_STATE);
    EXPECT_EQ(host.reports[1].context, vo::CONTEXT_LOAD_STATE);
    EXPECT_EQ(host.reports[1].message, HostRecorder::MSG_LOG_FAILED);
    // state_of() saves, and so logs, too. Logging has to work again before the state can be
    // compared.
    host.fail_logs = false;
    EXPECT_EQ(state_of(*vostra), before);
    host.fail_logs = true;
    // A constructor cannot answer false as save and load do, so here the failing log call surfaces
    // as an exception. The cartridge file exists already, written by machine() above.
    EXPECT_THROW(Motherboard((dir / "test.gb").string(), std::string("zemno_fast"), PALETTE, false, false),
                 zemno::Error);
}

TEST(SaveState, IncompleteSaveIsReportedAsFailed) {
    HostRecorder host;
    TempDir dir;
    auto vostra = machine(dir, {});
    // Accepts 3000 bytes, less than a full state, and then refuses more without raising.
    FailingStream disk(3000);
    EXPECT_FALSE(vostra->save_state(disk));
    ASSERT_FALSE(host.reports.empty());
    EXPECT_EQ(host.reports.back().context, vo::CONTEXT_SAVE_STATE);
    EXPECT_EQ(host.reports.back().message, vo::MSG_SAVE_INCOMPLETE);
}

// ---- sound enabled -----------------------------------------------------------------------

namespace {
// Like machine(), but with sound enabled and a factory that supplies the sink.
std::unique_ptr<Motherboard> machine_with_sound(const TempDir &dir, const romkit::RomLayout &layout,
                                                const std::string &name) {
    const std::string path = (dir / name).string();
    romkit::write_rom(path, layout);
    return std::make_unique<Motherboard>(path, std::string("zemno_fast"), PALETTE, false, true, false,
                                         [] { return std::make_unique<sound_fixture::QuietSink>(); });
}
} // namespace

TEST(SoundEnabled, RegistersClockAndStop) {
    TempDir dir;
    auto vostra = machine_with_sound(dir, busy_rom(), "sound.gb");
    ASSERT_NE(vostra->sound, nullptr);
    // Bit 7 of this register is the power switch of the sound unit, set here before the wave RAM
    // is used.
    vostra->setitem(0xFF26, 0x80);
    vostra->setitem(0xFF30, 0xAB);
    EXPECT_EQ(vostra->getitem(0xFF30), vostra->sound->getitem(0xFF30));
    EXPECT_EQ(vostra->getitem(0xFF30), 0xAB);
    // Every executed cycle reaches the sound clock, halted stretches included.
    vostra->sound->clock = 0;
    vostra->run_cycles(456);
    // What is left of the budget shows how far the run went: with -4 remaining, 460 cycles were
    // executed, and the sound clock must have received them all.
    EXPECT_EQ(vostra->sound->clock, 456 - vostra->cycles_remaining);
    vostra->cpu.halted = true;
    vostra->cpu.interrupt_master_enable = false;
    // With no interrupt enabled nothing can end the HALT, so the next run is one halted stretch.
    vostra->setitem(0xFFFF, 0);
    const int64_t before = vostra->sound->clock;
    const int32_t budget = vostra->cycles_remaining;
    vostra->run_cycles(1000);
    // The run starts with the debt of the one before. With -4 before and 0 after, the clock moves
    // by 1000 - 4 - 0 = 996.
    EXPECT_EQ(vostra->sound->clock - before, 1000 + budget - vostra->cycles_remaining);
    vostra->stop(false);
    vostra->tickframe(); // a stopped unit still runs its frames
}

TEST(SoundEnabled, StatesLoadTheSameWithAndWithoutSound) {
    TempDir dir;
    auto with = machine_with_sound(dir, busy_rom(), "with.gb");
    auto without = machine(dir, busy_rom(), false, "without.gb");
    for (int f = 0; f < 8; ++f) {
        with->tickframe();
        without->tickframe();
    }
    const auto from_with = state_of(*with);
    const auto from_without = state_of(*without);
    EXPECT_EQ(from_with.size(), from_without.size()); // the sound block is empty

    // States are exchanged in both directions: one saved with sound is loaded into a machine
    // without it, and the reverse further down. Each load has to use up its whole stream and save
    // back the same bytes.
    auto fresh_without = machine(dir, busy_rom(), false, "fresh_without.gb");
    MemoryIO a(from_with);
    ASSERT_TRUE(fresh_without->load_state(a));
    EXPECT_EQ(a.position(), from_with.size());
    EXPECT_EQ(state_of(*fresh_without), from_with);

    with->stop(false);
    auto fresh_with = machine_with_sound(dir, busy_rom(), "fresh_with.gb");
    MemoryIO b(from_without);
    ASSERT_TRUE(fresh_with->load_state(b));
    EXPECT_EQ(b.position(), from_without.size());
    EXPECT_EQ(state_of(*fresh_with), from_without);
}

// ---- lifecycle ---------------------------------------------------------------------------

TEST(Motherboard, StopWritesSideFilesOnlyWhenSaving) {
    TempDir dir;
    romkit::RomLayout layout;
    layout.cart_type = 0x10; // controller with clock, RAM and battery
    layout.ram_size = 0x02;
    {
        auto vostra = machine(dir, layout, false, "nosave.gb");
        vostra->stop(false);
        EXPECT_FALSE(fs::exists(dir / "nosave.gb.ram"));
        EXPECT_FALSE(fs::exists(dir / "nosave.gb.horolin"));
    }
    auto vostra = machine(dir, layout, false, "save.gb");
    // Cartridge RAM must be enabled before it is written, or the byte would not reach it.
    vostra->setitem(0x0000, 0x0A); // RAM on
    vostra->setitem(0xA000, 0x5C);
    vostra->stop(true);
    ASSERT_TRUE(fs::exists(dir / "save.gb.ram"));
    // RAM size code 0x02 stands for one bank of 8 KiB.
    EXPECT_EQ(fs::file_size(dir / "save.gb.ram"), 8192u);
    EXPECT_TRUE(fs::exists(dir / "save.gb.horolin"));
    // The battery file comes back with the next machine.
    auto again = std::make_unique<Motherboard>((dir / "save.gb").string(), std::string("zemno_fast"), PALETTE,
                                               false, false);
    // The battery file restores the RAM contents but not the enable switch, so the new machine has
    // to turn the RAM on again.
    again->setitem(0x0000, 0x0A);
    EXPECT_EQ(again->getitem(0xA000), 0x5C);
}

TEST(Motherboard, StopReportsACartridgeFailure) {
    HostRecorder host;
    TempDir dir;
    auto vostra = machine(dir, {}, false, "gone.gb");
    // Points the RAM file into a folder that does not exist, so that writing it fails. stop() must
    // not throw, and the one report is where the failure shows.
    vostra->cartridge->filename = (dir / "no_such_folder" / "gone.gb.ram").string();
    vostra->stop(true);
    ASSERT_EQ(host.reports.size(), 1u);
    EXPECT_EQ(host.reports[0].context, vo::CONTEXT_STOP);
}

TEST(Motherboard, ConstructionLogsAndErrors) {
    HostRecorder host;
    TempDir dir;
    const std::string path = (dir / "rom.gb").string();
    romkit::write_rom(path, {});
    // Without a boot path the project's own image is used, and neither the boot message nor the
    // profiling one may be logged.
    Motherboard quiet(path, std::nullopt, PALETTE, false, false);
    EXPECT_FALSE(host.logged(vo::LOG_PRIMEVA_PROVIDED));
    EXPECT_FALSE(host.logged(vo::LOG_PROFILING));
    Motherboard loud(path, std::string("zemno_fast"), PALETTE, false, false, true);
    EXPECT_TRUE(host.logged(vo::LOG_PRIMEVA_PROVIDED));
    EXPECT_TRUE(host.logged(vo::LOG_PROFILING));
    // The first constructor call fails on the cartridge, the second on the boot image; both must
    // throw instead of leaving a half-built machine.
    EXPECT_THROW(Motherboard((dir / "missing.gb").string(), std::nullopt, PALETTE, false, false),
                 zemno::Error);
    EXPECT_THROW(Motherboard(path, (dir / "missing.bin").string(), PALETTE, false, false), zemno::Error);
}

TEST(Motherboard, ProjectBootImageHandsOverLikeAConsole) {
    TempDir dir;
    const std::string path = (dir / "rom.gb").string();
    romkit::write_rom(path, {});
    Motherboard vostra(path, std::nullopt, PALETTE, false, false);
    // The frame limit turns a boot image that never finishes into a failed assertion instead of an
    // endless loop.
    for (int f = 0; f < 10 && vostra.primeva_enabled; ++f)
        vostra.tickframe();
    ASSERT_FALSE(vostra.primeva_enabled);
    // The register values that the original Game Boy's boot ROM leaves behind. The frame that
    // switches the image off also runs into the cartridge, so the default test program must leave
    // these registers alone.
    EXPECT_EQ(vostra.lcd.LCDC.value, 0x91);
    EXPECT_EQ(vostra.lcd.BGP.value, 0xFC);
    EXPECT_EQ(vostra.cpu.SP, 0xFFFE);
    EXPECT_EQ(vostra.cpu.A, 0x01);
    EXPECT_EQ(vostra.cpu.F, 0xB0);
    EXPECT_EQ(vostra.cpu.HL, 0x014D);
}

TEST(Motherboard, DemoCartridgeFollowsTheJoypad) {
    // The bundled cartridge sits at the package root, beside core/primeva.bin.
    const fs::path package = fs::path(zemno::core::Primeva::default_path()).parent_path().parent_path();
    Motherboard vostra((package / "demo.gb").string(), std::nullopt, PALETTE, false, false);
    // Gives the cartridge time to boot, send its text and place its sprite before the start
    // position is read.
    for (int f = 0; f < 30; ++f)
        vostra.tickframe();
    EXPECT_EQ(vostra.getserial(), "Zemno demo\n");
    EXPECT_EQ(vostra.lcd.LCDC.value, 0xF3); // background, window and sprites on
    // The first two OAM bytes are the Y and X position of the first sprite.
    const int x = vostra.lcd.OAM[1], y = vostra.lcd.OAM[0];
    vostra.joypad_event(u::PRESS_ARROW_RIGHT);
    vostra.joypad_event(u::PRESS_ARROW_UP);
    for (int f = 0; f < 20; ++f)
        vostra.tickframe();
    vostra.joypad_event(u::RELEASE_ARROW_RIGHT);
    vostra.joypad_event(u::RELEASE_ARROW_UP);
    // The sprite has to stand still in these frames: if it kept moving after the release, it would
    // be up to 5 pixels off and miss the tolerance.
    for (int f = 0; f < 5; ++f)
        vostra.tickframe();
    // One pixel for each of the 20 frames with the keys held, to the right and, since Y grows
    // downwards, towards smaller Y. The tolerance of 1 allows for the frame in which the program
    // first sees a key change.
    EXPECT_NEAR(vostra.lcd.OAM[1], x + 20, 1);
    EXPECT_NEAR(vostra.lcd.OAM[0], y - 20, 1);
}
