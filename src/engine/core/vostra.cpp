#include "core/vostra.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>

#include "core/cartridge/cartridge.hpp"
#include "core/opcodes.hpp"
#include "errors.hpp"

namespace zemno::core {

using namespace vostra;

namespace {

// The start-up log lines come before any device is built.
Timer announce(const std::optional<std::string> &primeva_file, bool profiling) {
    if (primeva_file)
        logger.info("%s", LOG_PRIMEVA_PROVIDED);
    if (profiling)
        logger.info("%s", LOG_PROFILING);
    return Timer{};
}

} // namespace

Motherboard::Motherboard(const std::string &gamerom_file, const std::optional<std::string> &primeva_file,
                         const std::array<uint32_t, 4> &color_palette, bool disable_renderer,
                         bool sound_enabled, bool profiling, const AudioOpener &open_audio)
    : Motherboard(gamerom_file, primeva_file, PaletteSource([&] { return color_palette; }), disable_renderer,
                  sound_enabled, profiling, open_audio) {}

Motherboard::Motherboard(const std::string &gamerom_file, const std::optional<std::string> &primeva_file,
                         const PaletteSource &color_palette, bool disable_renderer, bool sound_enabled,
                         bool profiling, const AudioOpener &open_audio)
    : timer(announce(primeva_file, profiling)), interaction(),
      cartridge(cartridge::load_cartridge(gamerom_file)), primeva(primeva_file), ram(false),
      cpu(*this, profiling), lcd(), renderer(color_palette()), disable_renderer(disable_renderer),
      sound_enabled(sound_enabled), sound(sound_enabled ? std::make_unique<Sound>(open_audio()) : nullptr) {
    refresh_pages();
}

void Motherboard::refresh_pages() noexcept {
    // The cycle loop keeps a page for instruction fetches only within a slice.
    end_slice();
    for (int i = 0; i < 4; ++i) {
        read_pages_[i] = cartridge->rom_low ? cartridge->rom_low + 0x1000 * i : nullptr;
        read_pages_[4 + i] = cartridge->rom_high ? cartridge->rom_high + 0x1000 * i : nullptr;
    }
    // The boot image covers only the first 256 bytes; the slow path sorts that out.
    if (primeva_enabled)
        read_pages_[0] = nullptr;
    read_pages_[0x8] = lcd.VRAM.data();
    read_pages_[0x9] = lcd.VRAM.data() + 0x1000;
    for (int i = 0; i < 2; ++i) {
        read_pages_[0xC + i] = write_pages_[0xC + i] = ram.internal_ram0.data() + 0x1000 * i;
    }
    // 0xE000-0xEFFF echoes 0xC000-0xCFFF; the rest of the echo shares page 0xF with
    // I/O, which must never get a pointer: getitem/setitem test the page first.
    read_pages_[0xE] = write_pages_[0xE] = ram.internal_ram0.data();
}

// ---- bus --------------------------------------------------------------------

uint8_t Motherboard::getitem_slow(uint16_t a) noexcept {
    if (a < 0x8000) {
        if (a < 0x100 && primeva_enabled)
            return primeva.getitem(a);
        return a < 0x4000 ? cartridge->rom_low[a] : cartridge->rom_high[a - 0x4000];
    }
    if (a < 0xA000)
        return lcd.VRAM[a - 0x8000];
    if (a < 0xC000)
        return cartridge->getitem(a);
    if (a < 0xFE00)
        return ram.internal_ram0[(a - 0xC000) & 0x1FFF];
    if (a < 0xFEA0)
        return lcd.OAM[a - 0xFE00];
    if (a < 0xFF00)
        return ram.non_io_internal_ram0[a - 0xFEA0];
    if (a < 0xFF4C)
        return get_io(a);
    if (a < 0xFF80)
        return ram.non_io_internal_ram1[a - 0xFF4C];
    if (a < 0xFFFF)
        return ram.internal_ram1[a - 0xFF80];
    return ram.interrupt_register[0];
}

uint8_t Motherboard::get_io(uint16_t a) noexcept {
    switch (a) {
    case 0xFF04:
        sync_clocks();
        return static_cast<uint8_t>(timer.DIV);
    case 0xFF05:
        return static_cast<uint8_t>(timer.TIMA); // TIMA does not move within a slice
    case 0xFF06:
        return static_cast<uint8_t>(timer.TMA);
    case 0xFF07:
        return static_cast<uint8_t>(timer.TAC);
    case lcd::LCDC:
        return lcd.LCDC.value;
    case lcd::SCY:
        return lcd.SCY;
    case lcd::SCX:
        return lcd.SCX;
    case lcd::BGP:
        return lcd.BGP.value;
    case lcd::OBP0:
        return lcd.OBP0.value;
    case lcd::OBP1:
        return lcd.OBP1.value;
    case lcd::WY:
        return lcd.WY;
    case lcd::WX:
        return lcd.WX;
    default:
        // Sound registers read 0 while there is no sound unit.
        if (a >= sound::FIRST_REGISTER && a <= sound::LAST_REGISTER) {
            if (!sound_enabled)
                return 0;
            sync_clocks();
            return sound->getitem(a);
        }
        return ram.io_ports[a - 0xFF00];
    }
}

void Motherboard::setitem_slow(uint16_t a, uint8_t v) noexcept {
    if (a < 0x8000) {
        // Also while the boot image is mapped: writes always go to the cartridge.
        cartridge->setitem(a, v);
        refresh_pages();
    } else if (a < 0xA000) {
        lcd.VRAM[a - 0x8000] = v;
        // Tile data only; the maps at 0x9800 are read fresh every frame.
        if (a < 0x9800)
            renderer.mark_tile_changed(a & 0xFFF0);
    } else if (a < 0xC000) {
        cartridge->setitem(a, v);
    } else if (a < 0xFE00) {
        ram.internal_ram0[(a - 0xC000) & 0x1FFF] = v;
    } else if (a < 0xFEA0) {
        lcd.OAM[a - 0xFE00] = v;
    } else if (a < 0xFF00) {
        ram.non_io_internal_ram0[a - 0xFEA0] = v;
    } else if (a < 0xFF4C) {
        set_io(a, v);
    } else if (a < 0xFF80) {
        // Writing exactly 1 to 0xFF50 unmaps the boot image for good.
        if (primeva_enabled && a == 0xFF50 && v == 1) {
            primeva_enabled = 0;
            refresh_pages();
        }
        ram.non_io_internal_ram1[a - 0xFF4C] = v;
    } else if (a < 0xFFFF) {
        ram.internal_ram1[a - 0xFF80] = v;
    } else {
        ram.interrupt_register[0] = v;
    }
}

void Motherboard::set_io(uint16_t a, uint8_t v) noexcept {
    switch (a) {
    case 0xFF00:
        // The register value is computed now, from the select bits and the keys held.
        ram.io_ports[0x00] = interaction.select_keys(v);
        break;
    case 0xFF01:
        ZEMNO_GUARD(CONTEXT_SETITEM, serialbuffer.push_back(static_cast<char>(v)); ram.io_ports[0x01] = v);
        break;
    case 0xFF04:
        sync_clocks();
        timer.DIV = 0;
        break; // DIV_counter keeps running
    case 0xFF05:
        timer.TIMA = v; // TIMA does not move within a slice, whatever its value
        break;
    case 0xFF06:
        timer.TMA = v;
        break;
    case 0xFF07:
        // TAC decides what the timer takes quietly: the slice ends after this step.
        sync_clocks();
        end_slice();
        timer.TAC = v & 0x07;
        break;
    case lcd::LCDC:
        lcd.LCDC.set(v);
        break;
    case lcd::SCY:
        lcd.SCY = v;
        break;
    case lcd::SCX:
        lcd.SCX = v;
        break;
    case lcd::DMA:
        oam_dma(v);
        break; // not stored: a read returns the old byte
    case lcd::BGP:
        if (lcd.BGP.set(v))
            renderer.clearcache = true;
        break;
    case lcd::OBP0:
        if (lcd.OBP0.set(v))
            renderer.clearcache = true;
        break;
    case lcd::OBP1:
        if (lcd.OBP1.set(v))
            renderer.clearcache = true;
        break;
    case lcd::WY:
        lcd.WY = v;
        break;
    case lcd::WX:
        lcd.WX = v;
        break;
    default:
        // Sound registers are dropped while there is no sound unit. STAT and LY
        // take all 8 bits; the timing code rewrites their low bits.
        if (a >= sound::FIRST_REGISTER && a <= sound::LAST_REGISTER) {
            if (sound_enabled) {
                sync_clocks();
                sound->setitem(a, v);
            }
            break;
        }
        ram.io_ports[a - 0xFF00] = v;
        break;
    }
}

void Motherboard::oam_dma(uint8_t source) noexcept {
    // Instant: the copy is complete when the write to 0xFF46 returns.
    const uint16_t base = static_cast<uint16_t>(source << 8);
    // From plain memory (all 160 bytes lie on one page) the byte-wise copy below
    // comes down to this: reads there have no effects, and OAM is plain memory.
    if (const uint8_t *page = read_pages_[base >> 12]) {
        std::copy_n(page + (base & 0xFFF), lcd::OBJECT_ATTRIBUTE_MEMORY, lcd.OAM.begin());
        return;
    }
    for (uint16_t k = 0; k < lcd::OBJECT_ATTRIBUTE_MEMORY; ++k)
        setitem(static_cast<uint16_t>(0xFE00 + k), getitem(static_cast<uint16_t>(base + k)));
}

// ---- timing -------------------------------------------------------------------

void Motherboard::enter_lcd_mode(int mode) noexcept {
    uint8_t &stat = ram.io_ports[STAT - 0xFF00];
    stat = static_cast<uint8_t>((stat & 0xFC) | mode);
    // Bits 3, 4, 5 enable the interrupt for modes 0, 1, 2; mode 3 has none.
    if (mode != 3 && (stat & (1 << (mode + 3))))
        cpu.request_interrupt(LCDC);
}

void Motherboard::update_ly(int y) noexcept {
    ram.io_ports[LY - 0xFF00] = static_cast<uint8_t>(y);
    uint8_t &stat = ram.io_ports[STAT - 0xFF00];
    if (ram.io_ports[LYC - 0xFF00] == y) {
        stat |= 0x04;
        if (stat & 0x40)
            cpu.request_interrupt(LCDC);
    } else {
        stat &= 0xFB;
    }
}

int Motherboard::undefined_opcode_step(uint16_t pc) noexcept {
    // The real chip locks up; the CPU stays on the code and the frame goes on.
    if (!lock_reported_) {
        lock_reported_ = true;
        ZEMNO_GUARD(CONTEXT_RUN_CYCLES, logger.warning(LOG_UNDEFINED_OPCODE, getitem(pc), pc));
    }
    return UNDEFINED_OPCODE_CYCLES;
}

// The CPU's registers as a local of the cycle loop, on the Motherboard's bus: nothing
// outside the loop can reach them, so they stay in host registers.
struct Motherboard::LoopCore : Registers {
    Motherboard &vostra;
    std::array<int32_t, 512> &hitrate;
    // The page of plain memory that the last instruction came from, at `code_base`
    // (never a match while `code` is null). Valid within a slice: anything that
    // remaps pages ends the slice.
    const uint8_t *code = nullptr;
    int64_t code_base = INVALID_CODE_BASE;
    static constexpr int64_t INVALID_CODE_BASE = -0x10000;

