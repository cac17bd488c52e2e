// Runs cartridges frame by frame and folds, after every frame, the whole save
// state, the screen buffer, the serial output, the log lines and error reports,
// the audio queued (with sound) and, while profiling, the opcode counters into
// running digests. The table
// holds the digests a known-good build gave every 100 frames: any change in
// what the machine computes, or when, shows as a mismatch.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "case_names.hpp"
#include "core/cartridge/horolin.hpp"
#include "core/opcodes.hpp"
#include "core/sound.hpp"
#include "core/vostra.hpp"
#include "errors.hpp"
#include "host.hpp"
#include "romkit.hpp"
#include "temp_dir.hpp"
#include "utils.hpp"
#include "utils_events.hpp"

using zemno::core::Motherboard;
namespace fs = std::filesystem;
namespace u = zemno::utils;

namespace {

constexpr std::array<uint32_t, 4> PALETTE{0xFFFFFF, 0x999999, 0x555555, 0x000000};
constexpr int FRAMES = 600;
constexpr int CHECKPOINT_EVERY = 100;

// ---- digests -------------------------------------------------------------------

// 64-bit FNV-1a, continued over every folded buffer.
struct Digest {
    uint64_t value = 0xCBF29CE484222325ull;
    void fold(const void *data, size_t size) {
        const auto *p = static_cast<const uint8_t *>(data);
        for (size_t i = 0; i < size; ++i)
            value = (value ^ p[i]) * 0x100000001B3ull;
    }
    void fold(const std::string &s) { fold(s.data(), s.size()); }
    void fold(uint64_t v) { fold(&v, sizeof v); }
};

// What the engine says through its host bridge while a case runs.
std::string &host_output() {
    static std::string text;
    return text;
}

class HostCapture {
  public:
    HostCapture() {
        host_output().clear();
        zemno::host::install({[](const char *, int) { return true; },
                              [](const char *logger, int level, const char *message) {
                                  host_output() += std::string(logger) + ":" + std::to_string(level) + ":" +
                                                   message + "\n";
                              },
                              [](const char *context) {
                                  try {
                                      throw;
                                  } catch (const std::exception &e) {
                                      host_output() += std::string(context) + "!" + e.what() + "\n";
                                  } catch (...) {
                                      host_output() += std::string(context) + "!?\n";
                                  }
                              },
                              [](const char *context, const zemno::Error &e) {
                                  host_output() += std::string(context) + "!" + e.what() + "\n";
                              }});
    }
    ~HostCapture() { zemno::host::reset(); }
};

// Folds the audio the sound unit queues into a digest; it never holds a backlog.
class DigestSink : public zemno::core::AudioSink {
  public:
    explicit DigestSink(Digest &audio) : audio_(audio) {}
    int sample_rate() const noexcept override { return 32768; }
    uint32_t queued_bytes() noexcept override { return 0; }
    void clear_queue() noexcept override {}
    void queue(const int8_t *data, uint32_t bytes) noexcept override { audio_.fold(data, bytes); }
    void close() noexcept override {}

  private:
    Digest &audio_;
};

// The cartridge clock reads this instead of the wall clock.
double fixed_time() noexcept { return 1.6e9; }

// ---- a small assembler -----------------------------------------------------------

// Bytes with labels: jr() and word() take a label that may come later.
class Asm {
  public:
    explicit Asm(uint16_t origin = romkit::CODE_START) : origin_(origin) {}

    Asm &operator()(std::initializer_list<int> bytes) {
        for (int b : bytes)
            bytes_.push_back(static_cast<uint8_t>(b));
        return *this;
    }
    Asm &label(const std::string &name) {
        labels_[name] = here();
        return *this;
    }
    // A two-byte relative jump (JR, JR cc) to `target`.
    Asm &jr(int opcode, const std::string &target) {
        bytes_.push_back(static_cast<uint8_t>(opcode));
        fixups_.push_back({bytes_.size(), target, true});
        bytes_.push_back(0);
        return *this;
    }
    // An instruction with the 16-bit address of `target` as operand (JP, CALL, LD rr).
    Asm &word(int opcode, const std::string &target) {
        bytes_.push_back(static_cast<uint8_t>(opcode));
        fixups_.push_back({bytes_.size(), target, false});
        bytes_.push_back(0);
        bytes_.push_back(0);
        return *this;
    }
    uint16_t address(const std::string &name) const { return labels_.at(name); }

    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out = bytes_;
        for (const auto &f : fixups_) {
            const int target = labels_.at(f.target);
            if (f.relative) {
                const int offset = target - (origin_ + static_cast<int>(f.at) + 1);
                if (offset < -128 || offset > 127)
                    throw std::runtime_error("jump too far: " + f.target);
                out[f.at] = static_cast<uint8_t>(offset);
            } else {
                out[f.at] = static_cast<uint8_t>(target & 0xFF);
                out[f.at + 1] = static_cast<uint8_t>(target >> 8);
            }
        }
        return out;
    }

  private:
    struct Fixup {
        size_t at;
        std::string target;
        bool relative;
    };
    uint16_t here() const { return static_cast<uint16_t>(origin_ + bytes_.size()); }
    uint16_t origin_;
    std::vector<uint8_t> bytes_;
    std::map<std::string, uint16_t> labels_;
    std::vector<Fixup> fixups_;
};

// JP to `handler` at an interrupt vector.
void vector(romkit::RomLayout &layout, size_t at, uint16_t handler) {
    layout.data[at] = {0xC3, static_cast<uint8_t>(handler & 0xFF), static_cast<uint8_t>(handler >> 8)};
}

// Increments the byte at `counter` keeping A: PUSH AF; LD A,(nn); INC A; LD (nn),A.
void count(Asm &a, uint16_t counter) {
    const int lo = counter & 0xFF, hi = counter >> 8;
    a({0xF5, 0xFA, lo, hi, 0x3C, 0xEA, lo, hi});
}

// ---- programs ---------------------------------------------------------------------

