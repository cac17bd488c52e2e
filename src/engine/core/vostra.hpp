#pragma once
// The Motherboard: the machine as one object. It owns every device, is the only
// memory bus, runs whole video frames and writes and reads the whole-machine
// save-state stream.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/cartridge/stavrin.hpp"
#include "core/cpu.hpp"
#include "core/interaction.hpp"
#include "core/lcd.hpp"
#include "core/lcd_renderer.hpp"
#include "core/primeva.hpp"
#include "core/ram.hpp"
#include "core/sound.hpp"
#include "core/timer.hpp"
#include "host.hpp"
#include "utils.hpp"

namespace zemno::core {

namespace vostra {

// The module's published constants: LCD register addresses and the CPU's interrupt bits.
inline constexpr uint16_t STAT = lcd::STAT;
inline constexpr uint16_t LY = lcd::LY;
inline constexpr uint16_t LYC = lcd::LYC;
inline constexpr int16_t VBLANK = cpu::VBLANK;
inline constexpr int16_t LCDC = cpu::LCDC;
inline constexpr int16_t TIMER = cpu::TIMER;
inline constexpr int16_t SERIAL = cpu::SERIAL;
inline constexpr int16_t HIGHTOLOW = cpu::HIGHTOLOW;

// Line and frame timing, in clock cycles.
inline constexpr int MODE2_CYCLES = 80;
inline constexpr int MODE3_CYCLES = 170;
inline constexpr int MODE0_CYCLES = 206;
inline constexpr int LINE_CYCLES = MODE2_CYCLES + MODE3_CYCLES + MODE0_CYCLES;
inline constexpr int VISIBLE_LINES = 144;
inline constexpr int FRAME_LINES = 154;
inline constexpr int FRAME_CYCLES = LINE_CYCLES * FRAME_LINES;
// What a step on an undefined opcode costs, so that every frame still ends.
inline constexpr int UNDEFINED_OPCODE_CYCLES = 4;
inline constexpr uint16_t HALT_OPCODE = 0x76;

inline constexpr Logger logger{"zemno.core.vostra"};

inline constexpr const char *CONTEXT_SETITEM = "zemno.core.vostra.Motherboard.setitem";
inline constexpr const char *CONTEXT_TICKFRAME = "zemno.core.vostra.Motherboard.tickframe";
inline constexpr const char *CONTEXT_RUN_CYCLES = "zemno.core.vostra.Motherboard.run_cycles";
inline constexpr const char *CONTEXT_STOP = "zemno.core.vostra.Motherboard.stop";
inline constexpr const char *CONTEXT_SAVE_STATE = "zemno.core.vostra.Motherboard.save_state";
inline constexpr const char *CONTEXT_LOAD_STATE = "zemno.core.vostra.Motherboard.load_state";

inline constexpr const char *LOG_PRIMEVA_PROVIDED = "Boot-ROM file provided";
inline constexpr const char *LOG_PROFILING = "Profiling enabled";
inline constexpr const char *LOG_UNDEFINED_OPCODE = "CPU locked up on undefined opcode 0x%.2x at 0x%.4x";
inline constexpr const char *LOG_SAVING = "Saving state...";
inline constexpr const char *LOG_SAVED = "State saved.";
inline constexpr const char *LOG_LOADING = "Loading state...";
inline constexpr const char *LOG_VERSION_0_1 = "State version: 0-1";
inline constexpr const char *LOG_VERSION = "State version: %d";
inline constexpr const char *LOG_LOADED = "State loaded.";

// Blocks in versions before these lack them; the boot-image flag has a byte of its own from 2 on.
inline constexpr int FLAG_BYTE_VERSION = 2;
inline constexpr int RENDERER_BLOCK_VERSION = 2;
inline constexpr int TIMER_BLOCK_VERSION = 5;
inline constexpr int SOUND_BLOCK_VERSION = 6;
// After the last block: this marker and the frame's cycle debt (cycles_remaining)
// as a 16-bit value. Readers that predate it stop before it; a reader finds it by
// looking at the next byte, which can never start a state (no version is this high).
inline constexpr uint8_t DEBT_MARKER = 0xFF;
inline constexpr size_t DEBT_RECORD_SIZE = 3;
static_assert(utils::STATE_VERSION < DEBT_MARKER);

inline constexpr std::string_view MSG_SAVE_INCOMPLETE = "The state could not be written completely";
inline constexpr std::string_view MSG_STATE_EMPTY = "The state stream is empty";
inline constexpr const char *MSG_STATE_TOO_NEW =
    "State version %d is newer than the supported version %d; the state was not loaded";
inline constexpr std::string_view MSG_STATE_TRUNCATED =
    "The state stream ended early or does not fit this cartridge; the machine is unchanged";

} // namespace vostra

class Motherboard {
  public:
    // Opens the sound unit's output (the machine has none of its own).
    using AudioOpener = std::function<std::unique_ptr<AudioSink>()>;
    // Builds, in this order: timer, joypad, cartridge (load_cartridge, which also
    // reads the battery file), boot image, RAM, CPU, LCD, renderer and, with
    // `sound_enabled`, the sound unit over what `open_audio` opens (required
    // then). Any failure is raised as a zemno::Error and no machine is made.
    Motherboard(const std::string &gamerom_file, const std::optional<std::string> &primeva_file,
                const std::array<uint32_t, 4> &color_palette, bool disable_renderer, bool sound_enabled,
                bool profiling = false, const AudioOpener &open_audio = {});
    // The same, with the palette taken when the renderer is built, so that a bad
    // palette fails only after the cartridge and the boot image have loaded.
    using PaletteSource = std::function<std::array<uint32_t, 4>()>;
    Motherboard(const std::string &gamerom_file, const std::optional<std::string> &primeva_file,
                const PaletteSource &color_palette, bool disable_renderer, bool sound_enabled,
                bool profiling = false, const AudioOpener &open_audio = {});
    Motherboard(const Motherboard &) = delete;
    Motherboard &operator=(const Motherboard &) = delete;