    // IME or HALT changed: poll interrupts before the next step.
    void interrupts_changed() noexcept { vostra.end_slice(); }

    // What the bus reads at pc + k, from the page when the whole instruction
    // (up to three bytes) lies on it.
    uint8_t instruction_byte(int64_t pc, int k) noexcept {
        if (static_cast<uint64_t>(pc - code_base) >= 0x1000 - 2) [[unlikely]] {
            if (k != 0 || (pc & 0xFFF) >= 0x1000 - 2 || !vostra.read_pages_[pc >> 12])
                return vostra.getitem(static_cast<uint16_t>((pc + k) & 0xFFFF));
            code = vostra.read_pages_[pc >> 12];
            code_base = pc & 0xF000;
        }
        return code[pc - code_base + k];
    }
};

void Motherboard::sync_clocks() noexcept {
    const int32_t used = slice_ - slice_left_ - slice_synced_;
    timer.add_quiet(static_cast<uint32_t>(used));
    if (sound_enabled)
        sound->clock += used;
    slice_synced_ += used;
}

ZEMNO_HOT_INLINE int Motherboard::begin_stretch(int y, int phase) noexcept {
    if (y < VISIBLE_LINES) {
        switch (phase) {
        case 0:
            update_ly(y);
            enter_lcd_mode(2);
            return MODE2_CYCLES;
        case 1:
            enter_lcd_mode(3);
            return MODE3_CYCLES;
        default:
            renderer.scanline(y, lcd);
            enter_lcd_mode(0);
            return MODE0_CYCLES;
        }
    }
    if (y == VISIBLE_LINES) {
        cpu.request_interrupt(VBLANK);
        if (!disable_renderer)
            renderer.render_screen(lcd);
    }
    update_ly(y);
    enter_lcd_mode(1);
    return LINE_CYCLES;
}

// Runs steps until the budget is used up (a step is never cut short, so it ends
// at 0 or a little below), in slices: interrupts are polled before each, and its
// steps run while their cycles stay within the budget and within what the timer
// can take without moving TIMA (they then only count, and DIV with them), and
// until IF, IE, IME or HALT change or the pages are remapped. The step that ends
// a slice is given to the timer on its own, so the timer advances exactly as by
// one call of advance() per step.
template <bool PROFILING, bool SOUND>
ZEMNO_HOT_INLINE int32_t Motherboard::run_budget(LoopCore &core, int32_t remaining) noexcept {
    while (remaining > 0) {
        int c;
        if ((core.interrupt_master_enable | core.halted) && !cpu::interrupts_and_halt(core)) {
            // Halted: only the timer can wake the CPU inside a stretch, so jump
            // to its next overflow or to the end of the budget.
            c = static_cast<int>(std::min<uint64_t>(timer.cycles_to_interrupt(), static_cast<uint64_t>(remaining)));
            if (PROFILING)
                core.hitrate[HALT_OPCODE] += c / 4;
            if (SOUND)
                sound->clock += c;
            remaining -= c;
            if (timer.advance(c)) [[unlikely]]
                cpu.request_interrupt(TIMER);
            continue;
        }
        slice_left_ = slice_ =
            static_cast<int32_t>(std::min<uint32_t>(static_cast<uint32_t>(remaining), timer.quiet_cycles() + 1));
        slice_synced_ = 0;
        core.code_base = LoopCore::INVALID_CODE_BASE;
        do {
            c = cpu::fetch_execute(core, core.PC, PROFILING);
            if (c == 0) [[unlikely]]
                break;
            slice_left_ -= c;
        } while (slice_left_ > 0);
        int32_t used = slice_ - slice_left_;
        if (c > 0) {
            timer.add_quiet(static_cast<uint32_t>(used - c - slice_synced_));
        } else {
            timer.add_quiet(static_cast<uint32_t>(used - slice_synced_));
            c = undefined_opcode_step(static_cast<uint16_t>(core.PC));
            used += c;
        }
        if (SOUND)
            sound->clock += used - slice_synced_;
        remaining -= used;
        if (timer.advance(c)) [[unlikely]]
            cpu.request_interrupt(TIMER);
    }
    return remaining;
}

// Neither flag changes inside a run, so each of the four loops tests them once.
template <bool PROFILING, bool SOUND> void Motherboard::run_as(int lines, bool frame, int cycles) noexcept {
    LoopCore core{static_cast<const Registers &>(cpu), *this, cpu.hitrate};
    int32_t remaining = cycles_remaining;
    for (int y = 0; y < lines; ++y) {
        const int stretches = frame && y < VISIBLE_LINES ? 3 : 1;
        for (int phase = 0; phase < stretches; ++phase)
            remaining = run_budget<PROFILING, SOUND>(core, remaining + (frame ? begin_stretch(y, phase) : cycles));
    }
    cycles_remaining = remaining;
    static_cast<Registers &>(cpu) = core;
    slice_ = slice_left_ = slice_synced_ = 0;
}

void Motherboard::run(int lines, bool frame, int cycles) noexcept {
    if (cpu.profiling)
        sound_enabled ? run_as<true, true>(lines, frame, cycles) : run_as<true, false>(lines, frame, cycles);
    else
        sound_enabled ? run_as<false, true>(lines, frame, cycles) : run_as<false, false>(lines, frame, cycles);
}

void Motherboard::run_cycles(int cycles) noexcept {
    run(1, false, cycles);
}

void Motherboard::tickframe() noexcept {
    // The display state read here holds for the whole frame.
    if (lcd.LCDC.lcd_enable) {
        run(FRAME_LINES, true, 0);
    } else {
        renderer.blank_screen();
        enter_lcd_mode(0);
        setitem(LY, 0);
        run(FRAME_LINES, false, LINE_CYCLES);
    }
    if (sound_enabled)
        sound->sync();
}

// ---- lifecycle -------------------------------------------------------------------

void Motherboard::joypad_event(int event) noexcept {
    if (interaction.key_event(event))
        cpu.request_interrupt(HIGHTOLOW);
}

void Motherboard::stop(bool save) noexcept {
    // Each step in its own guard, so that one failing does not keep the next from running.
    if (sound_enabled)
        ZEMNO_GUARD(CONTEXT_STOP, sound->stop());
    if (save)
        ZEMNO_GUARD(CONTEXT_STOP, cartridge->stop());
}

std::string Motherboard::getserial() {
    std::string taken;
    taken.swap(serialbuffer);
    return taken;
}

// ---- save state -------------------------------------------------------------------

template <class Step> bool Motherboard::for_each_block(int v, Step &&step) {
    bool go = true;
    auto block = [&](int since, auto &device) {
        if (go && v >= since)
            go = step(device);
    };
    block(0, cpu);
    block(0, lcd);
    // The sound block is empty, so machines with and without sound read the same bytes.
    if (sound_enabled)
        block(SOUND_BLOCK_VERSION, *sound);
    block(RENDERER_BLOCK_VERSION, renderer);
    block(0, ram);
    block(TIMER_BLOCK_VERSION, timer);
    block(0, *cartridge);
    return go;
}

bool Motherboard::save_state(utils::IntIOInterface &f) noexcept {
    try {
        logger.debug("%s", LOG_SAVING);
        f.write(utils::STATE_VERSION);
        f.write(primeva_enabled);
        // Each block reports its own failure; the rest is not written then.
        bool ok =
            !f.failed() && for_each_block(utils::STATE_VERSION, [&](auto &d) { return d.save_state(f); });
        if (ok) {
            const int32_t debt = std::clamp<int32_t>(cycles_remaining, INT16_MIN, INT16_MAX);
            f.write(DEBT_MARKER);
            f.write_16bit(static_cast<uint16_t>(debt));
        }
        f.flush();
        if (!ok || f.failed()) {
            host::report(CONTEXT_SAVE_STATE, ErrorType::OS, MSG_SAVE_INCOMPLETE.data());
            return false;
        }
        logger.debug("%s", LOG_SAVED);
        return true;
    } catch (...) {
        host::report_current_exception(CONTEXT_SAVE_STATE);
        return false;
    }
}

bool Motherboard::load_state(utils::IntIOInterface &f) noexcept {
    try {
        logger.debug("%s", LOG_LOADING);
        const int v = f.read();
        if (f.failed()) {
            host::report(CONTEXT_LOAD_STATE, ErrorType::Value, MSG_STATE_EMPTY.data());
            return false;
        }
        if (v <= 1)
            logger.debug("%s", LOG_VERSION_0_1);
        else
            logger.debug(LOG_VERSION, v);
        if (v > utils::STATE_VERSION) {
            char message[160];
            std::snprintf(message, sizeof message, MSG_STATE_TOO_NEW, v, utils::STATE_VERSION);
            host::report(CONTEXT_LOAD_STATE, ErrorType::Value, message);
            return false;
        }
        // Versions 0 and 1 have no version byte: the first byte was the boot-image flag.
        const uint8_t flag = v < FLAG_BYTE_VERSION ? static_cast<uint8_t>(v) : f.read();
        bool parsed = !f.failed() && for_each_block(v, [&](auto &d) { return d.parse_state(f, v); });
        std::optional<int16_t> debt;
        if (parsed && f.peek() == DEBT_MARKER) {
            f.read();
            debt = static_cast<int16_t>(f.read_16bit());
        }
        f.flush();
        if (!parsed || f.failed()) {
            host::report(CONTEXT_LOAD_STATE, ErrorType::Value, MSG_STATE_TRUNCATED.data());
            return false;
        }
        primeva_enabled = flag;
        for_each_block(v, [&](auto &d) {
            d.commit_state(v);
            return true;
        });
        if (debt)
            cycles_remaining = *debt;
        refresh_pages();
        logger.debug("%s", LOG_LOADED);
        renderer.clearcache = true;
        renderer.render_screen(lcd);
        return true;
    } catch (...) {
        host::report_current_exception(CONTEXT_LOAD_STATE);
        return false;
    }
}

} // namespace zemno::core