// The timer at one rate (TAC & 3) with its interrupt, a vertical-blank interrupt,
// DIV and TIMA read into a ring, DIV reset now and then, HALT every 16th timer
// tick; the timer handler flips to the partner rate every 128 ticks, and the
// main loop every 16 rounds and the vertical-blank handler every 64 frames stop
// and restart the timer.
romkit::RomLayout timer_program(int rate) {
    Asm a;
    a({0xF3, 0x31, 0xFE, 0xFF});                   // DI; LD SP,0xFFFE
    a({0xAF, 0xE0, 0x0F, 0xEA, 0x00, 0xC0});       // XOR A; LDH (IF),A; LD (0xC000),A
    a({0xEA, 0x01, 0xC0});                         // LD (0xC001),A
    a({0x3E, 0xC0, 0xE0, 0x06});                   // TMA = 0xC0
    a({0x3E, 0x04 | rate, 0xE0, 0x07});            // TAC
    a({0x3E, 0x05, 0xE0, 0xFF});                   // IE = VBLANK | TIMER
    a({0x3E, 0x91, 0xE0, 0x40});                   // display on
    a({0x21, 0x00, 0xC1, 0xFB});                   // LD HL,0xC100; EI
    a.label("loop").word(0xCD, "sub");             // CALL sub
    a({0xF0, 0x04, 0x22, 0xF0, 0x05, 0x22});       // DIV and TIMA into the ring
    a({0x7C, 0xFE, 0xC2}).jr(0x20, "ring");        // LD A,H; CP 0xC2; JR NZ
    a({0x26, 0xC1});                               // LD H,0xC1
    a.label("ring")({0xFA, 0x00, 0xC0, 0xE6, 0x0F}).jr(0x20, "awake");
    a({0x76});                                     // HALT
    a.label("awake")({0xFA, 0x00, 0xC0, 0xE6, 0x3F}).jr(0x20, "keep_div");
    a({0xE0, 0x04});                               // LDH (DIV),A: reset
    a.label("keep_div");
    count(a, 0xC002);
    a({0xE6, 0x0F}).jr(0x20, "keep_tac");
    a({0xF0, 0x07, 0xEE, 0x04, 0xE0, 0x07});       // TAC ^= 4, from the main loop
    a.label("keep_tac")({0xF1}).word(0xC3, "loop"); // POP AF
    a.label("sub")({0xC5, 0xC1, 0xC9});            // PUSH BC; POP BC; RET
    a.label("timer");
    count(a, 0xC000);
    a({0xE6, 0x7F}).jr(0x20, "timer_done");
    a({0xF0, 0x07, 0xEE, 0x01, 0xE0, 0x07});       // TAC ^= 1
    a.label("timer_done")({0xF1, 0xD9});           // POP AF; RETI
    a.label("vblank");
    count(a, 0xC001);
    a({0xE6, 0x3F}).jr(0x20, "vblank_done");
    a({0xF0, 0x07, 0xEE, 0x04, 0xE0, 0x07});       // TAC ^= 4
    a.label("vblank_done")({0xF1, 0xD9});
    romkit::RomLayout layout{a.bytes()};
    vector(layout, 0x40, a.address("vblank"));
    vector(layout, 0x50, a.address("timer"));
    return layout;
}

// Every interrupt source with HALT in each situation: with IME on, with IME off
// and an interrupt pending, with IME off and nothing pending, EI with a request
// already waiting; requests made by writing IF and IE while IME is on. The
// LCD-status handler moves LYC and rotates the STAT enables; the timer handler
// returns with EI; RET.
romkit::RomLayout interrupts_program() {
    Asm a;
    a({0xF3, 0x31, 0xFE, 0xFF, 0xAF, 0xE0, 0x0F});   // DI; LD SP; XOR A; LDH (IF),A
    a({0x21, 0x00, 0xC0, 0x06, 0x10});               // LD HL,0xC000; LD B,16
    a.label("clear")({0x22, 0x05}).jr(0x20, "clear"); // LD (HL+),A; DEC B; JR NZ
    a({0x3E, 0x05, 0xE0, 0x07});                     // TAC: 16 cycles a step
    a({0x3E, 0x40, 0xE0, 0x45});                     // LYC = 64
    a({0x3E, 0x48, 0xE0, 0x41});                     // STAT: LYC and mode-0 interrupts
    a({0x3E, 0x17, 0xE0, 0xFF});                     // IE: VBLANK LCDC TIMER HIGHTOLOW
    a({0x3E, 0x91, 0xE0, 0x40});                     // display on
    a.label("loop")({0xFB, 0x76});                   // EI; HALT
    a({0xF3, 0x3E, 0x04, 0xE0, 0x0F, 0x76});         // DI; IF = TIMER; HALT (runs on)
    count(a, 0xC004);
    a({0xF1});                                       // POP AF
    a({0xFB, 0x00});                                 // EI; NOP: the timer is taken here
    a({0xF3, 0xAF, 0xE0, 0x0F, 0x76});               // DI; IF = 0; HALT (runs on)
    a({0xFA, 0x04, 0xC0, 0xE6, 0x07}).jr(0x20, "keep_ie");
    a({0xF0, 0xFF, 0xEE, 0x02, 0xE0, 0xFF});         // IE ^= LCDC
    a.label("keep_ie")({0x3E, 0x01, 0xE0, 0x0F});    // IF = VBLANK
    a({0xFB, 0x76});                                 // EI; HALT with the request waiting
    // The handlers fold the marker in D into memory, so when a request is taken shows.
    a({0x16, 0x01, 0x3E, 0x01, 0xE0, 0x0F});         // D = 1; IF = VBLANK: taken right after the write
    a({0x16, 0x02, 0x00, 0x16, 0x03});               // D = 2; NOP; D = 3
    a({0xF3, 0x3E, 0x04, 0xE0, 0x0F});               // DI; IF = TIMER
    a({0xF0, 0xFF, 0xE6, 0xFB, 0xE0, 0xFF});         // IE &= ~TIMER
    a({0xFB, 0x16, 0x04, 0x00});                     // EI; D = 4; NOP: nothing to take
    a({0xF0, 0xFF, 0xF6, 0x04, 0xE0, 0xFF});         // IE |= TIMER: taken right after the write
    a({0x16, 0x05, 0x00, 0x16, 0x06});               // D = 5; NOP; D = 6
    a({0xC5, 0x01, 0x34, 0x12, 0xC1}).word(0xC3, "loop"); // PUSH BC; LD BC; POP BC; JP loop
    a.label("vblank");
    count(a, 0xC000);
    a({0xFA, 0x08, 0xC0, 0x07, 0x82, 0xEA, 0x08, 0xC0}); // fold the marker D into 0xC008
    a({0xF1, 0xD9});
    a.label("stat");
    count(a, 0xC001);
    a({0x07, 0x07, 0x07, 0xE6, 0x38, 0xF6, 0x40, 0xE0, 0x41}); // STAT enables from the count
    a({0xF0, 0x45, 0xC6, 0x07, 0xFE, 0x9A}).jr(0x38, "lyc"); // LYC += 7; below 154?
    a({0xD6, 0x9A});                                 // SUB 154
    a.label("lyc")({0xE0, 0x45, 0xF1, 0xD9});
    a.label("timer");
    count(a, 0xC002);
    a({0xFA, 0x09, 0xC0, 0x07, 0x82, 0xEA, 0x09, 0xC0}); // fold the marker D into 0xC009
    a({0xF1, 0xFB, 0xC9});                           // POP AF; EI; RET
    a.label("serial");
    count(a, 0xC003);
    a({0xF1, 0xD9});
    a.label("joypad");
    count(a, 0xC005);
    a({0xF0, 0x00, 0xEA, 0x06, 0xC0, 0xF1, 0xD9});   // P1 into 0xC006
    romkit::RomLayout layout{a.bytes()};
    vector(layout, 0x40, a.address("vblank"));
    vector(layout, 0x48, a.address("stat"));
    vector(layout, 0x50, a.address("timer"));
    vector(layout, 0x58, a.address("serial"));
    vector(layout, 0x60, a.address("joypad"));
    return layout;
}

// Fills tiles 0x8000-0x8FFF and both maps with patterns, sets the palettes.
void draw_patterns(Asm &a) {
    a({0x21, 0x00, 0x80});                           // LD HL,0x8000
    a.label("tiles")({0x7D, 0xAC, 0x22, 0x7C, 0xFE, 0x98}).jr(0x20, "tiles"); // A = L ^ H
    a.label("maps")({0x7D, 0x0F, 0x22, 0x7C, 0xFE, 0xA0}).jr(0x20, "maps");   // A = L >> 1 (rotated)
    a({0x3E, 0xE4, 0xE0, 0x47, 0xE0, 0x48, 0x3E, 0x1B, 0xE0, 0x49});
}