    // ---- bus ----------------------------------------------------------------
    // Plain memory through page pointers; everything else out of line. Page 0xF
    // never has a pointer, so 0xFF00-0xFFFF is tested only after the page lookup
    // misses, except for constant addresses (the CPU's IF and IE polls), which fold.
    uint8_t getitem(uint16_t address) noexcept {
        if (!(__builtin_constant_p(address) && address >= 0xFF00))
            if (const uint8_t *page = read_pages_[address >> 12]) [[likely]]
                return page[address & 0xFFF];
        if (address >= 0xFF00) {
            if (address >= 0xFF80)
                return address == 0xFFFF ? ram.interrupt_register[0] : ram.internal_ram1[address - 0xFF80];
            if (address == cpu::IF_ADDRESS)
                return ram.io_ports[cpu::IF_ADDRESS - 0xFF00];
        }
        return getitem_slow(address);
    }
    void setitem(uint16_t address, uint8_t value) noexcept {
        if (!(__builtin_constant_p(address) && address >= 0xFF00))
            if (uint8_t *page = write_pages_[address >> 12]) [[likely]] {
                page[address & 0xFFF] = value;
                return;
            }
        if (address >= 0xFF00) {
            if (address >= 0xFF80) {
                if (address == 0xFFFF) {
                    ram.interrupt_register[0] = value;
                    end_slice();
                } else {
                    ram.internal_ram1[address - 0xFF80] = value;
                }
                return;
            }
            if (address == cpu::IF_ADDRESS) {
                ram.io_ports[cpu::IF_ADDRESS - 0xFF00] = value;
                end_slice();
                return;
            }
        }
        setitem_slow(address, value);
    }
    // Copies 160 bytes from page `source` into OAM at once.
    void oam_dma(uint8_t source) noexcept;

    // ---- timing -------------------------------------------------------------
    void tickframe() noexcept;
    void run_cycles(int cycles) noexcept;
    void enter_lcd_mode(int mode) noexcept;
    void update_ly(int y) noexcept;

    // ---- lifecycle ----------------------------------------------------------
    // Hands a window-event code to the joypad; a key going down requests HIGHTOLOW.
    void joypad_event(int event) noexcept;
    // Stops the sound unit, then (with `save`) writes the battery and clock files;
    // each failure is reported and does not keep the other from running.
    void stop(bool save) noexcept;
    // The serial output since the last call, one byte per character.
    std::string getserial();

