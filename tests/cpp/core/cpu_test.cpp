/*
 * Runs the CPU against a test bus whose memory can be set directly and whose log lists the reads
 * and writes made after record(). A test prepares memory and registers, calls step() or
 * poll_interrupts(), then compares registers, cycle counts and, where the order matters, the exact
 * bus traffic. A step first looks at interrupts, then executes one instruction; it returns the
 * cycles spent, -1 while halted, or 0 on an undefined code. The later tests save and load the
 * register block, including streams that fail or end early, and one short program ties the parts
 * together.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/cpu.hpp"
#include "core/test_bus.hpp"
#include "errors.hpp"
#include "failing_stream.hpp"
#include "host_recorder.hpp"
#include "utils.hpp"

using namespace zemno::core;
using zemno::utils::MemoryIO;

namespace {

// The CPU keeps a reference to the bus, so the bus is declared first and is destroyed last.
struct Machine {
    TestBus bus;
    CPU<TestBus> cpu{bus};
};

} // namespace

// These are bit numbers, not masks: they are used as shifts into F, IF and IE, and an interrupt's
// number also fixes its vector, 0x40 + 8 * bit.
TEST(CpuConstants, Values) {
    EXPECT_EQ(std::vector<int>({cpu::FLAGC, cpu::FLAGH, cpu::FLAGN, cpu::FLAGZ}), std::vector<int>({4, 5, 6, 7}));
    EXPECT_EQ(std::vector<int>({cpu::VBLANK, cpu::LCDC, cpu::TIMER, cpu::SERIAL, cpu::HIGHTOLOW}),
              std::vector<int>({0, 1, 2, 3, 4}));
    EXPECT_EQ(cpu::IF_ADDRESS, 0xFF0F);
    EXPECT_EQ(cpu::IE_ADDRESS, 0xFFFF);
}

TEST(Cpu, StartsCleared) {
    TestBus bus;
    CPU<TestBus> c(bus, true);
    EXPECT_EQ(std::vector<int>({c.A, c.F, c.B, c.C, c.D, c.E, c.HL, c.SP, c.PC}), std::vector<int>(9, 0));
    EXPECT_FALSE(c.interrupt_master_enable);
    EXPECT_FALSE(c.halted);
    EXPECT_FALSE(c.stopped);
    EXPECT_TRUE(c.profiling);
    EXPECT_TRUE(c.break_allow);
    EXPECT_EQ(&c.vostra, &bus);
    for (int32_t n : c.hitrate) EXPECT_EQ(n, 0);
}

// ---- interrupts ---------------------------------------------------------------

TEST(Interrupts, ImeOffNeverTouchesIfAndIe) {
    Machine m;
    m.bus.memory[cpu::IF_ADDRESS] = 0x1F, m.bus.memory[cpu::IE_ADDRESS] = 0x1F;
    m.cpu.PC = 0x0100;
    m.bus.record();
    EXPECT_EQ(m.cpu.step(), 4); // NOP
    // With the master enable off the step returns to plain execution without reading IF or IE; the
    // opcode fetch is the whole traffic.
    EXPECT_EQ(m.bus.log, (std::vector<Access>{R(0x0100, 0x00)}));
    EXPECT_EQ(m.bus.memory[cpu::IF_ADDRESS], 0x1F);
}

TEST(Interrupts, PriorityAndEntryTraffic) {
    Machine m;
    auto &c = m.cpu;
    m.bus.memory[cpu::IF_ADDRESS] = 0x05; // VBLANK and TIMER
    m.bus.memory[cpu::IE_ADDRESS] = 0x05;
    m.bus.memory[0x40] = 0x04; // INC B in the handler
    c.interrupt_master_enable = true, c.PC = 0x1234, c.SP = 0xD000;
    m.bus.record();
    EXPECT_EQ(c.step(), 4); // entry is free; the handler's first instruction runs in the same step
    // IF and IE are read to choose the source, then IF is read again and written back without bit
    // 0 (0x05 becomes 0x04). The return address is pushed high byte first, and the last read
    // fetches the handler's opcode.
    EXPECT_EQ(m.bus.log, (std::vector<Access>{R(0xFF0F, 0x05), R(0xFFFF, 0x05), R(0xFF0F, 0x05), W(0xFF0F, 0x04),
                                              W(0xCFFF, 0x12), W(0xCFFE, 0x34), R(0x0040, 0x04)}));
    EXPECT_EQ(c.B, 1);
    EXPECT_EQ(c.PC, 0x41);
    EXPECT_EQ(c.SP, 0xCFFE);
    EXPECT_FALSE(c.interrupt_master_enable);
    EXPECT_EQ(m.bus.memory[cpu::IF_ADDRESS], 0x04); // TIMER waits for the handler to enable again
}

TEST(Interrupts, EachVectorInOrder) {
    for (int bit = 0; bit < 5; ++bit) {
        Machine m;
        // The shift makes `bit` the lowest request while higher ones wait too. For bit 2, 0x1F <<
        // 2 is 0x7C: the vector is 0x50 and IF keeps 0x78. For bit 4 the cast leaves 0xF0, which
        // gives 0x60.
        m.bus.memory[cpu::IF_ADDRESS] = static_cast<uint8_t>(0x1F << bit);
        m.bus.memory[cpu::IE_ADDRESS] = 0xFF;
        m.cpu.interrupt_master_enable = true, m.cpu.SP = 0xD000;
        EXPECT_TRUE(m.cpu.poll_interrupts());
        EXPECT_EQ(m.cpu.PC, 0x40 + 8 * bit);
        EXPECT_EQ(m.bus.memory[cpu::IF_ADDRESS], static_cast<uint8_t>(0x1F << bit) & ~(1 << bit));
    }
}

TEST(Interrupts, UpperBitsNeverInterrupt) {
    Machine m;
    // Five sources use bits 0 to 4; bits 5 to 7 set in both registers must not stop the NOP from
    // running or clear the master enable.
    m.bus.memory[cpu::IF_ADDRESS] = 0xE0, m.bus.memory[cpu::IE_ADDRESS] = 0xE0;
    m.cpu.interrupt_master_enable = true, m.cpu.PC = 0x0100;
    EXPECT_EQ(m.cpu.step(), 4);
    EXPECT_EQ(m.cpu.PC, 0x0101);
    EXPECT_TRUE(m.cpu.interrupt_master_enable);
}

TEST(Interrupts, EntryWrapsTheStack) {
    Machine m;
    m.bus.memory[cpu::IF_ADDRESS] = 0x01, m.bus.memory[cpu::IE_ADDRESS] = 0x01;
    m.cpu.interrupt_master_enable = true, m.cpu.PC = 0xABCD, m.cpu.SP = 0x0001;
    EXPECT_TRUE(m.cpu.poll_interrupts());
    // SP goes from 0x0001 to 0x0000 for the high byte, then wraps to 0xFFFF for the low one.
    EXPECT_EQ(m.bus.memory[0x0000], 0xAB);
    EXPECT_EQ(m.bus.memory[0xFFFF], 0xCD); // IE itself takes the low byte
    EXPECT_EQ(m.cpu.SP, 0xFFFF);
}

TEST(Interrupts, EiTakesEffectAtOnce) {
    Machine m;
    m.bus.load(0x0100, {0xFB, 0x00}); // EI; NOP
    m.bus.memory[cpu::IF_ADDRESS] = 0x04, m.bus.memory[cpu::IE_ADDRESS] = 0x04;
    m.cpu.PC = 0x0100, m.cpu.SP = 0xD000;
    m.cpu.step();
    m.cpu.step(); // the pending TIMER is taken before the NOP
    // Vector 0x50 plus the one-byte NOP that the zeroed memory holds there.
    EXPECT_EQ(m.cpu.PC, 0x51);
    // Low byte of 0x0101, the address of the NOP that has not run yet.
    EXPECT_EQ(m.bus.memory[0xCFFE], 0x01);
}

// ---- HALT ---------------------------------------------------------------------

TEST(Halt, WaitsAndWakesAfterTheHalt) {
    Machine m;
    auto &c = m.cpu;
    m.bus.memory[0x1234] = 0x76; // HALT
    m.bus.memory[0x50] = 0x3C;   // INC A
    c.PC = 0x1234, c.SP = 0xD000, c.interrupt_master_enable = true;
    EXPECT_EQ(c.step(), 4);
    EXPECT_TRUE(c.halted);

    m.bus.record();
    EXPECT_EQ(c.step(), -1); // nothing pending: only IF and IE are read
    EXPECT_EQ(m.bus.log, (std::vector<Access>{R(0xFF0F, 0x00), R(0xFFFF, 0x00)}));
    // PC rests on the HALT itself while waiting; waking moves it one byte on, which is why 0x1235
    // is pushed below.
    EXPECT_EQ(c.PC, 0x1234);

    c.request_interrupt(cpu::TIMER);
    EXPECT_EQ(m.bus.memory[cpu::IF_ADDRESS], 0x04);
    // The request alone does not wake the CPU; IE has to allow the same bit.
    m.bus.memory[cpu::IE_ADDRESS] = 0x04;
    EXPECT_EQ(c.step(), 4); // the handler's INC A
    EXPECT_FALSE(c.halted);
    EXPECT_EQ(c.A, 1);
    EXPECT_EQ(m.bus.memory[0xCFFF], 0x12);
    EXPECT_EQ(m.bus.memory[0xCFFE], 0x35); // returns after the HALT
}

TEST(Halt, StaysHaltedWithImeOff) {
    Machine m; // only a state load can halt with IME off
    m.cpu.halted = true, m.cpu.PC = 0x0100;
    m.bus.memory[cpu::IF_ADDRESS] = 0x1F, m.bus.memory[cpu::IE_ADDRESS] = 0x1F;
    m.bus.record();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(m.cpu.step(), -1);
    // Without the master enable a halted CPU does not even look at IF, so the requests set above
    // cannot wake it.
    EXPECT_TRUE(m.bus.log.empty());
    EXPECT_EQ(m.cpu.PC, 0x0100);
}

// ---- stepping -----------------------------------------------------------------

TEST(Step, ProfilingCountsCodes) {
    TestBus bus;
    CPU<TestBus> c(bus, true);
    bus.load(0, {0x00, 0xCB, 0x37, 0x00});
    for (int i = 0; i < 3; ++i) c.step();
    EXPECT_EQ(c.hitrate[0x00], 2);
    // Prefixed codes are counted at 0x100 plus their second byte, so the prefix 0xCB gets no count
    // of its own.
    EXPECT_EQ(c.hitrate[0x137], 1);
    EXPECT_EQ(c.hitrate[0xCB], 0);
}

TEST(Step, UndefinedCodeReturnsZeroAndStays) {
    Machine m;
    m.bus.memory[0x0100] = 0xD3;
    m.cpu.PC = 0x0100;
    EXPECT_EQ(m.cpu.step(), 0);
    // The second step shows that the CPU stays locked on the code. A caller that adds up cycles
    // gets no progress from these zeros.
    EXPECT_EQ(m.cpu.step(), 0);
    EXPECT_EQ(m.cpu.PC, 0x0100);
}

// ---- register helpers --------------------------------------------------------

TEST(Registers, SetBcAndDe) {
    HostRecorder host;
    Machine m;
    m.cpu.set_bc(0xABCD);
    EXPECT_EQ(m.cpu.B, 0xAB);
    EXPECT_EQ(m.cpu.C, 0xCD);
    // Values outside 16 bits are reported and the register pair keeps its old content. The message
    // is the value in hexadecimal, padded to four digits after any sign: -1 becomes -0001.
    m.cpu.set_bc(0x10000);
    m.cpu.set_de(-1);
    EXPECT_EQ(m.cpu.B, 0xAB);
    EXPECT_EQ(m.cpu.C, 0xCD);
    EXPECT_EQ(m.cpu.D, 0);
    ASSERT_EQ(host.reports.size(), 2u);
    EXPECT_EQ(host.reports[0].context, cpu::CONTEXT_SET_BC);
    EXPECT_EQ(host.reports[0].message, "10000");
    EXPECT_EQ(host.reports[1].context, cpu::CONTEXT_SET_DE);
    EXPECT_EQ(host.reports[1].message, "-0001");
}

TEST(Registers, FlagOperations) {
    Machine m;
    auto &c = m.cpu;
    // F can hold more than eight bits, so the masking is the helper's job: clearing bit 7 of 0x1FF
    // must give 0x7F, not 0x17F.
    c.F = 0x1FF; // bits above 7 are dropped by set_flag
    c.set_flag(cpu::FLAGZ, false);
    EXPECT_EQ(c.F, 0x7F);
    c.set_flag(cpu::FLAGZ);
    EXPECT_EQ(c.F, 0xFF);
    c.clear_flag(cpu::FLAGC);
    EXPECT_EQ(c.F, 0xEF);
    EXPECT_EQ(c.test_flag(cpu::FLAGC), 0);
    EXPECT_EQ(std::vector<int>({c.flag_z(), c.flag_n(), c.flag_h(), c.flag_c(), c.flag_nz(), c.flag_nc()}),
              std::vector<int>({1, 1, 1, 0, 0, 1}));
}

TEST(Registers, MemoryBits) {
    Machine m;
    m.bus.memory[0xFF41] = 0x08;
    // The result is the masked bit, 1 << 3 = 8, and not a plain 1; callers may test it for zero
    // but not compare it with 1.
    EXPECT_EQ(m.cpu.test_memory_bit(0xFF41, 3), 8);
    EXPECT_EQ(m.cpu.test_memory_bit(0xFF41, 2), 0);
    m.cpu.clear_memory_bit(0xFF41, 3);
    EXPECT_EQ(m.bus.memory[0xFF41], 0);
}

// ---- state block --------------------------------------------------------------

TEST(State, RoundTripAndDebugLine) {
    HostRecorder host;
    Machine a;
    auto &c = a.cpu;
    c.A = 0x0A, c.F = 0x80, c.B = 0x00, c.C = 0x13, c.D = 0x00, c.E = 0x0E;
    c.HL = 0x014F, c.SP = 0xFFFE, c.PC = 0x0100;
    c.interrupt_master_enable = true, c.halted = false, c.stopped = false;
    MemoryIO io;
    EXPECT_TRUE(c.save_state(io));
    // Fifteen bytes: A, F, B, C, D and E, then HL, SP and PC with the low byte first, then one
    // byte each for the master enable, halted and stopped. Saved states depend on this order.
    EXPECT_EQ(io.data(), (std::vector<uint8_t>{0x0A, 0x80, 0x00, 0x13, 0x00, 0x0E, 0x4F, 0x01, 0xFE, 0xFF, 0x00,
                                               0x01, 0x01, 0x00, 0x00}));

    Machine b;
    // Set beforehand so that the 0 in the block has something to overwrite.
    b.cpu.halted = true;
    EXPECT_TRUE(b.cpu.load_state(io, 0)); // any version reads the same block
    const auto &d = b.cpu;
    EXPECT_EQ(std::vector<int>({d.A, d.F, d.B, d.C, d.D, d.E, d.HL, d.SP, d.PC, d.interrupt_master_enable,
                                d.halted, d.stopped}),
              std::vector<int>({0x0A, 0x80, 0x00, 0x13, 0x00, 0x0E, 0x14F, 0xFFFE, 0x100, 1, 0, 0}));
    // Saving logs nothing, so the single line comes from the load.
    ASSERT_EQ(host.logs.size(), 1u);
    EXPECT_EQ(host.logs[0].logger, "zemno.core.cpu");
    EXPECT_EQ(host.logs[0].level, zemno::host::DEBUG);
    EXPECT_EQ(host.logs[0].message, "State loaded: A:0a, F:80, B:00, C:13, D:00, E:0e, HL:14f, SP:fffe, PC:100, "
                                    "IME:True, halted:False, stopped:False");
    EXPECT_TRUE(host.reports.empty());
}

TEST(State, HaltedAndStoppedSurvive) {
    Machine a;
    a.cpu.halted = true, a.cpu.stopped = true, a.cpu.HL = 0xFFFF;
    MemoryIO io;
    a.cpu.save_state(io);
    Machine b;
    b.cpu.load_state(io, 9);
    EXPECT_TRUE(b.cpu.halted);
    EXPECT_TRUE(b.cpu.stopped);
    EXPECT_FALSE(b.cpu.interrupt_master_enable);
    EXPECT_EQ(b.cpu.HL, 0xFFFF);
}

TEST(State, IncompleteWriteIsReportedAndReturned) {
    // A stream can fail by throwing or by setting its error flag. Both must end in a false result
    // and exactly one report; an exception is reported with its own text, a flag with the fixed
    // message.
    for (bool throws : {false, true}) {
        HostRecorder host;
        Machine m;
        FailingStream out(
            7, throws ? FailingStream::RAISE
                      : FailingStream::FLAG); // fails inside the first 16-bit value; the rest is not written
        EXPECT_FALSE(m.cpu.save_state(out));
        EXPECT_EQ(out.data().size(), 7u);
        ASSERT_EQ(host.reports.size(), 1u);
        EXPECT_EQ(host.reports[0].context, cpu::CONTEXT_SAVE_STATE);
        EXPECT_EQ(host.reports[0].message,
                  throws ? FailingStream::MSG_WRITE : zemno::utils::MSG_STATE_WRITE_FAILED);
    }
}

TEST(State, TruncatedBlockIsNotLoaded) {
    HostRecorder host;
    Machine m;
    m.cpu.A = 0x42, m.cpu.PC = 0x1234;
    // Seven bytes would fill the six single registers and half of HL. A and PC staying as they
    // were shows that a short block is refused before these registers are assigned.
    MemoryIO in({1, 2, 3, 4, 5, 6, 7});
    EXPECT_FALSE(m.cpu.load_state(in, 9));
    EXPECT_EQ(m.cpu.A, 0x42);
    EXPECT_EQ(m.cpu.PC, 0x1234);
    ASSERT_EQ(host.reports.size(), 1u);
    EXPECT_EQ(host.reports[0].context, cpu::CONTEXT_LOAD_STATE);
    EXPECT_EQ(host.reports[0].message, zemno::utils::MSG_STATE_TRUNCATED);
    // The debug line belongs to a completed load.
    EXPECT_TRUE(host.logs.empty());
}

// ---- a whole program ----------------------------------------------------------

// Sums a table through a subroutine, keeps a BCD counter and stores the results.
TEST(Program, LoadsArithmeticCallsAndReturns) {
    Machine m;
    // clang-format off
    m.bus.load(0x0100, {
        0x31, 0xFE, 0xDF,       // LD SP,0xDFFE
        0x21, 0x00, 0xC1,       // LD HL,0xC100 (table)
        0x0E, 0x05,             // LD C,5
        0xAF,                   // XOR A
        0x57,                   // LD D,A        (BCD count)
        // loop 0x010A:
        0xCD, 0x30, 0x01,       // CALL add_next
        0x7A,                   // LD A,D
        0xC6, 0x03,             // ADD A,3
        0x27,                   // DAA
        0x57,                   // LD D,A
        0x0D,                   // DEC C
        0x20, 0xF5,             // JR NZ,loop
        0x7B,                   // LD A,E
        0xEA, 0x00, 0xC0,       // LD (0xC000),A
        0x7A,                   // LD A,D
        0xEA, 0x01, 0xC0,       // LD (0xC001),A
        0xC5,                   // PUSH BC
        0xF1,                   // POP AF
        0x76,                   // HALT (IME off: a NOP)
        0x18, 0xFE,             // JR -2 (done)
    });
    m.bus.load(0x0130, {        // add_next: E += (HL+)
        0x7B,                   // LD A,E
        0x86,                   // ADD A,(HL)
        0x23,                   // INC HL
        0x5F,                   // LD E,A
        0xC9,                   // RET
    });
    m.bus.load(0xC100, {0x10, 0x20, 0x30, 0x40, 0x55});
    // clang-format on
    m.cpu.PC = 0x0100;
    long cycles = 0;
    // The program needs 72 steps to reach the closing JR at 0x0120; the limit of 200 stops a
    // broken CPU from looping here for good.
    for (int i = 0; i < 200 && m.cpu.PC != 0x0120; ++i) cycles += m.cpu.step();
    ASSERT_EQ(m.cpu.PC, 0x0120);
    EXPECT_EQ(m.bus.memory[0xC000], 0xF5); // 0x10+0x20+0x30+0x40+0x55
    // DAA corrects each sum: 3, 6, 9, then 0x0C becomes 0x12, and one more 3 gives 0x15.
    EXPECT_EQ(m.bus.memory[0xC001], 0x15); // 5 * 3 in BCD
    // One INC HL in each of the five calls, starting from 0xC100.
    EXPECT_EQ(m.cpu.HL, 0xC105);
    // Back at its starting value, so every CALL met its RET and the PUSH its POP.
    EXPECT_EQ(m.cpu.SP, 0xDFFE);
    EXPECT_EQ(m.cpu.A, 0x00); // B, from POP AF
    EXPECT_EQ(m.cpu.F, 0x00); // C = 0 with its low bits dropped
    EXPECT_EQ(m.cpu.C, 0);
    // Set-up 12+12+8+4+4; five loops of CALL 24, subroutine 4+8+8+4+16 and 4+8+4+4+4+12,
    // the last JR not taken (8); then 4+16+4+16+16+12+4.
    EXPECT_EQ(cycles, 40 + 5 * 100 - 4 + 72);
}