// OAM DMA from ROM, work RAM, echo RAM, video RAM, cartridge RAM, OAM and the
// I/O page, started each frame by a routine copied into high RAM; sprites move
// and switch between 8x8 and 8x16.
romkit::RomLayout dma_program() {
    Asm a;
    a({0xF3, 0x31, 0xFE, 0xFF});
    a.word(0x21, "routine")({0x0E, 0x80, 0x06, 0x08}); // LD HL,routine; LD C,0x80; LD B,8
    a.label("copy")({0x2A, 0xE2, 0x0C, 0x05}).jr(0x20, "copy"); // LD A,(HL+); LD (C),A; INC C; DEC B
    draw_patterns(a);
    a({0x21, 0x00, 0xC0, 0x06, 0xA0});               // sprite table at 0xC000
    a.label("table0")({0x7D, 0x07, 0x85, 0x22, 0x05}).jr(0x20, "table0");
    a({0x21, 0x00, 0xC1, 0x06, 0xA0});               // and at 0xC100
    a.label("table1")({0x7D, 0xEE, 0x5A, 0x22, 0x05}).jr(0x20, "table1");
    a({0xAF, 0xEA, 0x00, 0xC2, 0xEA, 0x01, 0xC2, 0xE0, 0x0F}); // counters, IF = 0
    a({0x3E, 0x01, 0xE0, 0xFF, 0x3E, 0x87, 0xE0, 0x40, 0xFB}); // IE = VBLANK; LCDC; EI
    a.label("loop")({0x21, 0x01, 0xC0, 0x06, 0x28});  // every sprite's X += 1
    a.label("move")({0x34, 0x23, 0x23, 0x23, 0x23, 0x05}).jr(0x20, "move");
    a({0x76}).jr(0x18, "loop");                      // HALT; JR loop
    a.label("vblank")({0xF5, 0xE5});
    a({0xFA, 0x00, 0xC2, 0x3C, 0xE6, 0x07, 0xEA, 0x00, 0xC2}); // index = (index + 1) & 7
    a({0x21, 0x00, 0x3F, 0x85, 0x6F, 0x7E});         // A = sources[index]
    a({0xCD, 0x80, 0xFF});                           // CALL 0xFF80
    count(a, 0xC201);
    a({0xE6, 0x1F}).jr(0x20, "same_size");
    a({0xF0, 0x40, 0xEE, 0x04, 0xE0, 0x40});         // LCDC ^= sprite height
    a.label("same_size")({0xF1, 0xE1, 0xF1, 0xD9});
    a.label("routine")({0xE0, 0x46, 0x3E, 0x28, 0x3D, 0x20, 0xFD, 0xC9}); // DMA, wait, RET
    romkit::RomLayout layout{a.bytes()};
    layout.data[0x3F00] = {0xC0, 0xC1, 0x20, 0x80, 0xA0, 0xE0, 0xFE, 0xFF};
    vector(layout, 0x40, a.address("vblank"));
    return layout;
}

// Switches ROM banks through 0x2100 and writes 0x4000 (upper ROM bits, RAM bank
// or clock register, by controller), calls a routine in the switched bank,
// writes and reads cartridge RAM, toggles 0x6000 and the RAM enable. Each bank
// n holds 7n + 1 at 0x4000, a routine at 0x4010 and at 0x4020 one that switches
// to the next bank and goes on in it.
romkit::RomLayout banks_program(uint8_t cart_type, size_t rom_banks, uint8_t ram_size) {
    Asm a;
    a({0xF3, 0x31, 0xFE, 0xFF, 0x06, 0x00});
    a({0x3E, 0x0A, 0xEA, 0x00, 0x00});               // RAM enable
    a({0x3E, 0x91, 0xE0, 0x40});                     // display on
    a.label("loop");
    count(a, 0xC000);
    a({0x4F, 0xF1});                                 // LD C,A; POP AF
    a({0x79, 0xE6, 0x1F, 0xEA, 0x00, 0x21});         // ROM bank: C & 0x1F
    a({0x79, 0xCB, 0x37, 0xE6, 0x0B, 0xEA, 0x00, 0x40}); // (C >> 4) & 0x0B at 0x4000
    a({0xCD, 0x10, 0x40});                           // CALL 0x4010: B += bank byte
    a({0xCD, 0x20, 0x40});                           // CALL 0x4020: switches banks under itself
    a({0x26, 0xA0, 0x69, 0x70, 0x2D, 0x7E, 0x80, 0xEA, 0x01, 0xC0}); // RAM[C] = B; A = RAM[C-1] + B
    a({0x79, 0xE6, 0x0F}).jr(0x20, "keep_mode");
    a({0x79, 0xCB, 0x37, 0xE6, 0x01, 0xEA, 0x00, 0x60}); // 0x6000 = (C >> 4) & 1
    a.label("keep_mode")({0x79, 0xE6, 0x3F, 0xFE, 0x20}).jr(0x20, "enabled");
    a({0xAF, 0xEA, 0x00, 0x00}).jr(0x18, "delay");   // RAM off for a while
    a.label("enabled")({0x3E, 0x0A, 0xEA, 0x00, 0x00});
    a.label("delay")({0x16, 0x40});
    a.label("spin")({0x15}).jr(0x20, "spin");
    a.word(0xC3, "loop");
    romkit::RomLayout layout{a.bytes()};
    layout.cart_type = cart_type;
    layout.rom_banks = rom_banks;
    layout.ram_size = ram_size;
    for (size_t n = 0; n < rom_banks; ++n) {
        const size_t at = n * romkit::BANK_SIZE;
        layout.data[at] = {static_cast<uint8_t>(n * 7 + 1)};
        layout.data[at + 0x10] = {0xFA, 0x00, 0x40, 0x80, 0x47, 0xC9}; // LD A,(0x4000); ADD A,B; LD B,A; RET
        // LD A,next bank; LD (0x2100),A; then LD B,k; RET, run from the next bank.
        const auto next = static_cast<uint8_t>(n + 1 < rom_banks ? n + 1 : 1);
        layout.data[at + 0x20] = {0x3E, next, 0xEA, 0x00, 0x21, 0x06, static_cast<uint8_t>(n * 3 + 1), 0xC9};
        // A controller that maps bank 0x20 * k low finds the same program there.
        if (n % 0x20 == 0 && n > 0) layout.data[at + romkit::CODE_START] = layout.code;
    }
    return layout;
}

