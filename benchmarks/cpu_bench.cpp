// Instruction throughput of the CPU on the flat test bus: a tight loop of
// loads, ALU, 16-bit, stack, CB and branch instructions.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "core/cpu.hpp"
#include "core/test_bus.hpp"

using zemno::core::CPU;

namespace {

// Instructions per run; the first argument overrides it (a small count suits callgrind).
long instructions = 200'000'000;

void load_program(FlatBus &bus) {
    // clang-format off
    bus.load(0x0100, {
        0x31, 0xFE, 0xFF,       // LD SP,0xFFFE
        0x21, 0x00, 0xC0,       // LD HL,0xC000
        0x01, 0x00, 0x00,       // LD BC,0
        // loop (0x0109):
        0x3E, 0x12,             // LD A,0x12
        0x80,                   // ADD A,B
        0x77,                   // LD (HL),A
        0x23,                   // INC HL
        0xAE,                   // XOR (HL)
        0xCB, 0x37,             // SWAP A
        0xC5,                   // PUSH BC
        0xCD, 0x30, 0x01,       // CALL 0x0130
        0xC1,                   // POP BC
        0x03,                   // INC BC
        0x7C,                   // LD A,H
        0xE6, 0xC3,             // AND 0xC3
        0x67,                   // LD H,A
        0xCB, 0x41,             // BIT 0,C
        0x28, 0x01,             // JR Z,+1
        0x00,                   // NOP
        0x0D,                   // DEC C
        0x0C,                   // INC C
        0xC3, 0x09, 0x01,       // JP 0x0109
    });
    bus.load(0x0130, {
        0x57,                   // LD D,A
        0x1F,                   // RRA
        0x8A,                   // ADC A,D
        0x27,                   // DAA
        0xC9,                   // RET
    });
    // clang-format on
}

// With IME on every step also reads IF and IE (IE is 0, so nothing is taken).
[[gnu::noinline]] int run(bool ime) {
    FlatBus bus;
    load_program(bus);
    CPU<FlatBus> cpu(bus);
    cpu.PC = 0x0100;
    cpu.interrupt_master_enable = ime;

    long cycles = 0;
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < instructions; ++i) cycles += cpu.step();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::printf("cpu (IME %s): %ld instructions, %ld cycles in %.3f s: %.1f M instr/s (%.1f emulated MHz)\n",
                ime ? "on" : "off", instructions, cycles, seconds, instructions / seconds / 1e6,
                cycles / seconds / 1e6);
    return cpu.A;
}

} // namespace

int main(int argc, char **argv) {
    if (argc > 1) instructions = std::atol(argv[1]);
    const int a = run(false) + run(true);
    return a == 0x1234; // keep the results observable
}
