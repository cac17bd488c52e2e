#pragma once
// The processor: register file, flags, interrupt entry, HALT and stepping.
// A template over the bus so the Motherboard's getitem/setitem inline into
// the instruction loop; tests run it on a small recording bus.
#include <array>
#include <cstdint>

#include "host.hpp"
#include "utils.hpp"

// The per-instruction path is forced inline so the bus calls and the dispatch
// share one frame in the caller's cycle loop.
#if defined(__GNUC__)
#define ZEMNO_HOT_INLINE inline __attribute__((always_inline))
#else
#define ZEMNO_HOT_INLINE inline
#endif

namespace zemno::core {

namespace cpu {

inline constexpr int16_t FLAGC = 4;
inline constexpr int16_t FLAGH = 5;
inline constexpr int16_t FLAGN = 6;
inline constexpr int16_t FLAGZ = 7;

// Interrupt bits in priority order; vector of bit n is 0x40 + 8n.
inline constexpr int16_t VBLANK = 0;
inline constexpr int16_t LCDC = 1;
inline constexpr int16_t TIMER = 2;
inline constexpr int16_t SERIAL = 3;
inline constexpr int16_t HIGHTOLOW = 4;

inline constexpr uint16_t IF_ADDRESS = 0xFF0F;
inline constexpr uint16_t IE_ADDRESS = 0xFFFF;

inline constexpr const char *CONTEXT_SET_BC = "zemno.core.cpu.CPU.set_bc";
inline constexpr const char *CONTEXT_SET_DE = "zemno.core.cpu.CPU.set_de";
inline constexpr const char *CONTEXT_SAVE_STATE = "zemno.core.cpu.CPU.save_state";
inline constexpr const char *CONTEXT_LOAD_STATE = "zemno.core.cpu.CPU.load_state";
// The CPU block: A, F, B, C, D, E, then HL, SP, PC as 16-bit values, then IME, halted, stopped.
inline constexpr size_t STATE_SIZE = 6 + 3 * 2 + 3;

inline constexpr Logger logger{"zemno.core.cpu"};

// Out of line: the cold paths that format messages or raise.
void report_pair_overflow(const char *context, int value) noexcept;
void log_state_loaded(int A, int F, int B, int C, int D, int E, int HL, int SP, int PC, bool ime, bool halted,
                      bool stopped) noexcept;

} // namespace cpu

template <class Core> inline uint8_t execute_opcode(Core &cpu, uint16_t code) noexcept;
template <class Core> inline uint8_t execute_base(Core &cpu, uint8_t code) noexcept;
template <class Core> inline uint8_t execute_prefixed(Core &cpu, uint8_t code) noexcept;

// The register file with its flag and pair operations. The CPU is one; the
// Motherboard's cycle loop steps a local copy, so that for a whole run of
// cycles the registers live in host registers rather than in the object.
struct Registers {
    int16_t A = 0, F = 0, B = 0, C = 0, D = 0, E = 0;
    int32_t HL = 0, SP = 0, PC = 0;
    bool interrupt_master_enable = false;
    bool halted = false;

    void set_bc(int value) noexcept {
        if (static_cast<unsigned>(value) > 0xFFFF) [[unlikely]]
            return cpu::report_pair_overflow(cpu::CONTEXT_SET_BC, value);
        B = static_cast<int16_t>(value >> 8);
        C = static_cast<int16_t>(value & 0xFF);
    }

    void set_de(int value) noexcept {
        if (static_cast<unsigned>(value) > 0xFFFF) [[unlikely]]
            return cpu::report_pair_overflow(cpu::CONTEXT_SET_DE, value);
        D = static_cast<int16_t>(value >> 8);
        E = static_cast<int16_t>(value & 0xFF);
    }

    int flag_c() const noexcept { return (F >> cpu::FLAGC) & 1; }
    int flag_h() const noexcept { return (F >> cpu::FLAGH) & 1; }
    int flag_n() const noexcept { return (F >> cpu::FLAGN) & 1; }
    int flag_z() const noexcept { return (F >> cpu::FLAGZ) & 1; }
    int flag_nc() const noexcept { return 1 - flag_c(); }
    int flag_nz() const noexcept { return 1 - flag_z(); }