// Turns the display off and on at varying points of a frame (and leaves it off
// for whole frames), changes scroll, window and palette mid-frame, and reads
// LY and STAT into a ring; an LYC interrupt splits the screen by SCX.
romkit::RomLayout lcd_program() {
    Asm a;
    a({0xF3, 0x31, 0xFE, 0xFF});
    draw_patterns(a);
    a({0x3E, 0x40, 0xE0, 0x45, 0x3E, 0x40, 0xE0, 0x41}); // LYC = 64, STAT: LYC interrupt
    a({0x3E, 0x30, 0xE0, 0x4A, 0x3E, 0x50, 0xE0, 0x4B}); // WY, WX
    a({0xAF, 0xE0, 0x0F, 0x3E, 0x02, 0xE0, 0xFF});       // IF = 0; IE = LCDC
    a({0x3E, 0xF1, 0xE0, 0x40, 0xFB});                   // display, window; EI
    a({0x21, 0x00, 0xC1});
    a.label("loop");
    count(a, 0xC000);
    a({0x47, 0xF1, 0x78});                               // LD B,A; POP AF; LD A,B
    a({0xE6, 0x7F, 0x3C, 0x4F});                         // C = (B & 0x7F) + 1: rounds to wait
    a.label("wait")({0xF0, 0x44, 0x22, 0xF0, 0x41, 0x22}); // LY, STAT into the ring
    a({0x7C, 0xFE, 0xC2}).jr(0x20, "ring");
    a({0x26, 0xC1});
    a.label("ring")({0x16, 0x0A});
    a.label("spin")({0x15}).jr(0x20, "spin");
    a({0x0D}).jr(0x20, "wait");
    a({0xF0, 0x40, 0xEE, 0x80, 0xE0, 0x40});             // LCDC ^= display on
    a({0x78, 0xE6, 0x07}).jr(0x20, "same_look");
    a({0xF0, 0x40, 0xEE, 0x38, 0xE0, 0x40});             // window, tile data, map select
    a({0xF0, 0x47, 0x07, 0x07, 0xE0, 0x47});             // rotate BGP
    a.label("same_look")({0x78, 0xE0, 0x42}).word(0xC3, "loop"); // SCY = B
    a.label("stat")({0xF5, 0xF0, 0x43, 0xC6, 0x03, 0xE0, 0x43, 0xF1, 0xD9}); // SCX += 3
    romkit::RomLayout layout{a.bytes()};
    vector(layout, 0x48, a.address("stat"));
    return layout;
}

// Reads both halves of the joypad into a ring, counts joypad interrupts, and
// waits in HALT for them part of the time.
romkit::RomLayout joypad_program() {
    Asm a;
    a({0xF3, 0x31, 0xFE, 0xFF, 0xAF, 0xE0, 0x0F});
    a({0x3E, 0x91, 0xE0, 0x40});                         // display on
    a({0x3E, 0x11, 0xE0, 0xFF, 0xFB, 0x21, 0x00, 0xC1}); // IE = VBLANK | HIGHTOLOW
    a.label("loop")({0x3E, 0x20, 0xE0, 0x00, 0xF0, 0x00, 0x22}); // arrows
    a({0x3E, 0x10, 0xE0, 0x00, 0xF0, 0x00, 0x22});       // buttons
    a({0x3E, 0x30, 0xE0, 0x00, 0xF0, 0x00, 0x22});       // neither
    a({0x7C, 0xFE, 0xC2}).jr(0x20, "ring");
    a({0x26, 0xC1, 0x76});                               // wrap, then HALT
    a.label("ring").word(0xC3, "loop");
    a.label("vblank");
    count(a, 0xC000);
    a({0xF1, 0xD9});
    a.label("joypad");
    count(a, 0xC001);
    a({0xF1, 0xD9});
    romkit::RomLayout layout{a.bytes()};
    vector(layout, 0x40, a.address("vblank"));
    vector(layout, 0x60, a.address("joypad"));
    return layout;
}

// Sound: channel 1 triggered again and again with a varying length, NR52 polled,
// registers read back into a ring; the audio rendered between the register
// accesses shows when each happened.
romkit::RomLayout sound_program() {
    Asm a;
    a({0xF3, 0x31, 0xFE, 0xFF, 0x21, 0x00, 0xC1});   // DI; LD SP; LD HL,0xC100
    a({0x3E, 0x80, 0xE0, 0x26, 0x3E, 0x77, 0xE0, 0x24, 0x3E, 0xFF, 0xE0, 0x25}); // on, volume, panning
    a.label("loop");
    count(a, 0xC000);
    a({0xF6, 0xC0, 0xE0, 0x11, 0xF1});               // NR11 = 0xC0 | count: length
    a({0x3E, 0xF3, 0xE0, 0x12, 0xAF, 0xE0, 0x13});   // NR12 envelope, NR13
    a({0x3E, 0xC7, 0xE0, 0x14, 0x01, 0x00, 0x00});   // NR14: trigger with length; BC = 0
    a.label("poll")({0x03, 0xF0, 0x26, 0xE6, 0x01}).jr(0x20, "poll"); // INC BC; until NR52 bit 0 clears
    a({0x71, 0x23, 0x70, 0x23, 0xF0, 0x12, 0x77, 0x23}); // polls and NR12 into the ring
    a({0x7C, 0xFE, 0xC2}).jr(0x20, "ring");
    a({0x26, 0xC1});
    a.label("ring").word(0xC3, "loop");
    return {a.bytes()};
}

// A short run into an undefined opcode, where the processor locks up.
romkit::RomLayout lockup_program() {
    Asm a;
    a({0x31, 0xFE, 0xFF, 0x06, 0x20});
    a.label("loop")({0xC5, 0xC1, 0xCB, 0x37, 0x05}).jr(0x20, "loop");
    a({0xD3});
    return {a.bytes()};
}

// Random instructions that stay inside the program: no jumps but short forward
// JR cc, no stack changes but balanced PUSH/POP pairs and CALLs of a random
// routine in the switched bank (which writes no memory), HALT only after
// enabling the display and its interrupt. Operand bytes come from the same safe set, so a JR that lands inside
// an instruction still runs safe codes. Registers, I/O, memory and controllers
// all take random values.
class RandomCode {
  public:
    explicit RandomCode(uint64_t seed) : x_(seed) {}

    uint8_t byte() {
        x_ += 0x9E3779B97F4A7C15ull;
        uint64_t z = x_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return static_cast<uint8_t>(z ^ (z >> 31));
    }
    uint8_t safe_byte() {
        for (;;)
            if (const uint8_t b = byte(); safe(b)) return b;
    }
    // One instruction (or a short fixed sequence); `flow` allows JR, CALL and HALT.
    void instruction(std::vector<uint8_t> &out, bool flow) {
        const uint8_t r = byte() & 0x3F;
        if (flow && r == 0) {
            out.insert(out.end(), {0xCD, 0x00, 0x40}); // CALL 0x4000
        } else if (r == 1) {
            out.push_back(static_cast<uint8_t>(0xC5 + 0x10 * (byte() & 3)));
            plain(out, flow);
            out.push_back(static_cast<uint8_t>(0xC1 + 0x10 * (byte() & 3)));
        } else if (flow && r == 2) {
            out.push_back(static_cast<uint8_t>(0x18 + 8 * (byte() % 5)));
            out.push_back(static_cast<uint8_t>(byte() & 7));
        } else if (flow && r == 3 && (byte() & 7) == 0) {
            // IE |= VBLANK; LCDC |= display on; EI; HALT
            out.insert(out.end(), {0xF0, 0xFF, 0xF6, 0x01, 0xE0, 0xFF, 0xF0, 0x40, 0xF6, 0x80, 0xE0, 0x40, 0xFB, 0x76});
        } else if (r == 4) {
            out.push_back(0xCB);
            uint8_t suffix = safe_byte();
            if (!flow && (suffix & 7) == 6 && (suffix < 0x40 || suffix >= 0x80)) suffix ^= 1; // no write to (HL)
            out.push_back(suffix);
        } else {
            plain(out, flow);
        }
    }