    // ---- save state ---------------------------------------------------------
    // False when the stream could not take the whole state (reported).
    bool save_state(utils::IntIOInterface &f) noexcept;
    // Reads any older layout; a newer version, a stream that ends early or a
    // block that does not fit is refused (reported) and changes nothing: every
    // block is parsed before any is committed.
    bool load_state(utils::IntIOInterface &f) noexcept;

    // Re-reads the cartridge's ROM windows and the boot-image flag into the page
    // tables; needed only after changing `primeva_enabled` or the cartridge directly.
    void refresh_pages() noexcept;

    // Declared in construction order.
    Timer timer;
    Interaction interaction;
    std::unique_ptr<cartridge::BaseMBC> cartridge;
    Primeva primeva;
    RAM ram;
    CPU<Motherboard> cpu;
    LCD lcd;
    Renderer renderer;
    bool disable_renderer;
    bool sound_enabled;
    // Only with sound enabled; it plays through the opened output and is clocked from run_cycles.
    std::unique_ptr<Sound> sound;
    // The boot image is mapped over 0x0000-0x00FF; a loaded state may store any
    // non-zero byte here, and the next save writes it back unchanged.
    uint8_t primeva_enabled = 1;
    std::string serialbuffer;
    // The cycle budget carried between run_cycles calls; usually a little below 0.
    int32_t cycles_remaining = 0;

  private:
    uint8_t getitem_slow(uint16_t address) noexcept;
    void setitem_slow(uint16_t address, uint8_t value) noexcept;
    uint8_t get_io(uint16_t address) noexcept;
    void set_io(uint16_t address, uint8_t value) noexcept;
    int undefined_opcode_step(uint16_t pc) noexcept;

    // The cycle loop. It runs `lines` stretches of `cycles` each, or with `frame`
    // the lines of a frame with the display on, in stretches of one mode each
    // (modes 2, 3 and 0 on a visible line, mode 1 after), each after its
    // begin_stretch; the CPU's registers stay in a local LoopCore throughout.
    struct LoopCore;
    void run(int lines, bool frame, int cycles) noexcept;
    template <bool PROFILING, bool SOUND> void run_as(int lines, bool frame, int cycles) noexcept;
    template <bool PROFILING, bool SOUND> int32_t run_budget(LoopCore &core, int32_t remaining) noexcept;
    // The line register, the mode and the renderer before stretch `phase` of line
    // `y` of a frame with the display on; returns the stretch's cycles.
    int begin_stretch(int y, int phase) noexcept;
    // Brings the timer's counters and the sound unit's clock up to the start of
    // the current step, before DIV or a sound register is read, or DIV, TAC or
    // a sound register written.
    void sync_clocks() noexcept;
    // Ends the slice after the current step: IF, IE, IME or HALT changed (so
    // interrupts must be polled again), TAC was written, or the pages were
    // remapped.
    // The slice is cut to what the current step began with: slice_ - slice_left_,
    // the cycles used before it, stays as it was.
    void end_slice() noexcept {
        slice_ -= slice_left_;
        slice_left_ = 0;
    }

    // Calls `step(device)` for each block a version-`v` stream holds, in stream
    // order, while it returns true; true when every call did. The one place the
    // block order appears: saving and both phases of loading walk it.
    template <class Step> bool for_each_block(int v, Step &&step);

    // The cycle loop runs in slices of steps that leave TIMA alone and take no
    // interrupt after the first, so that neither the timer nor the interrupt
    // lines need work between them: `slice_` cycles at most, of which
    // `slice_left_` were not used yet when the current step began; `slice_synced_`
    // of the used ones were handed to the timer and the sound unit early by
    // sync_clocks. The loop counts slice_left_ down, and stops the slice when
    // it is used up or end_slice cut it.
    int32_t slice_ = 0;
    int32_t slice_left_ = 0;
    int32_t slice_synced_ = 0;
    const uint8_t *read_pages_[16]{};
    uint8_t *write_pages_[16]{};
    bool lock_reported_ = false;
};

} // namespace zemno::core