    int test_flag(int bit) const noexcept { return (F >> bit) & 1; }
    void set_flag(int bit, bool value = true) noexcept {
        F = static_cast<int16_t>((F & (0xFF - (1 << bit))) + (value ? (1 << bit) : 0));
    }
    void clear_flag(int bit) noexcept { F = static_cast<int16_t>(F & (0xFF - (1 << bit))); }
};

// Interrupt entry, HALT and stepping for any core: Registers with a bus
// `vostra` and the 512 counters `hitrate`.
namespace cpu {

// Called after IME or `halted` changed: a core that polls interrupts less often
// than every step learns that it must poll before the next one.
template <class Core> ZEMNO_HOT_INLINE void interrupts_changed(Core &c) noexcept {
    if constexpr (requires { c.interrupts_changed(); })
        c.interrupts_changed();
}

template <class Core>
ZEMNO_HOT_INLINE bool service_interrupt(Core &c, uint8_t if_value, uint8_t ie_value, int16_t bit) noexcept {
    const uint8_t mask = static_cast<uint8_t>(1u << bit);
    if (!(ie_value & mask) || !(if_value & mask)) return false;
    c.vostra.setitem(IF_ADDRESS, c.vostra.getitem(IF_ADDRESS) & static_cast<uint8_t>(~mask));
    c.interrupt_master_enable = false;
    if (c.halted) c.PC = (c.PC + 1) & 0xFFFF; // HALT leaves PC on itself; return after it
    c.vostra.setitem(static_cast<uint16_t>((c.SP - 1) & 0xFFFF), static_cast<uint8_t>(c.PC >> 8));
    c.vostra.setitem(static_cast<uint16_t>((c.SP - 2) & 0xFFFF), static_cast<uint8_t>(c.PC & 0xFF));
    c.SP = (c.SP - 2) & 0xFFFF;
    return true;
}

template <class Core> ZEMNO_HOT_INLINE bool poll_interrupts(Core &c) noexcept {
    if (!c.interrupt_master_enable) return false;
    const uint8_t if_value = c.vostra.getitem(IF_ADDRESS);
    const uint8_t ie_value = c.vostra.getitem(IE_ADDRESS);
    if (!(if_value & ie_value & 0x1F)) return false;
    for (int16_t bit = VBLANK; bit <= HIGHTOLOW; ++bit) {
        if (service_interrupt(c, if_value, ie_value, bit)) {
            c.PC = 0x40 + 8 * bit;
            return true;
        }
    }
    return false;
}

// Polls interrupts and settles HALT; false while the CPU stays halted.
template <class Core> ZEMNO_HOT_INLINE bool interrupts_and_halt(Core &c) noexcept {
    const bool taken = poll_interrupts(c);
    if (c.halted) {
        if (!taken) return false;
        c.halted = false;
    }
    return true;
}

// Byte `k` of the instruction at `pc`, as the bus reads it; a core may read it
// from a window on the instruction's memory page instead.
template <class Core> ZEMNO_HOT_INLINE uint8_t instruction_byte(Core &c, int64_t pc, int k) noexcept {
    if constexpr (requires { c.instruction_byte(pc, k); })
        return c.instruction_byte(pc, k);
    else
        return c.vostra.getitem(static_cast<uint16_t>((pc + k) & 0xFFFF));
}

template <class Core> ZEMNO_HOT_INLINE int8_t fetch_execute(Core &c, int64_t pc, bool count_hits) noexcept {
    const uint8_t code = instruction_byte(c, pc, 0);
    if (code != 0xCB) [[likely]] {
        if (count_hits) ++c.hitrate[code];
        return static_cast<int8_t>(execute_base(c, code));
    }
    const uint8_t suffix = instruction_byte(c, pc, 1);
    if (count_hits) ++c.hitrate[0x100 + suffix];
    return static_cast<int8_t>(execute_prefixed(c, suffix));
}

// Cycles of the instruction run, -1 while halted, 0 on an undefined code.
template <class Core> ZEMNO_HOT_INLINE int step(Core &c, bool count_hits) noexcept {
    if ((c.interrupt_master_enable | c.halted) && !interrupts_and_halt(c)) [[unlikely]]
        return -1;
    return fetch_execute(c, c.PC, count_hits);
}

} // namespace cpu

template <class Bus> class CPU : public Registers {
  public:
    explicit CPU(Bus &vostra, bool profiling = false) noexcept : profiling(profiling), vostra(vostra) {}
    CPU(const CPU &) = delete;
    CPU &operator=(const CPU &) = delete;

    bool profiling;
    bool stopped = false;
    // Debugging hooks: kept, read by nothing.
    bool break_allow = true;
    bool break_on = false;
    uint64_t old_pc = 0;
    uint64_t break_next = 0;
    Bus &vostra;
    std::array<int32_t, 512> hitrate{};

  private:
    // A parsed block waiting to be committed.
    struct {
        int16_t bytes[6];
        int32_t words[3];
        bool flags[3];
    } pending_{};

  public:
    ZEMNO_HOT_INLINE bool poll_interrupts() noexcept { return cpu::poll_interrupts(*this); }

    // Cycles of the instruction run, -1 while halted, 0 on an undefined code
    // (the cycle loop must count that as a minimum step to make progress).
    ZEMNO_HOT_INLINE int step() noexcept { return cpu::step(*this, profiling); }

    // ---- save state (the contract of utils.hpp) ---------------------------------

    bool save_state(utils::IntIOInterface &f) noexcept {
        return utils::save_block(f, cpu::CONTEXT_SAVE_STATE, [&] {
            for (int16_t b : {A, F, B, C, D, E})
                f.write(static_cast<uint8_t>(b & 0xFF));
            for (int32_t w : {HL, SP, PC})
                f.write_16bit(static_cast<uint16_t>(w));
            for (bool b : {interrupt_master_enable, halted, stopped})
                f.write(b ? 1 : 0);
        });
    }
    bool parse_state(utils::IntIOInterface &f, int /*state_version*/) noexcept {
        return utils::parse_block(f, cpu::CONTEXT_LOAD_STATE, [&] {
            for (int16_t &b : pending_.bytes)
                b = f.read();
            for (int32_t &w : pending_.words)
                w = f.read_16bit();
            for (bool &b : pending_.flags)
                b = f.read() != 0;
        });
    }
    void commit_state(int /*state_version*/) noexcept {
        const auto &p = pending_;
        A = p.bytes[0], F = p.bytes[1], B = p.bytes[2], C = p.bytes[3], D = p.bytes[4], E = p.bytes[5];
        HL = p.words[0], SP = p.words[1], PC = p.words[2];
        interrupt_master_enable = p.flags[0], halted = p.flags[1], stopped = p.flags[2];
        cpu::log_state_loaded(A, F, B, C, D, E, HL, SP, PC, interrupt_master_enable, halted, stopped);
    }
    bool load_state(utils::IntIOInterface &f, int state_version) noexcept {
        return parse_state(f, state_version) && (commit_state(state_version), true);
    }

    void request_interrupt(int bit) noexcept {
        vostra.setitem(cpu::IF_ADDRESS, static_cast<uint8_t>(vostra.getitem(cpu::IF_ADDRESS) | (1 << bit)));
    }
    uint8_t test_memory_bit(uint16_t address, int bit) noexcept {
        return static_cast<uint8_t>(vostra.getitem(address) & (1 << bit));
    }
    void clear_memory_bit(uint16_t address, int bit) noexcept {
        vostra.setitem(address, static_cast<uint8_t>(vostra.getitem(address) & ~(1 << bit) & 0xFF));
    }
};

} // namespace zemno::core

#include "core/opcodes.hpp"