  private:
    static bool safe(uint8_t b) {
        for (int unsafe : {0xD3, 0xDB, 0xDD, 0xE3, 0xE4, 0xEB, 0xEC, 0xED, 0xF4, 0xFC, 0xFD, // undefined
                           0x18, 0x20, 0x28, 0x30, 0x38, 0x31, 0x33, 0x3B, 0x76, 0xCB, 0xE8, 0xE9, 0xF9})
            if (b == unsafe) return false;
        if (b >= 0xC0) {
            const int z = b & 7;
            if (z == 0 || z == 1 || z == 2 || z == 3 || z == 4 || z == 5 || z == 7) // RET JP CALL PUSH POP RST
                return b >= 0xE0 && (b == 0xE0 || b == 0xE2 || b == 0xF0 || b == 0xF2 || b == 0xF3 ||
                                     b == 0xFB || b == 0xF8 || b == 0xEA || b == 0xFA);
            return b != 0xC9 && b != 0xD9; // ALU with an operand stays
        }
        return true;
    }
    // Codes that write memory, kept out of the routines in the switched bank so
    // that their return address on the stack survives.
    static bool writes(uint8_t b) {
        return (b >= 0x70 && b <= 0x77 && b != 0x76) || b == 0x36 || b == 0x34 || b == 0x35 || b == 0x02 ||
               b == 0x12 || b == 0x22 || b == 0x32 || b == 0x08 || b == 0xEA || b == 0xE0 || b == 0xE2;
    }
    void plain(std::vector<uint8_t> &out, bool may_write) {
        uint8_t code = safe_byte();
        while (!may_write && writes(code)) code = safe_byte();
        out.push_back(code);
        for (int i = 1; i < zemno::core::opcodes::OPCODE_LENGTHS[code]; ++i)
            out.push_back(safe_byte());
    }
    uint64_t x_;
};

romkit::RomLayout random_program(uint64_t seed, uint8_t cart_type, size_t rom_banks, uint8_t ram_size) {
    RandomCode random(seed);
    romkit::RomLayout layout;
    layout.cart_type = cart_type;
    layout.rom_banks = rom_banks;
    layout.ram_size = ram_size;
    layout.code = {0x31, 0xF0, 0xDF}; // LD SP,0xDFF0
    while (layout.code.size() < 0x3D00)
        random.instruction(layout.code, true);
    layout.code.insert(layout.code.end(), {0xC3, 0x50, 0x01});
    for (size_t at : {0x40, 0x48, 0x50, 0x58, 0x60}) // every interrupt returns at once
        layout.data[at] = {0xD9};
    for (size_t n = 1; n < rom_banks; ++n) {
        std::vector<uint8_t> routine;
        while (routine.size() < 0x300)
            random.instruction(routine, false);
        routine.push_back(0xC9);
        layout.data[n * romkit::BANK_SIZE] = routine;
    }
    return layout;
}

// ---- cases ------------------------------------------------------------------------

struct Press {
    int frame; // sent before this frame runs
    int event;
};

struct Checkpoint {
    int frame;
    uint64_t state;
    uint64_t screen;
};

enum class Boot { Fast, Bundled };

struct DigestCase {
    const char *name;
    // Writes the cartridge into the folder (or finds a built one) and returns its path.
    std::function<std::string(const TempDir &)> rom;
    Boot boot = Boot::Fast;
    bool disable_renderer = false;
    bool profiling = false;
    bool sound = false;
    std::vector<Press> presses{};
    // A state saved after frame `reload_from` is loaded back after frame `reload_at`.
    int reload_from = 0, reload_at = 0;
    // Changes the machine directly after frame `poke_at`, as a script or a game wrapper may.
    int poke_at = 0;
    std::function<void(Motherboard &)> poke{};
    std::vector<Checkpoint> golden{};
};

void PrintTo(const DigestCase &c, std::ostream *os) { *os << c.name; }

fs::path package_dir() {
    return fs::path(zemno::core::Primeva::default_path()).parent_path().parent_path();
}

// A cartridge the build assembled, copied into the folder so that no battery
// file left beside the original takes part.
std::function<std::string(const TempDir &)> built(const std::string &name) {
    return [name](const TempDir &dir) {
        const fs::path from = name == "demo.gb" ? package_dir() / name
                                                : package_dir().parent_path().parent_path() / "roms" / name;
        const std::string path = dir.file(name);
        std::error_code error;
        fs::copy_file(from, path, error);
        return path;
    };
}

std::function<std::string(const TempDir &)> composed(std::function<romkit::RomLayout()> make) {
    return [make](const TempDir &dir) {
        const std::string path = dir.file("case.gb");
        romkit::write_rom(path, make());
        return path;
    };
}

const std::vector<Press> SOME_KEYS = {
    {20, u::PRESS_ARROW_RIGHT}, {45, u::RELEASE_ARROW_RIGHT}, {60, u::PRESS_BUTTON_A},
    {61, u::PRESS_ARROW_UP},    {90, u::RELEASE_BUTTON_A},    {130, u::RELEASE_ARROW_UP},
    {200, u::PRESS_BUTTON_START}, {201, u::RELEASE_BUTTON_START}, {333, u::PRESS_ARROW_LEFT},
    {334, u::PRESS_BUTTON_B},   {420, u::RELEASE_ARROW_LEFT}, {421, u::RELEASE_BUTTON_B},
    {500, u::PRESS_ARROW_DOWN}, {560, u::PRESS_BUTTON_SELECT}, {590, u::RELEASE_ARROW_DOWN},
};

