/*
 * Checks the opcode tables, the dispatcher and the instructions of the CPU against models written
 * out separately here. A Machine joins a TestBus to a CPU; a test sets registers and memory, then
 * goes through run() or step() or calls a named operation, and compares registers, cycles and bus
 * log. Codes 0x000 to 0x0FF are the plain page and 0x100 to 0x1FF the CB page. bus.record() has to
 * come before the action whose traffic is checked, since the log holds the accesses made after it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "case_names.hpp"
#include "core/cpu.hpp"
#include "core/test_bus.hpp"
#include "host_recorder.hpp"

using namespace zemno::core;

namespace {

// The bus is declared first because members are built in declaration order and the CPU is
// constructed from it. run() hands a code to the dispatcher without fetching it, so the log shows
// no opcode read, while step() does fetch the opcode from memory at PC.
struct Machine {
    TestBus bus;
    CPU<TestBus> cpu{bus};

    // Places code (and its bytes) at PC and runs it through the dispatcher.
    int run(uint16_t code) { return execute_opcode(cpu, code); }
    int run_at(uint16_t pc, std::initializer_list<uint8_t> bytes) {
        cpu.PC = pc;
        bus.load(pc, bytes);
        return cpu.step();
    }
};

// These eleven codes have no instruction. The tables mark them with length 0 and an empty
// mnemonic, and running one returns 0 cycles.
constexpr bool is_undefined(int code) {
    for (int u : {0xD3, 0xDB, 0xDD, 0xE3, 0xE4, 0xEB, 0xEC, 0xED, 0xF4, 0xFC, 0xFD})
        if (code == u) return true;
    return false;
}

// Code and stacks in these tests sit at other addresses, so a write through HL cannot alter an
// operand byte or a return address.
constexpr int HL_ADDRESS = 0xC000;

// ---- independent flag model --------------------------------------------------

struct AF {
    // Plain ints, so a register holding more than 8 bits shows as a mismatch instead of being cut
    // down. The stack pointer test also uses the pair for a 16-bit result with its flags.
    int a, f;
    bool operator==(const AF &) const = default;
};

std::ostream &operator<<(std::ostream &os, const AF &v) {
    return os << "A=" << std::hex << v.a << " F=" << v.f;
}

// The mask makes a sum of 0x100 count as zero, as it does once stored in a byte. In F, Z is 0x80,
// N 0x40, H 0x20 and C 0x10.
int zf(int r) { return (r & 0xFF) == 0 ? 0x80 : 0; }

// Half carry from the carry into bit 4 of a +/- x.
AF alu_model(int k, int a, int x, int carry) {
    // k is the three-bit ALU field of the opcode: ADD, ADC, SUB, SBC, AND, XOR, OR, CP. The term a
    // ^ x ^ r leaves the carry that entered each bit. With a 0x0F and x 0x01, r is 0x10 and the
    // term is 0x1E, so bit 4 is set and H follows.
    int r;
    switch (k) {
    case 0: r = a + x; return {r & 0xFF, zf(r) | ((a ^ x ^ r) & 0x10 ? 0x20 : 0) | (r & 0x100 ? 0x10 : 0)};
    case 1:
        r = a + x + carry;
        return {r & 0xFF, zf(r) | ((a ^ x ^ r) & 0x10 ? 0x20 : 0) | (r & 0x100 ? 0x10 : 0)};
    case 2:
    case 7:
        // CP takes its flags from the same subtraction as SUB but returns a unchanged. A borrow
        // makes r negative, which sets bit 8: 0x00 - 0x01 is -1, so r & 0x100 yields C.
        r = a - x;
        return {k == 7 ? a : r & 0xFF, zf(r) | 0x40 | ((a ^ x ^ r) & 0x10 ? 0x20 : 0) | (r & 0x100 ? 0x10 : 0)};
    case 3:
        r = a - x - carry;
        return {r & 0xFF, zf(r) | 0x40 | ((a ^ x ^ r) & 0x10 ? 0x20 : 0) | (r & 0x100 ? 0x10 : 0)};
    // AND sets H whatever the operands are, while XOR and OR leave N, H and C clear.
    case 4: return {a & x, zf(a & x) | 0x20};
    case 5: return {a ^ x, zf(a ^ x)};
    default: return {a | x, zf(a | x)};
    }
}

// Rotates and shifts of the CB page: {result, carry out}.
std::pair<int, int> shift_model(int op, int v, int carry) {
    // op is bits 3 to 5 of the CB code: RLC, RRC, RL, RR, SLA, SRA, SWAP, SRL. RLC and RRC bring
    // the lost bit back in at the other end, while RL and RR bring in the old carry: RL of 0x80
    // with carry 1 gives 0x01 and carry 1.
    switch (op) {
    case 0: return {((v << 1) & 0xFF) | (v >> 7), v >> 7};
    case 1: return {(v >> 1) | ((v & 1) << 7), v & 1};
    case 2: return {((v << 1) & 0xFF) | carry, v >> 7};
    case 3: return {(v >> 1) | (carry << 7), v & 1};
    case 4: return {(v << 1) & 0xFF, v >> 7};
    // SRA keeps the sign bit: 0x81 becomes 0xC0 with carry 1.
    case 5: return {(v >> 1) | (v & 0x80), v & 1};
    case 6: return {((v << 4) | (v >> 4)) & 0xFF, 0};
    default: return {v >> 1, v & 1};
    }
}

AF daa_model(int a, int f) {
    // After a subtraction the correction depends on the flags alone; after an addition the digits
    // count as well. Both digit checks use a as it was before any correction. For 0x9A with no
    // flags the low digit adds 6 and the value above 0x99 adds 0x60, so the sum is 0x100: A is 0
    // and F is 0x90.
    const bool n = f & 0x40, h = f & 0x20, c = f & 0x10;
    int correction = 0;
    bool carry = c;
    if (n) {
        if (h) correction -= 6;
        if (c) correction -= 0x60;
    } else {
        if (h || (a & 0x0F) > 9) correction += 6;
        if (c || a > 0x99) correction += 0x60, carry = true;
    }
    const int r = (a + correction) & 0xFF;
    // H is dropped, N is kept, and a carry that was set on entry stays set.
    return {r, (r == 0 ? 0x80 : 0) | (f & 0x40) | (carry ? 0x10 : 0)};
}

} // namespace

// ---- tables -------------------------------------------------------------------

TEST(OpcodeTables, LengthCounts) {
    // The counts run over the whole table. The CB page adds nothing to them, since its lengths are
    // all 1.
    EXPECT_EQ(std::count(opcodes::OPCODE_LENGTHS.begin(), opcodes::OPCODE_LENGTHS.end(), 0), 11);
    EXPECT_EQ(std::count(opcodes::OPCODE_LENGTHS.begin(), opcodes::OPCODE_LENGTHS.end(), 2), 26);
    EXPECT_EQ(std::count(opcodes::OPCODE_LENGTHS.begin(), opcodes::OPCODE_LENGTHS.end(), 3), 17);
    for (int code = 0x100; code < 0x200; ++code)
        EXPECT_EQ(opcodes::OPCODE_LENGTHS[code], 1);
    // The byte after CB selects the operation and is not an operand, so the prefix has length 1.
    // STOP does count its following byte, and 0xE2 and 0xF2 need none because their address comes
    // from C.
    EXPECT_EQ(opcodes::OPCODE_LENGTHS[0xCB], 1);
    EXPECT_EQ(opcodes::OPCODE_LENGTHS[0x10], 2);
    EXPECT_EQ(opcodes::OPCODE_LENGTHS[0xE2], 1);
    EXPECT_EQ(opcodes::OPCODE_LENGTHS[0xF2], 1);
    for (int code = 0; code < 0x100; ++code)
        EXPECT_EQ(opcodes::OPCODE_LENGTHS[code] == 0, is_undefined(code)) << code;
    EXPECT_EQ(opcode_length(0x01), 3);
    // A code past the table gets 0, the same answer as an undefined one.
    EXPECT_EQ(opcode_length(0x200), 0);
}

TEST(OpcodeTables, Mnemonics) {
    EXPECT_EQ(opcodes::CPU_COMMANDS.size(), 512u);
    // An undefined code has an empty mnemonic, and the loops below use that to tell it apart.
    EXPECT_EQ(opcodes::CPU_COMMANDS[0xD3], "");
    EXPECT_EQ(opcodes::CPU_COMMANDS[0x10], "STOP 0");
    EXPECT_EQ(opcodes::CPU_COMMANDS[0xCB], "PREFIX CB");
    EXPECT_EQ(opcodes::CPU_COMMANDS[0xE9], "JP (HL)");
    EXPECT_EQ(opcodes::CPU_COMMANDS[0x1FE], "SET 7,(HL)");
    EXPECT_EQ(opcodes::CPU_COMMANDS[0x46], "LD B,(HL)");
    EXPECT_EQ(opcodes::CPU_COMMANDS[0x70], "LD (HL),B");
    EXPECT_EQ(opcodes::CPU_COMMANDS[0x76], "HALT");
    EXPECT_EQ(opcodes::CPU_COMMANDS[0x86], "ADD A,(HL)");
    EXPECT_EQ(opcodes::CPU_COMMANDS[0x97], "SUB A");
    EXPECT_EQ(opcodes::CPU_COMMANDS[0x9F], "SBC A,A");
    EXPECT_EQ(opcodes::CPU_COMMANDS[0xBE], "CP (HL)");
    EXPECT_EQ(opcodes::CPU_COMMANDS[0xF8], "LD HL,SP+r8");
    EXPECT_EQ(opcodes::CPU_COMMANDS[0xFF], "RST 38H");
    // A CB code splits into operation, bit number and target. 0x191 has the low byte 10 010 001,
    // which is RES, bit 2, target 1 (C); in 0x1C7 the fields 11 000 111 give SET 0,A.
    EXPECT_EQ(opcodes::CPU_COMMANDS[0x136], "SWAP (HL)");
    EXPECT_EQ(opcodes::CPU_COMMANDS[0x17E], "BIT 7,(HL)");
    EXPECT_EQ(opcodes::CPU_COMMANDS[0x191], "RES 2,C");
    EXPECT_EQ(opcodes::CPU_COMMANDS[0x1C7], "SET 0,A");
    for (int code = 0; code < 0x100; ++code)
        EXPECT_EQ(opcodes::CPU_COMMANDS[code].empty(), is_undefined(code)) << code;
}

TEST(OpcodeTables, OperationNamesFollowTheMnemonics) {
    int defined = 0;
    for (int code = 0; code < 512; ++code) {
        const std::string command(opcodes::CPU_COMMANDS[code]);
        if (command.empty()) {
            EXPECT_TRUE(opcodes::OPCODE_NAMES[code].empty());
            continue;
        }
        ++defined;
        char hex[8];
        std::snprintf(hex, sizeof hex, code < 0x100 ? "%02X" : "%03X", code);
        // The name is the mnemonic's first word, an underscore and the code in upper-case hex, so
        // SWAP (HL) at 0x136 becomes SWAP_136. For a mnemonic without a space, such as HALT,
        // find() returns npos and substr() keeps the whole word.
        EXPECT_EQ(opcodes::OPCODE_NAMES[code], command.substr(0, command.find(' ')) + "_" + hex);
    }
    // 512 codes less the 11 undefined ones.
    EXPECT_EQ(defined, 501);
    EXPECT_EQ(opcodes::OPCODE_NAMES[0xCB], "PREFIX_CB");
    EXPECT_EQ(opcodes::OPCODE_NAMES[0x10], "STOP_10");
    EXPECT_EQ(opcodes::OPCODE_NAMES[0xF0], "LDH_F0");
    EXPECT_EQ(opcodes::OPCODE_NAMES[0x136], "SWAP_136");
}

// ---- dispatch ---------------------------------------------------------------

namespace {
using NamedOperation = std::function<uint8_t(CPU<TestBus> &, int)>;

// Builds a table from code to named operation. Both shapes are wrapped to take an int, which the
// operations without an operand ignore. 0xCB and the undefined codes keep an empty std::function,
// so callers must test a slot before calling it.
std::vector<NamedOperation> named_operations() {
    std::vector<NamedOperation> ops(512);
// The HEX token is used twice, as the table index and as the end of the function name. NAME LD
// with HEX 02 fills ops[0x02] with a call to LD_02.
#define ZEMNO_TEST_NO_OPERAND(NAME, HEX)                                                                     \
    ops[0x##HEX] = [](CPU<TestBus> &c, int) { return opcodes::NAME##_##HEX(c); };
#define ZEMNO_TEST_OPERAND(NAME, HEX)                                                                        \
    ops[0x##HEX] = [](CPU<TestBus> &c, int v) { return opcodes::NAME##_##HEX(c, v); };
    ZEMNO_OPCODES_NO_OPERAND(ZEMNO_TEST_NO_OPERAND)
    ZEMNO_OPCODES_OPERAND(ZEMNO_TEST_OPERAND)
#undef ZEMNO_TEST_NO_OPERAND
#undef ZEMNO_TEST_OPERAND
    return ops;
}

void randomize(Machine &m, std::mt19937 &rng) {
    for (auto &b : m.bus.memory) b = static_cast<uint8_t>(rng());
    auto &c = m.cpu;
    // F is limited to its upper nibble, where the four flags live.
    c.A = rng() & 0xFF, c.F = rng() & 0xF0, c.B = rng() & 0xFF, c.C = rng() & 0xFF;
    c.D = rng() & 0xFF, c.E = rng() & 0xFF;
    c.HL = rng() & 0xFFFF, c.SP = rng() & 0xFFFF, c.PC = rng() & 0xFFFF;
    c.interrupt_master_enable = rng() & 1;
}

void expect_same_cpu(const CPU<TestBus> &a, const CPU<TestBus> &b, int code) {
    // Comparing whole vectors prints every register of both CPUs when one differs.
    EXPECT_EQ(std::vector<int>({a.A, a.F, a.B, a.C, a.D, a.E, a.HL, a.SP, a.PC, a.interrupt_master_enable,
                                a.halted}),
              std::vector<int>({b.A, b.F, b.B, b.C, b.D, b.E, b.HL, b.SP, b.PC, b.interrupt_master_enable,
                                b.halted}))
        << "code " << std::hex << code;
}
} // namespace

// Running a code through the dispatcher is its named operation after the operand reads.
TEST(Dispatch, AgreesWithNamedOperations) {
    const auto ops = named_operations();
    // The fixed seed gives the same machine states on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    int checked = 0;
    for (int code = 0; code < 512; ++code) {
        if (!ops[code]) continue;
        for (int round = 0; round < 4; ++round) {
            Machine via_dispatch, via_name;
            std::mt19937 seed(rng());
            randomize(via_dispatch, seed);
            // Only memory and registers are copied. Each CPU stays on its own bus, which keeps the
            // two logs apart.
            via_name.bus.memory = via_dispatch.bus.memory;
            auto &d = via_dispatch.cpu, &n = via_name.cpu;
            n.A = d.A, n.F = d.F, n.B = d.B, n.C = d.C, n.D = d.D, n.E = d.E;
            n.HL = d.HL, n.SP = d.SP, n.PC = d.PC, n.interrupt_master_enable = d.interrupt_master_enable;

            const int length = opcodes::OPCODE_LENGTHS[code];
            std::vector<Access> expected;
            int operand = 0;
            if (length == 2) {
                // The mask matters when the random PC is 0xFFFF, because the operand then sits at
                // 0x0000.
                const uint16_t at = (d.PC + 1) & 0xFFFF;
                operand = via_dispatch.bus.memory[at];
                expected.push_back(R(at, static_cast<uint8_t>(operand)));
            } else if (length == 3) {
                // A 16-bit operand is read high byte first: with PC 0x0100 the bus sees 0x0102,
                // then 0x0101. The logs are compared in order, so swapping the two reads would
                // fail here.
                const uint16_t hi = (d.PC + 2) & 0xFFFF, lo = (d.PC + 1) & 0xFFFF;
                operand = via_dispatch.bus.memory[hi] << 8 | via_dispatch.bus.memory[lo];
                expected.push_back(R(hi, via_dispatch.bus.memory[hi]));
                expected.push_back(R(lo, via_dispatch.bus.memory[lo]));
            }
            // Recording starts on both buses only now. The operand bytes above were taken straight
            // from the memory array, which leaves no log entry.
            via_dispatch.bus.record();
            via_name.bus.record();
            const int cycles = via_dispatch.run(static_cast<uint16_t>(code));
            // The named operation runs inside this check. The CPU comparison and the use of its
            // log below must therefore come after it.
            EXPECT_EQ(cycles, ops[code](n, operand)) << std::hex << code;
            expect_same_cpu(d, n, code);
            // The dispatcher's full traffic is the operand reads followed by whatever the
            // operation itself did.
            expected.insert(expected.end(), via_name.bus.log.begin(), via_name.bus.log.end());
            EXPECT_EQ(via_dispatch.bus.log, expected) << std::hex << code;
        }
        ++checked;
    }
    EXPECT_EQ(checked, 500); // all but PREFIX_CB, which only raises
}

TEST(Dispatch, UndefinedAndOutOfRangeCodesDoNothing) {
    // The last two codes lie beyond the 512 entries, one just past the end and one at the 16-bit
    // limit.
    for (int code : {0xD3, 0xDB, 0xDD, 0xE3, 0xE4, 0xEB, 0xEC, 0xED, 0xF4, 0xFC, 0xFD, 0x200, 0xFFFF}) {
        Machine m;
        m.cpu.PC = 0x1234, m.cpu.A = 0x56, m.cpu.F = 0xB0;
        m.bus.record();
        EXPECT_EQ(m.run(static_cast<uint16_t>(code)), 0) << code;
        EXPECT_TRUE(m.bus.log.empty());
        EXPECT_EQ(m.cpu.PC, 0x1234);
        EXPECT_EQ(m.cpu.A, 0x56);
        EXPECT_EQ(m.cpu.F, 0xB0);
    }
    // 0x1FF is the last valid code, SET 7,A. It turns A from 0 into 0x80, and PC moves by 2
    // because a CB instruction fills two bytes in memory.
    Machine m;
    EXPECT_EQ(m.run(0x1FF), 8);
    EXPECT_EQ(m.cpu.A, 0x80);
    EXPECT_EQ(m.cpu.PC, 2);
}

TEST(Dispatch, BarePrefixIsReportedAndChangesNothing) {
    // The recorder is set up before the run so that it can collect the report.
    HostRecorder host;
    Machine m;
    m.cpu.PC = 0x0200, m.cpu.A = 0x12, m.cpu.F = 0x50;
    m.bus.record();
    // The prefix is no instruction by itself. The dispatcher returns 0 cycles and reports it,
    // leaving PC on the same byte.
    EXPECT_EQ(m.run(0xCB), 0);
    EXPECT_EQ(m.cpu.PC, 0x0200);
    EXPECT_EQ(m.cpu.A, 0x12);
    EXPECT_EQ(m.cpu.F, 0x50);
    EXPECT_TRUE(m.bus.log.empty());
    ASSERT_EQ(host.reports.size(), 1u);
    EXPECT_EQ(host.reports[0].context, opcodes::CONTEXT_EXECUTE_OPCODE);
    EXPECT_EQ(host.reports[0].message, opcodes::MSG_PREFIX_CB);
}

TEST(Dispatch, OperandsWrapAtTheTopOfMemory) {
    Machine m; // JP a16 at 0xFFFE: high byte at 0x0000, then low byte at 0xFFFF
    m.bus.memory[0xFFFE] = 0xC3, m.bus.memory[0xFFFF] = 0x34, m.bus.memory[0x0000] = 0x12;
    m.cpu.PC = 0xFFFE;
    m.bus.record();
    EXPECT_EQ(m.cpu.step(), 16);
    EXPECT_EQ(m.bus.log, (std::vector<Access>{R(0xFFFE, 0xC3), R(0x0000, 0x12), R(0xFFFF, 0x34)}));
    EXPECT_EQ(m.cpu.PC, 0x1234);

    Machine cb; // CB prefix at 0xFFFF: the second byte comes from 0x0000, no operand read
    cb.bus.memory[0xFFFF] = 0xCB, cb.bus.memory[0x0000] = 0xC0; // SET 0,B
    cb.cpu.PC = 0xFFFF;
    cb.bus.record();
    EXPECT_EQ(cb.cpu.step(), 8);
    EXPECT_EQ(cb.bus.log, (std::vector<Access>{R(0xFFFF, 0xCB), R(0x0000, 0xC0)}));
    EXPECT_EQ(cb.cpu.B, 0x01);
    // The bytes CB C0 run as code 0x1C0, and 0xFFFF + 2 wraps to 0x0001.
    EXPECT_EQ(cb.cpu.PC, 0x0001);
}

// ---- cycles -------------------------------------------------------------------

namespace {
// For a code without a condition both numbers are the same.
struct Cycles {
    int taken, not_taken;
};

// Cycle counts by instruction group, written out independently of the engine's table.
std::vector<Cycles> expected_cycles() {
    std::vector<Cycles> t(512, {0, 0});
    // Leaving out not_taken passes -1, which copies the taken count.
    auto set = [&](std::initializer_list<int> codes, int taken, int not_taken = -1) {
        for (int c : codes) t[c] = {taken, not_taken < 0 ? taken : not_taken};
    };
    // A source field of 6 and the codes 0x70 to 0x77 go through (HL) and cost 8. 0x76 matches both
    // patterns but is HALT, so the next line has to come after this one to put it back to 4.
    for (int c = 0x40; c < 0xC0; ++c) set({c}, (c & 7) == 6 || (c >= 0x70 && c < 0x78) ? 8 : 4);
    set({0x76}, 4);
    // r walks the three-bit register field in steps of 8, and r 6 is (HL). INC and DEC there both
    // read and write memory, hence 12 instead of 4.
    for (int r = 0; r < 8; ++r) {
        set({0x04 + 8 * r, 0x05 + 8 * r}, r == 6 ? 12 : 4); // INC/DEC r
        set({0x06 + 8 * r}, r == 6 ? 12 : 8);               // LD r,d8
        set({0xC6 + 8 * r}, 8);                             // ALU d8
        set({0xC7 + 8 * r}, 16);                            // RST
    }
    set({0x00, 0x07, 0x0F, 0x17, 0x1F, 0x27, 0x2F, 0x37, 0x3F, 0xE9, 0xF3, 0xFB, 0x10}, 4);
    set({0x02, 0x12, 0x0A, 0x1A, 0x22, 0x32, 0x2A, 0x3A, 0xE2, 0xF2, 0x03, 0x13, 0x23, 0x33, 0x0B, 0x1B, 0x2B,
         0x3B, 0x09, 0x19, 0x29, 0x39, 0xF9},
        8);
    set({0x01, 0x11, 0x21, 0x31, 0xC1, 0xD1, 0xE1, 0xF1, 0xE0, 0xF0, 0xF8}, 12);
    set({0xEA, 0xFA, 0xC5, 0xD5, 0xE5, 0xF5, 0xC9, 0xD9, 0xC3, 0xE8}, 16);
    set({0x08}, 20);
    set({0xCD}, 24);
    set({0x18}, 12);
    set({0x20, 0x28, 0x30, 0x38}, 12, 8);
    set({0xC2, 0xCA, 0xD2, 0xDA}, 16, 12);
    set({0xC4, 0xCC, 0xD4, 0xDC}, 24, 12);
    set({0xC0, 0xC8, 0xD0, 0xD8}, 20, 8);
    // On this page the operations on (HL) take 16, BIT included, and the rest take 8.
    for (int x = 0; x < 0x100; ++x) set({0x100 + x}, (x & 7) == 6 ? 16 : 8);
    return t;
}

// F that makes the condition of a conditional code true or false.
int flags_for(int code, bool taken) {
    const int cc = (code >> 3) & 3; // NZ Z NC C
    // An odd condition wants its flag set and an even one wants it clear. JP NZ (0xC2) has cc 0:
    // to be taken it needs F 0x00, and to be skipped 0x80.
    const bool flag_set = (cc & 1) == taken;
    if (cc < 2) return flag_set ? 0x80 : 0x00;
    return flag_set ? 0x10 : 0x00;
}
} // namespace

TEST(Cycles, EveryCodeTakenAndNotTaken) {
    const auto expected = expected_cycles();
    for (int code = 0; code < 512; ++code) {
        if (code == 0xCB || is_undefined(code)) continue;
        // Codes without a condition go through both rounds too and must return the same count each
        // time.
        for (bool taken : {true, false}) {
            Machine m;
            m.cpu.PC = 0x4000, m.cpu.SP = 0xD000, m.cpu.HL = HL_ADDRESS;
            m.cpu.F = static_cast<int16_t>(flags_for(code, taken));
            EXPECT_EQ(m.run(static_cast<uint16_t>(code)),
                      taken ? expected[code].taken : expected[code].not_taken)
                << std::hex << code << (taken ? " taken" : " not taken");
        }
        // The published cycle tables are held to the same numbers as the counts that running the
        // code returns.
        EXPECT_EQ(opcodes::OPCODE_CYCLES[code], expected[code].taken);
        EXPECT_EQ(opcodes::OPCODE_CYCLES_NOT_TAKEN[code], expected[code].not_taken);
    }
}

// ---- exhaustive arithmetic --------------------------------------------------

// Every ALU operation in its register, (HL) and immediate forms over all operands and carries.
TEST(Arithmetic, AluExhaustive) {
    Machine m;
    auto &c = m.cpu;
    // 8 operations, 3 forms, 256 values of A, 256 operands and 2 carries give 3,145,728 runs.
    // ASSERT ends the test at the first mismatch instead of printing a flood.
    for (int k = 0; k < 8; ++k) {
        for (int form = 0; form < 3; ++form) {
            // Form 0 takes the operand from B, form 1 from (HL) and form 2 from the byte after the
            // opcode. For SUB (k 2) the codes are 0x90, 0x96 and 0xD6.
            const uint16_t code = static_cast<uint16_t>(form == 2 ? 0xC6 + 8 * k : 0x80 + 8 * k + (form ? 6 : 0));
            for (int a = 0; a < 256; ++a)
                for (int x = 0; x < 256; ++x)
                    for (int carry = 0; carry < 2; ++carry) {
                        c.PC = 0x0100, c.HL = HL_ADDRESS, c.A = a;
                        c.F = carry ? 0xFF : 0x4F; // stray low bits must be cleared
                        // The operand is put in all three places, so the same loop body serves
                        // each form.
                        c.B = x, m.bus.memory[HL_ADDRESS] = x, m.bus.memory[0x0101] = x;
                        const int cycles = m.run(code);
                        ASSERT_EQ((AF{c.A, c.F}), alu_model(k, a, x, carry))
                            << opcodes::CPU_COMMANDS[code] << " a=" << a << " x=" << x << " c=" << carry;
                        ASSERT_EQ(c.PC, form == 2 ? 0x0102 : 0x0101);
                        ASSERT_EQ(cycles, form == 0 ? 4 : 8);
                    }
        }
    }
}

TEST(Arithmetic, AluOnAItself) {
    struct Case {
        uint16_t code;
        int a, f, want_a, want_f;
    };
    // A is both source and destination here. SBC A,A with carry set gives 0x42 - 0x42 - 1 = -1, so
    // A is 0xFF with N, H and C (0x70). ADD A,A on 0x88 gives 0x110, so A is 0x10 with H and C
    // (0x30).
    for (const Case &k : {Case{0x97, 0x42, 0x00, 0x00, 0xC0}, Case{0xBF, 0x42, 0x00, 0x42, 0xC0},
                          Case{0xAF, 0x42, 0x10, 0x00, 0x80}, Case{0xA7, 0x00, 0x00, 0x00, 0xA0},
                          Case{0xA7, 0x42, 0x00, 0x42, 0x20}, Case{0xB7, 0x00, 0x00, 0x00, 0x80},
                          Case{0xB7, 0x42, 0xF0, 0x42, 0x00}, Case{0x9F, 0x42, 0x10, 0xFF, 0x70},
                          Case{0x9F, 0x42, 0x00, 0x00, 0xC0}, Case{0x87, 0x88, 0x00, 0x10, 0x30},
                          Case{0x8F, 0x88, 0x10, 0x11, 0x30}}) {
        Machine m;
        m.cpu.A = k.a, m.cpu.F = k.f;
        m.run(k.code);
        EXPECT_EQ((AF{m.cpu.A, m.cpu.F}), (AF{k.want_a, k.want_f})) << opcodes::CPU_COMMANDS[k.code];
    }
}

// INC r / DEC r on a plain register, on H (inside HL) and on (HL).
TEST(Arithmetic, IncDecExhaustive) {
    Machine m;
    auto &c = m.cpu;
    for (int target : {0, 4, 6}) {
        for (bool dec : {false, true}) {
            // The target number is the register field: 0 is B, 4 is H and 6 is (HL). DEC H is
            // therefore 0x05 + 32 = 0x25.
            const uint16_t code = static_cast<uint16_t>((dec ? 0x05 : 0x04) + 8 * target);
            for (int o = 0; o < 256; ++o)
                for (int f : {0x00, 0xFF}) {
                    c.PC = 0, c.F = f, c.B = o;
                    // When H is the target, the 0x5A in L is a marker that must survive the change
                    // to the upper half.
                    c.HL = target == 4 ? (o << 8) | 0x5A : HL_ADDRESS;
                    m.bus.memory[HL_ADDRESS] = o;
                    m.run(code);
                    const int n = (dec ? o - 1 : o + 1) & 0xFF;
                    const int got = target == 0 ? c.B : target == 4 ? c.HL >> 8 : m.bus.memory[HL_ADDRESS];
                    // H follows the low nibble rolling over: 0x0F to 0x10 going up, 0x10 to 0x0F
                    // going down. C is not touched, so the expected flags carry it over from f.
                    const bool half = dec ? (o & 0xF) == 0 : (o & 0xF) == 0xF;
                    ASSERT_EQ(got, n);
                    ASSERT_EQ(c.F, (n == 0 ? 0x80 : 0) | (dec ? 0x40 : 0) | (half ? 0x20 : 0) | (f & 0x10))
                        << opcodes::CPU_COMMANDS[code] << " " << o;
                    if (target == 4) {
                        ASSERT_EQ(c.HL & 0xFF, 0x5A);
                    }
                }
        }
    }
}

TEST(Arithmetic, AccumulatorRotatesExhaustive) {
    Machine m;
    for (int code : {0x07, 0x0F, 0x17, 0x1F})
        for (int a = 0; a < 256; ++a)
            for (int carry = 0; carry < 2; ++carry) {
                // 0xEF is every bit except carry, so Z, N, H and the low bits start set and must
                // be cleared by the rotate.
                m.cpu.A = a, m.cpu.F = carry ? 0xFF : 0xEF;
                m.run(static_cast<uint16_t>(code));
                // Same as the CB rotates of A, but Z is always cleared.
                const int op = code == 0x07 ? 0 : code == 0x0F ? 1 : code == 0x17 ? 2 : 3;
                const auto [r, out] = shift_model(op, a, carry);
                ASSERT_EQ((AF{m.cpu.A, m.cpu.F}), (AF{r, out ? 0x10 : 0}))
                    << opcodes::CPU_COMMANDS[code] << " " << a;
            }
}

TEST(Arithmetic, DaaOverAllInputs) {
    Machine m;
    // All 16 flag nibbles are tried with each A, 4096 cases in all, including pairs that no
    // addition or subtraction would leave behind.
    for (int a = 0; a < 256; ++a)
        for (int f = 0; f < 0x100; f += 0x10) {
            m.cpu.A = a, m.cpu.F = f;
            m.run(0x27);
            ASSERT_EQ((AF{m.cpu.A, m.cpu.F}), daa_model(a, f)) << "a=" << a << " f=" << f;
        }
    struct Case {
        int a, f, want_a, want_f;
    };
    // Fixed results guard against the model and the engine being wrong in the same way. 0xF0 with
    // N and C (0x50) loses 0x60 and becomes 0x90 with both flags kept; 0x0F with only N stays as
    // it is, because its digits are not looked at.
    for (const Case &k : {Case{0x9A, 0x00, 0x00, 0x90}, Case{0x3C, 0x00, 0x42, 0x00}, Case{0x45, 0x00, 0x45, 0x00},
                          Case{0xF0, 0x50, 0x90, 0x50}, Case{0x0F, 0x40, 0x0F, 0x40}}) {
        m.cpu.A = k.a, m.cpu.F = k.f;
        m.run(0x27);
        EXPECT_EQ((AF{m.cpu.A, m.cpu.F}), (AF{k.want_a, k.want_f}));
    }
}

TEST(Arithmetic, FlagInstructions) {
    Machine m;
    // CPL keeps Z and C (0x90 of 0x9F) and sets N and H (0x60), which makes 0xF0 with the low bits
    // gone.
    m.cpu.A = 0x35, m.cpu.F = 0x9F;
    m.run(0x2F); // CPL
    EXPECT_EQ((AF{m.cpu.A, m.cpu.F}), (AF{0xCA, 0xF0}));
    // CCF keeps Z, clears N and H and flips C, so 0xBF goes to 0x80 and the second run brings C
    // back as 0x90.
    m.cpu.F = 0xBF;
    m.run(0x3F); // CCF
    EXPECT_EQ(m.cpu.F, 0x80);
    m.run(0x3F);
    EXPECT_EQ(m.cpu.F, 0x90);
    // SCF drops the N and H that were set and leaves Z clear, so only the new carry remains.
    m.cpu.F = 0x6F;
    m.run(0x37); // SCF
    EXPECT_EQ(m.cpu.F, 0x10);
}

TEST(Arithmetic, SixteenBit) {
    std::mt19937 rng(3);
    Machine m;
    auto &c = m.cpu;
    for (int i = 0; i < 200000; ++i) {
        // The first four rounds use fixed second operands near the carry limits; the rest are
        // random.
        const int h = rng() & 0xFFFF, y = i < 4 ? (int[]){0x0001, 0x0FFF, 0xF000, 0xFFFF}[i] : rng() & 0xFFFF;
        const int f = rng() & 0xF0;
        c.HL = h, c.set_bc(y), c.F = f;
        m.run(0x09); // ADD HL,BC
        const int r = h + y;
        ASSERT_EQ(c.HL, r & 0xFFFF);
        // ADD HL keeps Z from before. H is the carry out of bit 11, seen in bit 12: 0x0FFF +
        // 0x0001 = 0x1000 sets it. C is the carry out of bit 15.
        ASSERT_EQ(c.F, (f & 0x80) | (((h ^ y ^ r) & 0x1000) ? 0x20 : 0) | (r > 0xFFFF ? 0x10 : 0));
    }
    // The sum is 0x10000, so HL becomes 0. Z stays clear even so, because this instruction does
    // not write it.
    c.HL = 0x8000, c.F = 0;
    m.run(0x29); // ADD HL,HL
    EXPECT_EQ(c.HL, 0x0000);
    EXPECT_EQ(c.F, 0x10);

    // ADD SP,r8 and LD HL,SP+r8 share their flags; LD leaves SP as it was.
    for (int sp = 0; sp < 0x10000; sp += 0x3F)
        for (int v = 0; v < 256; ++v) {
            // The offset is signed for the result. Stepping sp by 0x3F, an odd number, still
            // brings up all 256 low bytes, which are what the flags depend on.
            const int want = (sp + static_cast<int8_t>(v)) & 0xFFFF;
            // The flags treat v as an unsigned byte added to SP's low byte. With sp 0x00F8 and v
            // 0x08 the low nibbles carry and 0xF8 + 0x08 exceeds 0xFF, so both H and C are set.
            const int f = ((sp ^ v ^ (sp + v)) & 0x10 ? 0x20 : 0) | ((sp & 0xFF) + v > 0xFF ? 0x10 : 0);
            c.SP = sp, c.HL = 0x1234, c.F = 0xF0;
            EXPECT_EQ(opcodes::LD_F8(c, v), 12);
            ASSERT_EQ(c.HL, want);
            ASSERT_EQ(c.SP, sp);
            ASSERT_EQ(c.F, f);
            // LD left SP alone, so ADD starts from the same sp and can be held to the same result
            // and flags.
            c.F = 0xF0;
            EXPECT_EQ(opcodes::ADD_E8(c, v), 16);
            ASSERT_EQ(c.SP, want);
            ASSERT_EQ(c.F, f);
        }
}

// ---- CB page --------------------------------------------------------------

// Every CB code over every value of its target, with carry in clear and set.
TEST(Prefixed, AllCodesExhaustive) {
    Machine m;
    auto &c = m.cpu;
    for (int x = 0; x < 256; ++x) {
        const uint16_t code = static_cast<uint16_t>(0x100 + x);
        // The low three bits pick the target and the upper five the operation: below 8 are shifts,
        // then come BIT, RES and SET, with eight codes per bit number. For x 0x7E this gives
        // target 6, op 15 and bit 7, which is BIT 7,(HL).
        const int target = x & 7, op = x >> 3, bit = (x >> 3) & 7;
        for (int v = 0; v < 256; ++v)
            for (int f : {0x00, 0xFF, 0x1F, 0xE0}) {
                // The start at 0xFFFE makes the two-byte step of PC wrap to 0x0000 on each run.
                c.PC = 0xFFFE, c.F = f;
                // Each register gets its own value, so a write to the wrong one changes the
                // snapshot.
                c.A = 0xA7, c.B = 0xB0, c.C = 0xC1, c.D = 0xD2, c.E = 0xE3, c.HL = HL_ADDRESS;
                m.bus.memory[HL_ADDRESS] = 0x66;
                switch (target) {
                case 0: c.B = v; break;
                case 1: c.C = v; break;
                case 2: c.D = v; break;
                case 3: c.E = v; break;
                case 4: c.HL = (v << 8) | 0x5A; break;
                case 5: c.HL = 0xA500 | v; break;
                case 6: m.bus.memory[HL_ADDRESS] = v; break;
                default: c.A = v;
                }
                // The snapshot is taken after v is in place and before the run, so it differs from
                // the wanted state in the target alone.
                const std::vector<int> before{c.A, c.B, c.C, c.D, c.E, c.HL, m.bus.memory[HL_ADDRESS]};
                const int cycles = m.run(code);

                // These defaults already fit part of the cases: BIT leaves the value alone, and
                // RES and SET leave F alone, stray low bits included.
                int want_value = v, want_f = f;
                if (op < 8) {
                    const auto [r, out] = shift_model(op, v, (f >> 4) & 1);
                    // Shifts write all of F, so N, H and the low bits end up clear.
                    want_value = r, want_f = (r == 0 ? 0x80 : 0) | (out ? 0x10 : 0);
                } else if (op < 16) {
                    // BIT keeps C, sets H, clears N and makes Z the inverse of the tested bit: v
                    // 0x80 with bit 7 gives Z clear.
                    want_f = (f & 0x10) | 0x20 | ((v >> bit) & 1 ? 0 : 0x80);
                } else if (op < 24) {
                    want_value = v & ~(1 << bit);
                } else {
                    want_value = v | (1 << bit);
                }
                // Only the target's entry is replaced, so a change to any other register or to
                // (HL) fails. The snapshot begins with A, which shifts B to L by one against the
                // target numbers.
                std::vector<int> want = before;
                switch (target) {
                case 0: want[1] = want_value; break;
                case 1: want[2] = want_value; break;
                case 2: want[3] = want_value; break;
                case 3: want[4] = want_value; break;
                case 4: want[5] = (want_value << 8) | 0x5A; break;
                case 5: want[5] = 0xA500 | want_value; break;
                case 6: want[6] = want_value; break;
                default: want[0] = want_value;
                }
                const std::vector<int> after{c.A, c.B, c.C, c.D, c.E, c.HL, m.bus.memory[HL_ADDRESS]};
                ASSERT_EQ(after, want) << opcodes::CPU_COMMANDS[code] << " v=" << v << " f=" << f;
                ASSERT_EQ(c.F, want_f) << opcodes::CPU_COMMANDS[code] << " v=" << v << " f=" << f;
                ASSERT_EQ(c.PC, 0x0000);
                ASSERT_EQ(cycles, target == 6 ? 16 : 8);
            }
    }
}

// ---- bus traffic -----------------------------------------------------------

namespace {
struct Traffic {
    uint16_t code;
    int reads, writes;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Traffic.
void PrintTo(const Traffic &t, std::ostream *os) {
    *os << opcodes::CPU_COMMANDS[t.code] << " (" << casenames::hex_literal(t.code, 3)
        << ") {reads=" << t.reads << ", writes=" << t.writes << "}";
}

// The name of the code's operation: first word of its mnemonic and its code, as ADD_86.
std::string operation_name(const testing::TestParamInfo<Traffic> &info) {
    // GoogleTest accepts only letters, digits and underscores in these names, so the mnemonic is
    // cut at its first space. The code at the end keeps names apart when several share a first
    // word.
    const std::string_view mnemonic = opcodes::CPU_COMMANDS[info.param.code];
    return std::string(mnemonic.substr(0, mnemonic.find(' '))) + "_" + casenames::hex(info.param.code);
}
} // namespace

class HLTraffic : public ::testing::TestWithParam<Traffic> {};

// Each (HL) form reads the byte at HL the fixed number of times, then writes at most once.
TEST_P(HLTraffic, ReadsThenWritesAtHL) {
    const Traffic t = GetParam();
    Machine m;
    m.cpu.HL = HL_ADDRESS;
    m.bus.memory[HL_ADDRESS] = 0x5A;
    m.bus.record();
    m.run(t.code);
    std::vector<Access> want(t.reads, R(HL_ADDRESS, 0x5A));
    // The wanted write takes its byte from memory after the run. This test therefore fixes the
    // number, order and address of the accesses, while the exhaustive tests above check the value.
    if (t.writes) want.push_back(W(HL_ADDRESS, m.bus.memory[HL_ADDRESS]));
    EXPECT_EQ(m.bus.log, want) << opcodes::CPU_COMMANDS[t.code];
}

// The read counts are part of the expected behaviour. AND, XOR and OR read once and ADD, SUB and
// CP twice, while RRC (0x10E) and SRA (0x12E) read three times. Removing a read that looks
// redundant changes the bus log and fails here.
INSTANTIATE_TEST_SUITE_P(Forms, HLTraffic,
                         ::testing::Values(Traffic{0x86, 2, 0}, Traffic{0x8E, 2, 0}, Traffic{0x96, 2, 0},
                                           Traffic{0x9E, 2, 0}, Traffic{0xBE, 2, 0}, Traffic{0xA6, 1, 0},
                                           Traffic{0xAE, 1, 0}, Traffic{0xB6, 1, 0}, Traffic{0x34, 2, 1},
                                           Traffic{0x35, 2, 1}, Traffic{0x7E, 1, 0}, Traffic{0x66, 1, 0},
                                           Traffic{0x106, 2, 1}, Traffic{0x10E, 3, 1}, Traffic{0x116, 1, 1},
                                           Traffic{0x11E, 2, 1}, Traffic{0x126, 1, 1}, Traffic{0x12E, 3, 1},
                                           Traffic{0x136, 2, 1}, Traffic{0x13E, 2, 1}, Traffic{0x146, 1, 0},
                                           Traffic{0x17E, 1, 0}, Traffic{0x186, 1, 1}, Traffic{0x1BE, 1, 1},
                                           Traffic{0x1C6, 1, 1}, Traffic{0x1FE, 1, 1}),
                         operation_name);

// A bus that answers differently on each read shows which read feeds what.
TEST(BusTraffic, SecondReadOfHLFeedsTheHalfCarry) {
    struct OnceBus { // 0x01 on the first read, 0x00 after
        int reads = 0;
        uint8_t getitem(uint16_t) noexcept { return ++reads == 1 ? 0x01 : 0x00; }
        void setitem(uint16_t, uint8_t) noexcept {}
    } bus;
    // The CPU is a template over its bus, so this small struct with getitem and setitem is enough
    // for ADD_86.
    CPU<OnceBus> cpu(bus);
    cpu.HL = HL_ADDRESS, cpu.A = 0x0F, cpu.F = 0;
    EXPECT_EQ(opcodes::ADD_86(cpu), 8);
    // The sum comes from the first read: 0x0F + 0x01 = 0x10. Had the same byte fed the flags, H
    // would be set.
    EXPECT_EQ(cpu.A, 0x10);
    EXPECT_EQ(cpu.F, 0x00); // H from the second read (0x0F + 0x00), not the first
    EXPECT_EQ(bus.reads, 2);
}

TEST(BusTraffic, StackAndWordStores) {
    Machine m;
    auto &c = m.cpu;
    c.SP = 0x0001, c.B = 0x12, c.C = 0x34;
    m.bus.record();
    m.run(0xC5); // PUSH BC wraps below 0x0000
    EXPECT_EQ(m.bus.log, (std::vector<Access>{W(0x0000, 0x12), W(0xFFFF, 0x34)}));
    EXPECT_EQ(c.SP, 0xFFFF);
    // Recording again starts an empty log, so the writes of the PUSH no longer appear.
    m.bus.record();
    m.run(0xD1); // POP DE reads the high byte first, from the higher address
    EXPECT_EQ(m.bus.log, (std::vector<Access>{R(0x0000, 0x12), R(0xFFFF, 0x34)}));
    EXPECT_EQ(c.D, 0x12);
    EXPECT_EQ(c.E, 0x34);
    EXPECT_EQ(c.SP, 0x0001);

    c.A = 0x77, c.F = 0xBF, c.SP = 0xD000; // a state load can leave low bits in F
    // PUSH AF writes F without its low nibble, so 0xBF is stored as 0xB0.
    m.run(0xF5);
    EXPECT_EQ(m.bus.memory[0xCFFE], 0xB0);
    // POP AF applies the same mask on the way in: 0xFF from the stack becomes 0xF0.
    m.bus.memory[0xCFFE] = 0xFF;
    m.run(0xF1);
    EXPECT_EQ(c.F, 0xF0);
    EXPECT_EQ(c.A, 0x77);

    // This store writes the low byte first, at the given address, and the high byte after it. That
    // is the reverse of PUSH, and the second address wraps from 0xFFFF to 0x0000.
    c.SP = 0xABCD;
    m.bus.record();
    EXPECT_EQ(opcodes::LD_08(c, 0xFFFF), 20);
    EXPECT_EQ(m.bus.log, (std::vector<Access>{W(0xFFFF, 0xCD), W(0x0000, 0xAB)}));
}

// ---- loads ------------------------------------------------------------------

TEST(Loads, HLIncrementAndDecrementWrap) {
    Machine m;
    auto &c = m.cpu;
    // The access uses HL as it was, and HL moves afterwards: the byte comes from 0xFFFF although
    // HL ends at 0x0000.
    c.HL = 0xFFFF, m.bus.memory[0xFFFF] = 0x42;
    m.run(0x2A); // LD A,(HL+)
    EXPECT_EQ(c.A, 0x42);
    EXPECT_EQ(c.HL, 0x0000);
    c.A = 0x99;
    m.bus.record();
    m.run(0x32); // LD (HL-),A
    EXPECT_EQ(m.bus.log, (std::vector<Access>{W(0x0000, 0x99)}));
    EXPECT_EQ(c.HL, 0xFFFF);
}

TEST(Loads, HAndLInsideHL) {
    Machine m;
    auto &c = m.cpu;
    // The byte is read through the old HL before H is replaced, so 0xC012 becomes 0x3412.
    c.HL = 0xC012, m.bus.memory[0xC012] = 0x34;
    m.run(0x66); // LD H,(HL)
    EXPECT_EQ(c.HL, 0x3412);
    c.HL = 0xC012, m.bus.memory[0xC012] = 0x34;
    m.run(0x6E); // LD L,(HL)
    EXPECT_EQ(c.HL, 0xC034);
    c.HL = 0xBEEF;
    // B, H, L and A are loaded from themselves, which must not disturb either half of HL.
    for (uint16_t code : {0x40, 0x64, 0x6D, 0x7F}) m.run(code);
    EXPECT_EQ(c.HL, 0xBEEF);
    m.run(0x74); // LD (HL),H
    EXPECT_EQ(m.bus.memory[0xBEEF], 0xBE);
    m.run(0x75); // LD (HL),L
    EXPECT_EQ(m.bus.memory[0xBEEF], 0xEF);
    // Each load replaces only its own half, so HL goes from 0xBEEF to 0x12EF and then to 0x1234.
    EXPECT_EQ(opcodes::LD_26(c, 0x12), 8);
    EXPECT_EQ(opcodes::LD_2E(c, 0x34), 8);
    EXPECT_EQ(c.HL, 0x1234);
}

TEST(Loads, HighPageAndPairs) {
    Machine m;
    auto &c = m.cpu;
    c.A = 0x5A, c.C = 0x80;
    // The address is 0xFF00 plus C, here 0xFF80.
    m.run(0xE2); // LD (C),A
    EXPECT_EQ(m.bus.memory[0xFF80], 0x5A);
    EXPECT_EQ(opcodes::LDH_F0(c, 0x80), 12);
    EXPECT_EQ(c.A, 0x5A);
    EXPECT_EQ(opcodes::LD_01(c, 0xABCD), 12);
    EXPECT_EQ(c.B, 0xAB);
    EXPECT_EQ(c.C, 0xCD);
    c.set_bc(0);
    m.run(0x0B); // DEC BC wraps to 0xFFFF through set_bc
    EXPECT_EQ(c.B, 0xFF);
    EXPECT_EQ(c.C, 0xFF);
    c.SP = 0xFFFF, c.F = 0xA0;
    // SP wraps to 0, yet the 16-bit step writes no flags: F keeps 0xA0.
    m.run(0x33); // INC SP
    EXPECT_EQ(c.SP, 0);
    EXPECT_EQ(c.F, 0xA0);
}

namespace {
// B C D E H L (HL) A, with (HL) at the address HL held before the instruction.
std::vector<int> operands(const Machine &m, int hl) {
    const auto &c = m.cpu;
    // The order follows the three-bit register field of the opcodes, so a field value can index
    // the result directly. The caller passes hl because a load into H or L changes where HL
    // points.
    return {c.B, c.C, c.D, c.E, c.HL >> 8, c.HL & 0xFF, m.bus.memory[hl], c.A};
}
} // namespace

// Every LD r,r' and LD r,d8 moves one value into its own target and nothing else.
TEST(Loads, EveryRegisterTarget) {
    constexpr int HL = 0xC1C2;
    // All eight values differ, so a copied byte reveals its source. Entries 4 and 5 must be the
    // two halves of the address in HL.
    const std::vector<int> start{0x11, 0x22, 0x33, 0x44, 0xC1, 0xC2, 0x66, 0x77};
    const auto prepare = [&](Machine &m) {
        auto &c = m.cpu;
        c.B = 0x11, c.C = 0x22, c.D = 0x33, c.E = 0x44, c.HL = HL, c.A = 0x77, c.F = 0xB0;
        m.bus.memory[HL] = 0x66, c.PC = 0x0100;
    };
    for (int code = 0x40; code < 0x80; ++code) {
        // By the pattern 0x76 would be a load from (HL) to (HL), but the code is HALT.
        if (code == 0x76) continue;
        Machine m;
        prepare(m);
        m.run(static_cast<uint16_t>(code));
        std::vector<int> want = start;
        // Bits 3 to 5 are the target and bits 0 to 2 the source. For 0x66 that is target 4 and
        // source 6, so H takes the 0x66 stored at HL.
        want[(code >> 3) & 7] = start[code & 7];
        EXPECT_EQ(operands(m, HL), want) << opcodes::CPU_COMMANDS[code];
        EXPECT_EQ(m.cpu.F, 0xB0);
        EXPECT_EQ(m.cpu.PC, 0x0101);
    }
    for (int d = 0; d < 8; ++d) {
        Machine m;
        prepare(m);
        m.bus.memory[0x0101] = 0x5A;
        m.run(static_cast<uint16_t>(0x06 + 8 * d));
        std::vector<int> want = start;
        want[d] = 0x5A;
        EXPECT_EQ(operands(m, HL), want) << opcodes::CPU_COMMANDS[0x06 + 8 * d];
        EXPECT_EQ(m.cpu.PC, 0x0102);
    }
}

// The indirect loads through BC, DE, HL+/-, the 0xFF00 page and an absolute address.
TEST(Loads, IndirectAddresses) {
    struct Case {
        uint16_t code;
        int operand;
        Access access;
        int hl_after;
    };
    const auto ops = named_operations();
    // HL starts at 0xFFFF, so the incrementing forms wrap to 0x0000 and the decrementing ones end
    // at 0xFFFE. The others must leave it where it was.
    for (const Case &k : {Case{0x02, 0, W(0x1234, 0x5A), 0xFFFF}, Case{0x12, 0, W(0x5678, 0x5A), 0xFFFF},
                          Case{0x0A, 0, R(0x1234, 0xA5), 0xFFFF}, Case{0x1A, 0, R(0x5678, 0xA5), 0xFFFF},
                          Case{0x22, 0, W(0xFFFF, 0x5A), 0x0000}, Case{0x2A, 0, R(0xFFFF, 0xA5), 0x0000},
                          Case{0x32, 0, W(0xFFFF, 0x5A), 0xFFFE}, Case{0x3A, 0, R(0xFFFF, 0xA5), 0xFFFE},
                          Case{0xE0, 0x80, W(0xFF80, 0x5A), 0xFFFF}, Case{0xF0, 0x81, R(0xFF81, 0xA5), 0xFFFF},
                          Case{0xE2, 0, W(0xFF34, 0x5A), 0xFFFF}, Case{0xF2, 0, R(0xFF34, 0xA5), 0xFFFF},
                          Case{0xEA, 0xC123, W(0xC123, 0x5A), 0xFFFF},
                          Case{0xFA, 0xC124, R(0xC124, 0xA5), 0xFFFF}}) {
        Machine m;
        auto &c = m.cpu;
        c.A = 0x5A, c.B = 0x12, c.C = 0x34, c.D = 0x56, c.E = 0x78, c.HL = 0xFFFF, c.F = 0x50, c.PC = 0x0100;
        // With 0xA5 everywhere and 0x5A in A, the value alone tells a load from a store.
        m.bus.memory.fill(0xA5);
        m.bus.record();
        // The operation is called directly with its operand, so no operand read is logged and the
        // single data access stands alone.
        const int cycles = ops[k.code](c, k.operand);
        EXPECT_EQ(m.bus.log, std::vector<Access>{k.access}) << opcodes::CPU_COMMANDS[k.code];
        EXPECT_EQ(c.A, k.access.write ? 0x5A : 0xA5) << opcodes::CPU_COMMANDS[k.code];
        EXPECT_EQ(c.HL, k.hl_after) << opcodes::CPU_COMMANDS[k.code];
        EXPECT_EQ(c.F, 0x50);
        // A named operation moves PC past the whole instruction, operand bytes included, even
        // though it did not read them itself.
        EXPECT_EQ(c.PC, 0x0100 + opcodes::OPCODE_LENGTHS[k.code]);
        EXPECT_EQ(cycles, opcodes::OPCODE_CYCLES[k.code]);
    }
}

// 16-bit INC and DEC of each pair wrap at both ends and leave F alone.
TEST(Arithmetic, SixteenBitIncDecEveryPair) {
    const auto pair_of = [](const CPU<TestBus> &c, int p) {
        return p == 0 ? c.B * 256 + c.C : p == 1 ? c.D * 256 + c.E : p == 2 ? c.HL : c.SP;
    };
    for (int p = 0; p < 4; ++p)
        for (bool dec : {false, true})
            for (int start : {0x0000, 0x00FF, 0x0100, 0xFFFF}) {
                Machine m;
                auto &c = m.cpu;
                // Every pair starts as 0x9999, so a step that touches the wrong pair is noticed
                // below.
                c.B = c.C = c.D = c.E = 0x99, c.HL = c.SP = 0x9999, c.F = 0xF0;
                // Bits 4 and 5 of the code choose BC, DE, HL or SP. DEC SP is 0x0B + 48 = 0x3B.
                const uint16_t code = static_cast<uint16_t>((dec ? 0x0B : 0x03) + 16 * p);
                if (p == 0) c.set_bc(start);
                else if (p == 1) c.set_de(start);
                else if (p == 2) c.HL = start;
                else c.SP = start;
                EXPECT_EQ(m.run(code), 8);
                EXPECT_EQ(pair_of(c, p), (start + (dec ? -1 : 1)) & 0xFFFF)
                    << opcodes::CPU_COMMANDS[code] << " " << start;
                for (int other = 0; other < 4; ++other)
                    if (other != p) EXPECT_EQ(pair_of(c, other), 0x9999);
                EXPECT_EQ(c.F, 0xF0);
            }
}

// Signed offsets from SP: flags from the unsigned byte's low nibble and byte carries.
TEST(Arithmetic, StackPointerOffsetKnownValues) {
    struct Case {
        int sp, v, result, f;
    };
    // SP 0xFFFF with 0x80 moves down by 128 to 0xFF7F; the low nibbles do not carry but 0xFF +
    // 0x80 does, so F is 0x10. SP 0x000F with 0xF1 moves down by 15 to 0, sets H and C, and still
    // leaves Z clear.
    for (const Case &k : {Case{0x00FF, 0x01, 0x0100, 0x30}, Case{0x0000, 0xFF, 0xFFFF, 0x00},
                          Case{0xFFFF, 0x80, 0xFF7F, 0x10}, Case{0xFFF8, 0x08, 0x0000, 0x30},
                          Case{0x1000, 0x80, 0x0F80, 0x00}, Case{0x000F, 0xF1, 0x0000, 0x30}}) {
        Machine m;
        auto &c = m.cpu;
        c.SP = k.sp, c.HL = 0x1234, c.F = 0xC0;
        EXPECT_EQ(opcodes::LD_F8(c, k.v), 12);
        EXPECT_EQ((AF{c.HL, c.F}), (AF{k.result, k.f})) << "LD HL,SP+" << k.v;
        EXPECT_EQ(c.SP, k.sp);
        c.F = 0xC0;
        EXPECT_EQ(opcodes::ADD_E8(c, k.v), 16);
        EXPECT_EQ((AF{c.SP, c.F}), (AF{k.result, k.f})) << "ADD SP," << k.v;
        // HL still holds the result of the LD, because ADD SP does not write it.
        EXPECT_EQ(c.HL, k.result);
    }
}

// ---- control flow -------------------------------------------------------------

TEST(ControlFlow, RelativeJumpsWrap) {
    struct Case {
        int pc, v, want;
    };
    // The offset counts from the end of the two-byte instruction. 0x0100 with 0xFE is 0x0102 - 2,
    // a jump to itself; 0xFFFF with 0x7F passes through 0x0001 to 0x0080.
    for (const Case &k : {Case{0x0100, 0xFE, 0x0100}, Case{0xFFFF, 0x7F, 0x0080}, Case{0x0000, 0x80, 0xFF82}}) {
        Machine m;
        m.cpu.PC = k.pc;
        EXPECT_EQ(opcodes::JR_18(m.cpu, k.v), 12);
        EXPECT_EQ(m.cpu.PC, k.want);
    }
    Machine m;
    m.cpu.PC = 0xFFFE, m.cpu.F = 0x80;
    EXPECT_EQ(opcodes::JP_C2(m.cpu, 0x1234), 12); // JP NZ with Z set
    // A jump that is not taken still skips its three bytes: 0xFFFE + 3 wraps to 0x0001.
    EXPECT_EQ(m.cpu.PC, 0x0001);
}

TEST(ControlFlow, CallsAndReturnsWrap) {
    Machine m;
    auto &c = m.cpu;
    c.PC = 0xFFFE, c.SP = 0xD000;
    m.bus.record();
    EXPECT_EQ(opcodes::CALL_CD(c, 0x4000), 24);
    // The return address is 0xFFFE + 3, wrapped to 0x0001. Its high byte goes to the higher
    // address first, then the low byte below it.
    EXPECT_EQ(m.bus.log, (std::vector<Access>{W(0xCFFF, 0x00), W(0xCFFE, 0x01)}));
    EXPECT_EQ(c.SP, 0xCFFE);
    EXPECT_EQ(c.PC, 0x4000);

    // With Z clear the call leaves the stack alone, and PC only moves past the three bytes.
    c.F = 0x00;
    m.bus.record();
    EXPECT_EQ(opcodes::CALL_CC(c, 0x1234), 12); // CALL Z, not taken
    EXPECT_TRUE(m.bus.log.empty());
    EXPECT_EQ(c.PC, 0x4003);

    m.bus.record();
    EXPECT_EQ(m.run(0xC8), 8); // RET Z, not taken
    EXPECT_TRUE(m.bus.log.empty());
    // Now the condition holds, and the return pops the 0x0001 that the CALL above left on the
    // stack.
    c.F = 0x80;
    EXPECT_EQ(m.run(0xC8), 20);
    EXPECT_EQ(c.PC, 0x0001);

    // The pushed return address is 0xFFFF + 1, which wraps to 0x0000, and SP itself wraps from
    // 0x0001 to 0xFFFF.
    c.PC = 0xFFFF, c.SP = 0x0001;
    m.bus.record();
    EXPECT_EQ(m.run(0xFF), 16); // RST 38H
    EXPECT_EQ(m.bus.log, (std::vector<Access>{W(0x0000, 0x00), W(0xFFFF, 0x00)}));
    EXPECT_EQ(c.SP, 0xFFFF);
    EXPECT_EQ(c.PC, 0x0038);

    // A new return address replaces the pushed one in place, so RET must read its high byte from
    // 0x0000 and its low byte from 0xFFFF.
    m.bus.memory[0x0000] = 0x12, m.bus.memory[0xFFFF] = 0x34;
    m.bus.record();
    EXPECT_EQ(m.run(0xC9), 16); // RET
    EXPECT_EQ(m.bus.log, (std::vector<Access>{R(0x0000, 0x12), R(0xFFFF, 0x34)}));
    EXPECT_EQ(c.PC, 0x1234);
    EXPECT_EQ(c.SP, 0x0001);

    c.interrupt_master_enable = true;
    EXPECT_EQ(m.run(0xD9), 16); // RETI with IME already on
    EXPECT_TRUE(c.interrupt_master_enable);
}

TEST(ControlFlow, CpuControl) {
    Machine m;
    auto &c = m.cpu;
    c.PC = 0x1234, c.interrupt_master_enable = true;
    EXPECT_EQ(m.run(0x76), 4); // HALT with IME on stays on itself
    EXPECT_TRUE(c.halted);
    EXPECT_EQ(c.PC, 0x1234);

    // halted is cleared by hand so that the second HALT can show that it leaves the flag alone
    // when IME is off.
    c.halted = false, c.interrupt_master_enable = false;
    EXPECT_EQ(m.run(0x76), 4); // without IME it is a NOP
    EXPECT_FALSE(c.halted);
    EXPECT_EQ(c.PC, 0x1235);

    c.PC = 0xFFFF;
    EXPECT_EQ(opcodes::STOP_10(c, 0x00), 4);
    // STOP skips its following byte as well, so 0xFFFF + 2 wraps to 0x0001.
    EXPECT_EQ(c.PC, 0x0001);
    EXPECT_FALSE(c.stopped);

    // EI and DI act at once here: IME has its new value as soon as the instruction returns.
    m.run(0xFB);
    EXPECT_TRUE(c.interrupt_master_enable);
    m.run(0xF3);
    EXPECT_FALSE(c.interrupt_master_enable);
    c.HL = 0x4321;
    // Despite the brackets in its mnemonic, JP (HL) jumps to the address in HL and not to one
    // stored there.
    EXPECT_EQ(m.run(0xE9), 4);
    EXPECT_EQ(c.PC, 0x4321);
}