// The golden digests, by case name.
const std::map<std::string, std::vector<Checkpoint>> &golden() {
    static const std::map<std::string, std::vector<Checkpoint>> table = {
        {"demo_through_the_bundled_boot_image",
         {{100, 0xC784A57BACA61DFB, 0xB84D1295192EE78D}, {200, 0x710A0BBA96481BB7, 0x4FC1E4BC5DFDBF43},
          {300, 0xE251383797914562, 0x9DD6A6E00A7ACD83}, {400, 0x3DB37F5B8F28E379, 0x4873F1C983DAD65D},
          {500, 0x15C1E96AD707A1D6, 0xF45ED381541BAF13}, {600, 0xC9350C8CD7F642DC, 0xD55F1CCB6A8CE5D8}}},
        {"demo_profiling",
         {{100, 0x011A535017CA6386, 0xB84D1295192EE78D}, {200, 0x2FB0B7B9BE0778B3, 0x4FC1E4BC5DFDBF43},
          {300, 0x8FB18BEA3ACF6AC8, 0x9DD6A6E00A7ACD83}, {400, 0x8715289144CFD9BB, 0x4873F1C983DAD65D},
          {500, 0xB05004C19B2E6227, 0xF45ED381541BAF13}, {600, 0x0CAB1DC7159ACE65, 0xD55F1CCB6A8CE5D8}}},
        {"busy",
         {{100, 0xDCED00DC0125EF6A, 0x9FFAC2067AC41305}, {200, 0xAF168F5C25CF0A3F, 0x35426096BDAB7915},
          {300, 0x34A6250928BF57DF, 0xC9F3089A84E58D31}, {400, 0xB933A713B35338BC, 0x7B4F8F02A307AE41},
          {500, 0x1780F6000BA9C785, 0x55F302159DBC381D}, {600, 0xB95008166C8DAC31, 0x6B1C8D015EF4F729}}},
        {"busy_without_drawing",
         {{100, 0xDCED00DC0125EF6A, 0x75443174A5B84325}, {200, 0xAF168F5C25CF0A3F, 0xAC32CB76174E6325},
          {300, 0x34A6250928BF57DF, 0x052AB2E8D8E48325}, {400, 0xB933A713B35338BC, 0x48982FCCEA7AA325},
          {500, 0x1780F6000BA9C785, 0x72E78A224C10C325}, {600, 0xB95008166C8DAC31, 0xB48509E8FDA6E325}}},
        {"busy_with_a_state_loaded_back",
         {{100, 0xDCED00DC0125EF6A, 0x9FFAC2067AC41305}, {200, 0xAF168F5C25CF0A3F, 0x35426096BDAB7915},
          {300, 0xE3130B155852A181, 0x1EE46C3304427DDD}, {400, 0xCBB52B098AF82ADD, 0xBDAA7ABEC031C909},
          {500, 0x4F713FF4D2C6134E, 0x1D9D2105A8DF4199}, {600, 0xADD926D01563765B, 0x94A87D92AB7880E5}}},
        {"compute_through_the_bundled_boot_image",
         {{100, 0xBF87E3D9F464A7F0, 0x75443174A5B84325}, {200, 0xBCD439CF569880E0, 0xAC32CB76174E6325},
          {300, 0x47B1781A137F6D5A, 0x052AB2E8D8E48325}, {400, 0xDCAC0BB5CAB423A0, 0x48982FCCEA7AA325},
          {500, 0xADF6C0A7260AD38D, 0x72E78A224C10C325}, {600, 0xAD0E36C7A172002B, 0xB48509E8FDA6E325}}},
        {"timer_1024_cycles",
         {{100, 0xDE10C07E3322680E, 0x75443174A5B84325}, {200, 0xF08DB278576A4865, 0xAC32CB76174E6325},
          {300, 0x055D0CC98D215BA2, 0x052AB2E8D8E48325}, {400, 0x556572579DFFD882, 0x48982FCCEA7AA325},
          {500, 0x2F13F357686D5A63, 0x72E78A224C10C325}, {600, 0xC849D892EF429C8D, 0xB48509E8FDA6E325}}},
        {"timer_16_cycles",
         {{100, 0x35B1AD7A141F3D25, 0x75443174A5B84325}, {200, 0xAA7EC27D72C7B040, 0xAC32CB76174E6325},
          {300, 0x88C07127F75E5082, 0x052AB2E8D8E48325}, {400, 0xCDFB05CEC94C68BB, 0x48982FCCEA7AA325},
          {500, 0x522C728418D8AFCE, 0x72E78A224C10C325}, {600, 0x0EAD04F25F7DCECE, 0xB48509E8FDA6E325}}},
        {"timer_64_cycles",
         {{100, 0x6D3652679FFB4F84, 0x75443174A5B84325}, {200, 0x8166AC8980949680, 0xAC32CB76174E6325},
          {300, 0x3C6764C34B09629D, 0x052AB2E8D8E48325}, {400, 0x2A4852D321ADF5A1, 0x48982FCCEA7AA325},
          {500, 0xFC634EDCA26B1DBF, 0x72E78A224C10C325}, {600, 0xB55244776E637259, 0xB48509E8FDA6E325}}},
        {"timer_256_cycles",
         {{100, 0x96F3D6D689702D7F, 0x75443174A5B84325}, {200, 0x526AAC0D4BD37392, 0xAC32CB76174E6325},
          {300, 0xE2F2656BDE82B920, 0x052AB2E8D8E48325}, {400, 0xADA9C8F33F99455D, 0x48982FCCEA7AA325},
          {500, 0x039E8CECF44E112E, 0x72E78A224C10C325}, {600, 0x18244924B72E0571, 0xB48509E8FDA6E325}}},
        {"timer_16_cycles_with_a_state_loaded_back",
         {{100, 0x35B1AD7A141F3D25, 0x75443174A5B84325}, {200, 0xAA7EC27D72C7B040, 0xAC32CB76174E6325},
          {300, 0x71BD3FF8ADDC0643, 0x052AB2E8D8E48325}, {400, 0x8638501B0ECEB78D, 0x48982FCCEA7AA325},
          {500, 0x5A6BABB4F4326ED8, 0x72E78A224C10C325}, {600, 0x30AF8B6A859F9D9C, 0xB48509E8FDA6E325}}},
        {"timer_16_cycles_with_counters_set_past_their_range",
         {{100, 0x7155C0AF209338FD, 0x75443174A5B84325}, {200, 0xDCFC0366921EF876, 0xAC32CB76174E6325},
          {300, 0x34E03985C3AD8AC1, 0x052AB2E8D8E48325}, {400, 0x5BDC27ABA1146BB6, 0x48982FCCEA7AA325},
          {500, 0x3261CEC502228022, 0x72E78A224C10C325}, {600, 0x69350301AF72213B, 0xB48509E8FDA6E325}}},
        {"timer_64_cycles_profiling",
         {{100, 0xB0B6F038270D4FCB, 0x75443174A5B84325}, {200, 0x93BF03CB79383BA4, 0xAC32CB76174E6325},
          {300, 0x387ABAD144969F40, 0x052AB2E8D8E48325}, {400, 0xB66499EB89A78ECD, 0x48982FCCEA7AA325},
          {500, 0xCA5AC7E26560CE62, 0x72E78A224C10C325}, {600, 0xFAF3E252D8E4490E, 0xB48509E8FDA6E325}}},
        {"interrupts_and_halt",
         {{100, 0xD4CF5319D6EFDE42, 0x75443174A5B84325}, {200, 0xF4E46957EACF3EE4, 0xAC32CB76174E6325},
          {300, 0x9ACE5BA5FC39C552, 0x052AB2E8D8E48325}, {400, 0x03E7FF9AD8E3212F, 0x48982FCCEA7AA325},
          {500, 0x342DD987DC44FD33, 0x72E78A224C10C325}, {600, 0x9ED88C27417139DA, 0xB48509E8FDA6E325}}},
        {"interrupts_and_halt_profiling",
         {{100, 0xADC31F4F416FA31B, 0x75443174A5B84325}, {200, 0x641384BB6F0DD026, 0xAC32CB76174E6325},
          {300, 0x6B42DDDB3A790007, 0x052AB2E8D8E48325}, {400, 0xEA8A7F5EE4EB0CDE, 0x48982FCCEA7AA325},
          {500, 0x34122EBD6F9743B8, 0x72E78A224C10C325}, {600, 0x23672DFBD11972F6, 0xB48509E8FDA6E325}}},
        {"oam_dma",
         {{100, 0x8DE1B0AFB2245F85, 0x67016BEBDCF3D34E}, {200, 0x9C42B769B1E357D9, 0x25FDF4C50E29C38D},
          {300, 0x35EC667CD5F9201B, 0x4C84077920788B85}, {400, 0x5CF76A48F56AF372, 0x644426A53E657AE6},
          {500, 0x727E718E822647E1, 0x937D268CC97B382E}, {600, 0xE1B6B2C7D7A44789, 0xD9ACE0D2E269AD4E}}},
        {"banks_rom_only",
         {{100, 0xC63254C5DC9358E6, 0x75443174A5B84325}, {200, 0x22B4B316586FC55F, 0xAC32CB76174E6325},
          {300, 0x32CC276C7DD1D2C6, 0x052AB2E8D8E48325}, {400, 0x9117DE00A1E812DB, 0x48982FCCEA7AA325},
          {500, 0xF351FFBA726BAF59, 0x72E78A224C10C325}, {600, 0xDAE84A3DFE09EF00, 0xB48509E8FDA6E325}}},
        {"banks_tessel1",
         {{100, 0x2900983982C80A7B, 0x75443174A5B84325}, {200, 0x1FCDD6D27F8D934D, 0xAC32CB76174E6325},
          {300, 0xEF7B9B2B1F752664, 0x052AB2E8D8E48325}, {400, 0x8E83994C671E6082, 0x48982FCCEA7AA325},
          {500, 0x991E93D2C01103D1, 0x72E78A224C10C325}, {600, 0x05F1FA904BFE31EC, 0xB48509E8FDA6E325}}},
        {"banks_tessel2",
         {{100, 0x7C8CEF7481DEE198, 0x75443174A5B84325}, {200, 0xBABDFBE8AD280955, 0xAC32CB76174E6325},
          {300, 0x4D91C82B96A8D0BE, 0x052AB2E8D8E48325}, {400, 0xD1F2D71A54AD3757, 0x48982FCCEA7AA325},
          {500, 0x1EA2FB507BFB24AE, 0x72E78A224C10C325}, {600, 0xA40F6D12C0BCD3A3, 0xB48509E8FDA6E325}}},
        {"banks_tessel3_with_clock",
         {{100, 0xE399C8D310006584, 0x75443174A5B84325}, {200, 0xBF4DC81CE06A4280, 0xAC32CB76174E6325},
          {300, 0xE2FF00D878B49619, 0x052AB2E8D8E48325}, {400, 0x10F6540FD25D6229, 0x48982FCCEA7AA325},
          {500, 0xDD24E33A4B1DF337, 0x72E78A224C10C325}, {600, 0xA1091D1BB58EE618, 0xB48509E8FDA6E325}}},
        {"banks_tessel5",
         {{100, 0x367AA7B0094B9109, 0x75443174A5B84325}, {200, 0x7FAC63954C9ACF7C, 0xAC32CB76174E6325},
          {300, 0x2D09A0DDC745FDC6, 0x052AB2E8D8E48325}, {400, 0xF1B92AA2656787D6, 0x48982FCCEA7AA325},
          {500, 0x71B22BC2A3F968B4, 0x72E78A224C10C325}, {600, 0x28DF8874B3EFB970, 0xB48509E8FDA6E325}}},
        {"lcd_switched_off_and_on_mid_frame",
         {{100, 0x293BEEEEDA6EE443, 0x1E8E2207CC6F0A32}, {200, 0xF6819618F0E32C61, 0xC138977F8C123376},
          {300, 0xADCFBE7F961E3C2D, 0x5E73B4E6BFEBF692}, {400, 0x05AE1BD0DE65FCC7, 0xAC8FE560D67AE9BE},
          {500, 0x97900B8CE82DF61F, 0xAE05F9DE15A89319}, {600, 0xC51364DF4E1D1BE5, 0xDA62660EC57D5295}}},
        {"joypad",
         {{100, 0xD25D91ACFA9C2B97, 0x75443174A5B84325}, {200, 0x35C31221A4A9C1C7, 0xAC32CB76174E6325},
          {300, 0x6F8FB5C0899AA528, 0x052AB2E8D8E48325}, {400, 0x463F0AF8EF0F39B7, 0x48982FCCEA7AA325},
          {500, 0xA2D0B04BFB389A24, 0x72E78A224C10C325}, {600, 0xC4C48EE6BA2504E3, 0xB48509E8FDA6E325}}},
        {"lockup_on_an_undefined_opcode_profiling",
         {{100, 0xC4FBA05C1C959AD9, 0x75443174A5B84325}, {200, 0x69B7EFD730B67DF3, 0xAC32CB76174E6325},
          {300, 0x3DEB8676639E4201, 0x052AB2E8D8E48325}, {400, 0xA815E1657BF45851, 0x48982FCCEA7AA325},
          {500, 0x95FAFAD4B1A7F7DB, 0x72E78A224C10C325}, {600, 0x0A77BD4BF764C455, 0xB48509E8FDA6E325}}},
        {"empty_cartridge",
         {{100, 0x2E60A52CEF30C238, 0x75443174A5B84325}, {200, 0x8B64B391AF22BA66, 0xAC32CB76174E6325},
          {300, 0x9A354CE497144257, 0x052AB2E8D8E48325}, {400, 0x55DD6E1BA11E96F3, 0x48982FCCEA7AA325},
          {500, 0xA6E74DECCE3897C2, 0x72E78A224C10C325}, {600, 0x3241EF2B0645F684, 0xB48509E8FDA6E325}}},
        {"empty_cartridge_through_the_bundled_boot_image",
         {{100, 0xAAA0E9045E216C53, 0x75443174A5B84325}, {200, 0x6531B9C16C293E9C, 0xAC32CB76174E6325},
          {300, 0x5E931C7F098F772A, 0x052AB2E8D8E48325}, {400, 0x93DEA5B0B1FE75F1, 0x48982FCCEA7AA325},
          {500, 0x16AE1445D7190906, 0x72E78A224C10C325}, {600, 0xD8DB00B8B0017789, 0xB48509E8FDA6E325}}},
        {"random_code_rom_only",
         {{100, 0x85A5B7A054EBA4F3, 0x75443174A5B84325}, {200, 0xD8493CA3D740A76F, 0xAC32CB76174E6325},
          {300, 0x3ED8D4E7D67AE699, 0x052AB2E8D8E48325}, {400, 0x08CE5BB2A942A27D, 0x48982FCCEA7AA325},
          {500, 0xF9F984830B2246B9, 0x72E78A224C10C325}, {600, 0x686C9376B470942C, 0xB48509E8FDA6E325}}},
        {"random_code_tessel1",
         {{100, 0xB25C0C68BFB8B031, 0x75443174A5B84325}, {200, 0x5A25D63E87A0774C, 0xAC32CB76174E6325},
          {300, 0x01250EEFDD6B99CB, 0x052AB2E8D8E48325}, {400, 0xE6FE465C9B4233FE, 0x48982FCCEA7AA325},
          {500, 0xA9AEA133FB2A4668, 0x72E78A224C10C325}, {600, 0x5417100F030583AE, 0xB48509E8FDA6E325}}},
        {"sound_registers_with_sound",
         {{100, 0x48B5803FE08F92D4, 0x75443174A5B84325}, {200, 0x207663629C509757, 0xAC32CB76174E6325},
          {300, 0x8FDF8408C839BC30, 0x052AB2E8D8E48325}, {400, 0x47623040AD571BA3, 0x48982FCCEA7AA325},
          {500, 0xA3257ABDA5DADA48, 0x72E78A224C10C325}, {600, 0xCC2A27898FC62329, 0xB48509E8FDA6E325}}},
        {"random_code_tessel5_with_sound",
         {{100, 0x0A458025F373EEEC, 0x50659D0A6CEF4B3E}, {200, 0xD49E1330FA8768C3, 0x9901268F0C975965},
          {300, 0xECE8127AB3B63E60, 0xE4669F33E6B75FD5}, {400, 0xE0D333DA67A7CCFA, 0x6A45ECDD10873CED},
          {500, 0xA13F03E11A4F89D4, 0x83CA56327018F310}, {600, 0x52A714CAFE9EFCF8, 0xFEA1FAE887F6FED8}}},
        {"random_code_tessel3_with_a_state_loaded_back",
         {{100, 0x3DC3945DD7F43607, 0x75443174A5B84325}, {200, 0x64A4531E0355CA1F, 0xAC32CB76174E6325},
          {300, 0x495F5340211899D7, 0x052AB2E8D8E48325}, {400, 0x46EE691EAFFCF3AB, 0x48982FCCEA7AA325},
          {500, 0x77E9FE65DBBBD093, 0x72E78A224C10C325}, {600, 0xCBCC251F01A0ED6D, 0xB48509E8FDA6E325}}},
    };
    return table;
}

class FrameDigest : public testing::TestWithParam<DigestCase> {};

TEST_P(FrameDigest, EveryFrameMatchesTheRecordedDigests) {
    const DigestCase &c = GetParam();
    TempDir dir;
    const std::string rom = c.rom(dir);
    // The benchmark cartridges are assembled only where the sdcc tools are.
    if (!fs::exists(rom)) GTEST_SKIP() << rom << " was not assembled";
    const auto previous_time = zemno::core::cartridge::set_time_source(fixed_time);
    std::vector<Checkpoint> got;
    {
        HostCapture capture;
        const std::optional<std::string> boot =
            c.boot == Boot::Fast ? std::optional<std::string>(std::string(zemno::core::primeva::FAST)) : std::nullopt;
        Digest state, screen, audio;
        Motherboard vostra(rom, boot, PALETTE, c.disable_renderer, c.sound, c.profiling,
                       [&audio] { return std::make_unique<DigestSink>(audio); });
        std::vector<uint8_t> saved;
        size_t press = 0;
        for (int frame = 1; frame <= FRAMES; ++frame) {
            for (; press < c.presses.size() && c.presses[press].frame == frame; ++press)
                vostra.joypad_event(c.presses[press].event);
            vostra.tickframe();
            u::MemoryIO io;
            ASSERT_TRUE(vostra.save_state(io));
            state.fold(io.data().data(), io.data().size());
            state.fold(vostra.getserial());
            if (c.profiling) state.fold(vostra.cpu.hitrate.data(), sizeof vostra.cpu.hitrate);
            state.fold(host_output());
            if (c.sound) state.fold(audio.value);
            host_output().clear();
            screen.fold(vostra.renderer._screenbuffer_raw, zemno::core::lcd::ROWS * zemno::core::lcd::COLS * 4);
            if (frame == c.reload_from) saved = io.data();
            if (frame == c.reload_at) {
                u::MemoryIO back(saved);
                ASSERT_TRUE(vostra.load_state(back));
            }
            if (frame == c.poke_at) c.poke(vostra);
            if (frame % CHECKPOINT_EVERY == 0) got.push_back({frame, state.value, screen.value});
        }
    }
    zemno::core::cartridge::set_time_source(previous_time);

    std::string line = "{\"" + std::string(c.name) + "\", {";
    for (const auto &p : got)
        line += "{" + std::to_string(p.frame) + ", " + casenames::hex_literal(p.state, 16) + ", " +
                casenames::hex_literal(p.screen, 16) + "}, ";
    line += "}},";
    const auto it = golden().find(c.name);
    ASSERT_NE(it, golden().end()) << "no digests recorded; this run gives:\n" << line;
    const auto &want = it->second;
    ASSERT_EQ(want.size(), got.size()) << line;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(want[i].frame, got[i].frame);
        EXPECT_EQ(casenames::hex(want[i].state, 16), casenames::hex(got[i].state, 16))
            << "save state differs by frame " << got[i].frame << "; this run gives:\n" << line;
        EXPECT_EQ(casenames::hex(want[i].screen, 16), casenames::hex(got[i].screen, 16))
            << "screen differs by frame " << got[i].frame;
        if (want[i].state != got[i].state || want[i].screen != got[i].screen) break;
    }
}

const DigestCase CASES[] = {
    {"demo_through_the_bundled_boot_image", built("demo.gb"), Boot::Bundled, false, false, false, SOME_KEYS},
    {"demo_profiling", built("demo.gb"), Boot::Bundled, false, true, false, SOME_KEYS},
    {"busy", built("busy.gb"), Boot::Bundled},
    {"busy_without_drawing", built("busy.gb"), Boot::Bundled, true},
    {"busy_with_a_state_loaded_back", built("busy.gb"), Boot::Bundled, false, false, false, {}, 150, 250},
    {"compute_through_the_bundled_boot_image", built("compute.gb"), Boot::Bundled},
    {"timer_1024_cycles", composed([] { return timer_program(0); })},
    {"timer_16_cycles", composed([] { return timer_program(1); })},
    {"timer_64_cycles", composed([] { return timer_program(2); })},
    {"timer_256_cycles", composed([] { return timer_program(3); })},
    {"timer_16_cycles_with_a_state_loaded_back", composed([] { return timer_program(1); }), Boot::Fast, false,
     false, false, {}, 170, 260},
    {"timer_64_cycles_profiling", composed([] { return timer_program(2); }), Boot::Fast, false, true},
    // Counters past their range (a loaded state can hold them) and DIV written directly.
    {"timer_16_cycles_with_counters_set_past_their_range", composed([] { return timer_program(1); }),
     Boot::Fast, false, false, false, {}, 0, 0, 50,
     [](Motherboard &vostra) {
         vostra.timer.DIV = 0x1AB;
         vostra.timer.DIV_counter = 0x2F0;
         vostra.timer.TIMA_counter = 0x150;
     }},
    {"interrupts_and_halt", composed(interrupts_program), Boot::Fast, false, false, false, SOME_KEYS},
    {"interrupts_and_halt_profiling", composed(interrupts_program), Boot::Fast, false, true, false, SOME_KEYS},
    {"oam_dma", composed(dma_program)},
    {"banks_rom_only", composed([] { return banks_program(0x00, 2, 0x00); })},
    {"banks_tessel1", composed([] { return banks_program(0x03, 64, 0x03); })},
    {"banks_tessel2", composed([] { return banks_program(0x06, 8, 0x00); })},
    {"banks_tessel3_with_clock", composed([] { return banks_program(0x10, 16, 0x03); })},
    {"banks_tessel5", composed([] { return banks_program(0x1B, 32, 0x04); })},
    {"lcd_switched_off_and_on_mid_frame", composed(lcd_program)},
    {"joypad", composed(joypad_program), Boot::Fast, false, false, false, SOME_KEYS},
    {"lockup_on_an_undefined_opcode_profiling", composed(lockup_program), Boot::Fast, false, true},
    {"empty_cartridge", composed([] { return romkit::RomLayout{}; })},
    {"empty_cartridge_through_the_bundled_boot_image", composed([] { return romkit::RomLayout{}; }),
     Boot::Bundled},
    {"random_code_rom_only", composed([] { return random_program(1, 0x00, 2, 0x00); })},
    {"random_code_tessel1", composed([] { return random_program(2, 0x03, 8, 0x03); }), Boot::Fast, false,
     false, false, SOME_KEYS},
    {"sound_registers_with_sound", composed(sound_program), Boot::Fast, false, false, true},
    {"random_code_tessel5_with_sound", composed([] { return random_program(3, 0x1B, 16, 0x03); }), Boot::Fast,
     false, false, true},
    {"random_code_tessel3_with_a_state_loaded_back", composed([] { return random_program(4, 0x13, 8, 0x03); }),
     Boot::Fast, false, false, false, {}, 100, 300},
};

INSTANTIATE_TEST_SUITE_P(Cartridges, FrameDigest, testing::ValuesIn(CASES), casenames::ByName());

} // namespace
