/*
 * Executes one Game Boy CPU instruction per call and returns its clock cycles. execute_opcode()
 * takes a code from 0 to 0x1FF, where the upper half stands for the byte after a CB prefix, and
 * switches to a function generated from the X-macro lists. That function passes the code as a
 * template argument to detail::base or detail::prefixed, whose compile-time branches derive
 * registers, conditions and flag rules from the code's bits. Operands are fetched relative to PC
 * and the operations move PC themselves, so PC must still be on the instruction's first byte at
 * the call. Static assertions hold lists, length table and switches together.
 */
#pragma once
// The instruction set: length, cycle and mnemonic tables, the 501 named
// instruction operations (generated from code families) and the dense
// 512-way dispatch that calls them.
#include <array>
#include <cstdint>
#include <string_view>

#include "core/cpu.hpp"
#include "errors.hpp"
#include "host.hpp"

namespace zemno::core {

namespace opcodes {

// The flag bit numbers the module publishes are the CPU's own.
using cpu::FLAGC;
using cpu::FLAGH;
using cpu::FLAGN;
using cpu::FLAGZ;

inline constexpr const char *CONTEXT_EXECUTE_OPCODE = "zemno.core.opcodes.execute_opcode";
inline constexpr const char *MSG_PREFIX_CB = "CB cannot be called!";

// Bytes the dispatcher treats as the instruction; CB codes count 1 (they step PC by 2 themselves).
inline constexpr std::array<uint8_t, 512> OPCODE_LENGTHS = [] {
    // The row is the high hex digit and the column the low one. A 0 marks a code without an
    // instruction, such as 0xD3. These lengths also decide how many operand bytes operand()
    // fetches and how far base() moves PC.
    constexpr uint8_t base[256] = {
        1, 3, 1, 1, 1, 1, 2, 1, 3, 1, 1, 1, 1, 1, 2, 1,
        2, 3, 1, 1, 1, 1, 2, 1, 2, 1, 1, 1, 1, 1, 2, 1,
        2, 3, 1, 1, 1, 1, 2, 1, 2, 1, 1, 1, 1, 1, 2, 1,
        2, 3, 1, 1, 1, 1, 2, 1, 2, 1, 1, 1, 1, 1, 2, 1,
        1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
        1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
        1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
        1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
        1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
        1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
        1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
        1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
        1, 1, 3, 3, 3, 1, 2, 1, 1, 1, 3, 1, 3, 3, 2, 1,
        1, 1, 3, 0, 3, 1, 2, 1, 1, 1, 3, 0, 3, 0, 2, 1,
        2, 1, 1, 0, 0, 1, 2, 1, 2, 1, 3, 0, 0, 0, 2, 1,
        2, 1, 1, 1, 0, 1, 2, 1, 2, 1, 3, 1, 0, 0, 2, 1,
    };
    std::array<uint8_t, 512> t{};
    for (int i = 0; i < 512; ++i) t[i] = i < 256 ? base[i] : 1;
    return t;
}();

// Clock cycles of every code, the taken count for conditional branches; 0 where
// no cycles are ever returned (undefined codes and the bare prefix).
inline constexpr std::array<uint8_t, 512> OPCODE_CYCLES = [] {
    constexpr uint8_t base[256] = {
        4, 12,  8,  8,  4,  4,  8,  4, 20,  8,  8,  8,  4,  4,  8,  4, // 00
        4, 12,  8,  8,  4,  4,  8,  4, 12,  8,  8,  8,  4,  4,  8,  4, // 10
        12, 12,  8,  8,  4,  4,  8,  4, 12,  8,  8,  8,  4,  4,  8,  4, // 20
        12, 12,  8,  8, 12, 12, 12,  4, 12,  8,  8,  8,  4,  4,  8,  4, // 30
        4,  4,  4,  4,  4,  4,  8,  4,  4,  4,  4,  4,  4,  4,  8,  4, // 40
        4,  4,  4,  4,  4,  4,  8,  4,  4,  4,  4,  4,  4,  4,  8,  4, // 50
        4,  4,  4,  4,  4,  4,  8,  4,  4,  4,  4,  4,  4,  4,  8,  4, // 60
        8,  8,  8,  8,  8,  8,  4,  8,  4,  4,  4,  4,  4,  4,  8,  4, // 70
        4,  4,  4,  4,  4,  4,  8,  4,  4,  4,  4,  4,  4,  4,  8,  4, // 80
        4,  4,  4,  4,  4,  4,  8,  4,  4,  4,  4,  4,  4,  4,  8,  4, // 90
        4,  4,  4,  4,  4,  4,  8,  4,  4,  4,  4,  4,  4,  4,  8,  4, // A0
        4,  4,  4,  4,  4,  4,  8,  4,  4,  4,  4,  4,  4,  4,  8,  4, // B0
        20, 12, 16, 16, 24, 16,  8, 16, 20, 16, 16,  0, 24, 24,  8, 16, // C0
        20, 12, 16,  0, 24, 16,  8, 16, 20, 16, 16,  0, 24,  0,  8, 16, // D0
        12, 12,  8,  0,  0, 16,  8, 16, 16,  4, 16,  0,  0,  0,  8, 16, // E0
        12, 12,  8,  4,  0, 16,  8, 16, 12,  8, 16,  4,  0,  0,  8, 16, // F0
    };
    std::array<uint8_t, 512> t{};
    for (int i = 0; i < 512; ++i) t[i] = i < 256 ? base[i] : ((i & 7) == 6 ? 16 : 8);
    return t;
}();

// Cycles of a conditional branch whose condition is false; other codes as OPCODE_CYCLES.
inline constexpr std::array<uint8_t, 512> OPCODE_CYCLES_NOT_TAKEN = [] {
    std::array<uint8_t, 512> t = OPCODE_CYCLES;
    // The four conditions NZ, Z, NC and C lie 8 codes apart, so JR cc is 0x20, 0x28, 0x30 and
    // 0x38. A JR NZ that is not taken costs 8 cycles instead of 12.
    for (int cc = 0; cc < 4; ++cc) {
        t[0x20 + 8 * cc] = 8;  // JR cc
        t[0xC2 + 8 * cc] = 12; // JP cc
        t[0xC4 + 8 * cc] = 12; // CALL cc
        t[0xC0 + 8 * cc] = 8;  // RET cc
    }
    return t;
}();

} // namespace opcodes

namespace opcodes::detail {

// A small string that can be built at compile time. The longest mnemonics, such as "CALL NZ,a16",
// have 11 characters. add() does not check the room left, but a text past 12 characters would stop
// the build, because COMMAND_TEXT is a constant expression.
struct Text {
    char chars[12]{};
    uint8_t size = 0;
    constexpr void add(std::string_view s) {
        for (char ch : s) chars[size++] = ch;
    }
};

// The order is that of the 3-bit register field in the codes, the same one get() and put() use.
inline constexpr std::string_view REGISTER_NAMES[8] = {"B", "C", "D", "E", "H", "L", "(HL)", "A"};

// Owns the characters that the views in CPU_COMMANDS point at, so it has to remain an object with
// static storage and not become a temporary.
inline constexpr std::array<Text, 512> COMMAND_TEXT = [] {
    // Rows 0x00-0x3F and 0xC0-0xFF; the regular middle and the CB page follow their rules.
    constexpr std::string_view rows[128] = {
        "NOP", "LD BC,d16", "LD (BC),A", "INC BC", "INC B", "DEC B", "LD B,d8", "RLCA",
        "LD (a16),SP", "ADD HL,BC", "LD A,(BC)", "DEC BC", "INC C", "DEC C", "LD C,d8", "RRCA",
        "STOP 0", "LD DE,d16", "LD (DE),A", "INC DE", "INC D", "DEC D", "LD D,d8", "RLA",
        "JR r8", "ADD HL,DE", "LD A,(DE)", "DEC DE", "INC E", "DEC E", "LD E,d8", "RRA",
        "JR NZ,r8", "LD HL,d16", "LD (HL+),A", "INC HL", "INC H", "DEC H", "LD H,d8", "DAA",
        "JR Z,r8", "ADD HL,HL", "LD A,(HL+)", "DEC HL", "INC L", "DEC L", "LD L,d8", "CPL",
        "JR NC,r8", "LD SP,d16", "LD (HL-),A", "INC SP", "INC (HL)", "DEC (HL)", "LD (HL),d8", "SCF",
        "JR C,r8", "ADD HL,SP", "LD A,(HL-)", "DEC SP", "INC A", "DEC A", "LD A,d8", "CCF",
        // 0xC0-0xFF
        "RET NZ", "POP BC", "JP NZ,a16", "JP a16", "CALL NZ,a16", "PUSH BC", "ADD A,d8", "RST 00H",
        "RET Z", "RET", "JP Z,a16", "PREFIX CB", "CALL Z,a16", "CALL a16", "ADC A,d8", "RST 08H",
        "RET NC", "POP DE", "JP NC,a16", "", "CALL NC,a16", "PUSH DE", "SUB d8", "RST 10H",
        "RET C", "RETI", "JP C,a16", "", "CALL C,a16", "", "SBC A,d8", "RST 18H",
        "LDH (a8),A", "POP HL", "LD (C),A", "", "", "PUSH HL", "AND d8", "RST 20H",
        "ADD SP,r8", "JP (HL)", "LD (a16),A", "", "", "", "XOR d8", "RST 28H",
        "LDH A,(a8)", "POP AF", "LD A,(C)", "DI", "", "PUSH AF", "OR d8", "RST 30H",
        "LD HL,SP+r8", "LD SP,HL", "LD A,(a16)", "EI", "", "", "CP d8", "RST 38H",
    };
    constexpr std::string_view alu[8] = {"ADD A,", "ADC A,", "SUB ", "SBC A,", "AND ", "XOR ", "OR ", "CP "};
    constexpr std::string_view shifts[8] = {"RLC ", "RRC ", "RL ", "RR ", "SLA ", "SRA ", "SWAP ", "SRL "};
    constexpr std::string_view bits[3] = {"BIT ", "RES ", "SET "};
    constexpr std::string_view digits[8] = {"0", "1", "2", "3", "4", "5", "6", "7"};
    std::array<Text, 512> t{};
    for (int code = 0; code < 512; ++code) {
        Text &m = t[code];
        // r is the low 3-bit field and y the one above it. Code 0x88 gives y = 1 and r = 0, hence
        // "ADC A,B"; code 0x17E gives x = 0x7E, y = 7 and r = 6, hence "BIT 7,(HL)".
        const int x = code & 0xFF, r = x & 7, y = (x >> 3) & 7;
        if (code < 0x40) {
            m.add(rows[code]);
        } else if (code >= 0xC0 && code < 0x100) {
            // The second half of rows starts at index 64, so 0xC0 - 0x80 lands on "RET NZ".
            m.add(rows[code - 0x80]);
        } else if (code == 0x76) {
            // Must be tested before the load block, whose rule would name this code "LD
            // (HL),(HL)".
            m.add("HALT");
        } else if (code < 0x80) {
            m.add("LD "), m.add(REGISTER_NAMES[y]), m.add(","), m.add(REGISTER_NAMES[r]);
        } else if (code < 0xC0) {
            m.add(alu[y]), m.add(REGISTER_NAMES[r]);
        } else if (x < 0x40) {
            m.add(shifts[y]), m.add(REGISTER_NAMES[r]);
        } else {
            // Here x is 0x40 or more, so its top two bits are 1, 2 or 3 and pick BIT, RES or SET.
            m.add(bits[(x >> 6) - 1]), m.add(digits[y]), m.add(","), m.add(REGISTER_NAMES[r]);
        }
    }
    return t;
}();

} // namespace opcodes::detail

namespace opcodes {

// Mnemonic of every code; the empty string for an undefined one.
inline constexpr std::array<std::string_view, 512> CPU_COMMANDS = [] {
    std::array<std::string_view, 512> t{};
    for (int i = 0; i < 512; ++i) {
        const auto &text = detail::COMMAND_TEXT[i];
        t[i] = std::string_view(text.chars, text.size);
    }
    return t;
}();

// Every defined code as X(first word of its mnemonic, code in upper-case hex);
// the name of its operation is the two joined by an underscore.
// Codes without an operand (PREFIX_CB, which only raises, is listed apart):
#define ZEMNO_OPCODES_BASE_NO_OPERAND(X)                                                                          \
    X(NOP, 00) X(LD, 02) X(INC, 03) X(INC, 04) X(DEC, 05) X(RLCA, 07) X(ADD, 09) X(LD, 0A) \
    X(DEC, 0B) X(INC, 0C) X(DEC, 0D) X(RRCA, 0F) X(LD, 12) X(INC, 13) X(INC, 14) X(DEC, 15) \
    X(RLA, 17) X(ADD, 19) X(LD, 1A) X(DEC, 1B) X(INC, 1C) X(DEC, 1D) X(RRA, 1F) X(LD, 22) \
    X(INC, 23) X(INC, 24) X(DEC, 25) X(DAA, 27) X(ADD, 29) X(LD, 2A) X(DEC, 2B) X(INC, 2C) \
    X(DEC, 2D) X(CPL, 2F) X(LD, 32) X(INC, 33) X(INC, 34) X(DEC, 35) X(SCF, 37) X(ADD, 39) \
    X(LD, 3A) X(DEC, 3B) X(INC, 3C) X(DEC, 3D) X(CCF, 3F) X(LD, 40) X(LD, 41) X(LD, 42) \
    X(LD, 43) X(LD, 44) X(LD, 45) X(LD, 46) X(LD, 47) X(LD, 48) X(LD, 49) X(LD, 4A) \
    X(LD, 4B) X(LD, 4C) X(LD, 4D) X(LD, 4E) X(LD, 4F) X(LD, 50) X(LD, 51) X(LD, 52) \
    X(LD, 53) X(LD, 54) X(LD, 55) X(LD, 56) X(LD, 57) X(LD, 58) X(LD, 59) X(LD, 5A) \
    X(LD, 5B) X(LD, 5C) X(LD, 5D) X(LD, 5E) X(LD, 5F) X(LD, 60) X(LD, 61) X(LD, 62) \
    X(LD, 63) X(LD, 64) X(LD, 65) X(LD, 66) X(LD, 67) X(LD, 68) X(LD, 69) X(LD, 6A) \
    X(LD, 6B) X(LD, 6C) X(LD, 6D) X(LD, 6E) X(LD, 6F) X(LD, 70) X(LD, 71) X(LD, 72) \
    X(LD, 73) X(LD, 74) X(LD, 75) X(HALT, 76) X(LD, 77) X(LD, 78) X(LD, 79) X(LD, 7A) \
    X(LD, 7B) X(LD, 7C) X(LD, 7D) X(LD, 7E) X(LD, 7F) X(ADD, 80) X(ADD, 81) X(ADD, 82) \
    X(ADD, 83) X(ADD, 84) X(ADD, 85) X(ADD, 86) X(ADD, 87) X(ADC, 88) X(ADC, 89) X(ADC, 8A) \
    X(ADC, 8B) X(ADC, 8C) X(ADC, 8D) X(ADC, 8E) X(ADC, 8F) X(SUB, 90) X(SUB, 91) X(SUB, 92) \
    X(SUB, 93) X(SUB, 94) X(SUB, 95) X(SUB, 96) X(SUB, 97) X(SBC, 98) X(SBC, 99) X(SBC, 9A) \
    X(SBC, 9B) X(SBC, 9C) X(SBC, 9D) X(SBC, 9E) X(SBC, 9F) X(AND, A0) X(AND, A1) X(AND, A2) \
    X(AND, A3) X(AND, A4) X(AND, A5) X(AND, A6) X(AND, A7) X(XOR, A8) X(XOR, A9) X(XOR, AA) \
    X(XOR, AB) X(XOR, AC) X(XOR, AD) X(XOR, AE) X(XOR, AF) X(OR, B0) X(OR, B1) X(OR, B2) \
    X(OR, B3) X(OR, B4) X(OR, B5) X(OR, B6) X(OR, B7) X(CP, B8) X(CP, B9) X(CP, BA) \
    X(CP, BB) X(CP, BC) X(CP, BD) X(CP, BE) X(CP, BF) X(RET, C0) X(POP, C1) X(PUSH, C5) \
    X(RST, C7) X(RET, C8) X(RET, C9) X(RST, CF) X(RET, D0) X(POP, D1) X(PUSH, D5) X(RST, D7) \
    X(RET, D8) X(RETI, D9) X(RST, DF) X(POP, E1) X(LD, E2) X(PUSH, E5) X(RST, E7) X(JP, E9) \
    X(RST, EF) X(POP, F1) X(LD, F2) X(DI, F3) X(PUSH, F5) X(RST, F7) X(LD, F9) X(EI, FB) \
    X(RST, FF)
// The CB page, all of it defined:
#define ZEMNO_OPCODES_PREFIXED(X)                                                                            \
    X(RLC, 100) X(RLC, 101) X(RLC, 102) X(RLC, 103) X(RLC, 104) X(RLC, 105) X(RLC, 106) \
    X(RLC, 107) X(RRC, 108) X(RRC, 109) X(RRC, 10A) X(RRC, 10B) X(RRC, 10C) X(RRC, 10D) X(RRC, 10E) \
    X(RRC, 10F) X(RL, 110) X(RL, 111) X(RL, 112) X(RL, 113) X(RL, 114) X(RL, 115) X(RL, 116) \
    X(RL, 117) X(RR, 118) X(RR, 119) X(RR, 11A) X(RR, 11B) X(RR, 11C) X(RR, 11D) X(RR, 11E) \
    X(RR, 11F) X(SLA, 120) X(SLA, 121) X(SLA, 122) X(SLA, 123) X(SLA, 124) X(SLA, 125) X(SLA, 126) \
    X(SLA, 127) X(SRA, 128) X(SRA, 129) X(SRA, 12A) X(SRA, 12B) X(SRA, 12C) X(SRA, 12D) X(SRA, 12E) \
    X(SRA, 12F) X(SWAP, 130) X(SWAP, 131) X(SWAP, 132) X(SWAP, 133) X(SWAP, 134) X(SWAP, 135) X(SWAP, 136) \
    X(SWAP, 137) X(SRL, 138) X(SRL, 139) X(SRL, 13A) X(SRL, 13B) X(SRL, 13C) X(SRL, 13D) X(SRL, 13E) \
    X(SRL, 13F) X(BIT, 140) X(BIT, 141) X(BIT, 142) X(BIT, 143) X(BIT, 144) X(BIT, 145) X(BIT, 146) \
    X(BIT, 147) X(BIT, 148) X(BIT, 149) X(BIT, 14A) X(BIT, 14B) X(BIT, 14C) X(BIT, 14D) X(BIT, 14E) \
    X(BIT, 14F) X(BIT, 150) X(BIT, 151) X(BIT, 152) X(BIT, 153) X(BIT, 154) X(BIT, 155) X(BIT, 156) \
    X(BIT, 157) X(BIT, 158) X(BIT, 159) X(BIT, 15A) X(BIT, 15B) X(BIT, 15C) X(BIT, 15D) X(BIT, 15E) \
    X(BIT, 15F) X(BIT, 160) X(BIT, 161) X(BIT, 162) X(BIT, 163) X(BIT, 164) X(BIT, 165) X(BIT, 166) \
    X(BIT, 167) X(BIT, 168) X(BIT, 169) X(BIT, 16A) X(BIT, 16B) X(BIT, 16C) X(BIT, 16D) X(BIT, 16E) \
    X(BIT, 16F) X(BIT, 170) X(BIT, 171) X(BIT, 172) X(BIT, 173) X(BIT, 174) X(BIT, 175) X(BIT, 176) \
    X(BIT, 177) X(BIT, 178) X(BIT, 179) X(BIT, 17A) X(BIT, 17B) X(BIT, 17C) X(BIT, 17D) X(BIT, 17E) \
    X(BIT, 17F) X(RES, 180) X(RES, 181) X(RES, 182) X(RES, 183) X(RES, 184) X(RES, 185) X(RES, 186) \
    X(RES, 187) X(RES, 188) X(RES, 189) X(RES, 18A) X(RES, 18B) X(RES, 18C) X(RES, 18D) X(RES, 18E) \
    X(RES, 18F) X(RES, 190) X(RES, 191) X(RES, 192) X(RES, 193) X(RES, 194) X(RES, 195) X(RES, 196) \
    X(RES, 197) X(RES, 198) X(RES, 199) X(RES, 19A) X(RES, 19B) X(RES, 19C) X(RES, 19D) X(RES, 19E) \
    X(RES, 19F) X(RES, 1A0) X(RES, 1A1) X(RES, 1A2) X(RES, 1A3) X(RES, 1A4) X(RES, 1A5) X(RES, 1A6) \
    X(RES, 1A7) X(RES, 1A8) X(RES, 1A9) X(RES, 1AA) X(RES, 1AB) X(RES, 1AC) X(RES, 1AD) X(RES, 1AE) \
    X(RES, 1AF) X(RES, 1B0) X(RES, 1B1) X(RES, 1B2) X(RES, 1B3) X(RES, 1B4) X(RES, 1B5) X(RES, 1B6) \
    X(RES, 1B7) X(RES, 1B8) X(RES, 1B9) X(RES, 1BA) X(RES, 1BB) X(RES, 1BC) X(RES, 1BD) X(RES, 1BE) \
    X(RES, 1BF) X(SET, 1C0) X(SET, 1C1) X(SET, 1C2) X(SET, 1C3) X(SET, 1C4) X(SET, 1C5) X(SET, 1C6) \
    X(SET, 1C7) X(SET, 1C8) X(SET, 1C9) X(SET, 1CA) X(SET, 1CB) X(SET, 1CC) X(SET, 1CD) X(SET, 1CE) \
    X(SET, 1CF) X(SET, 1D0) X(SET, 1D1) X(SET, 1D2) X(SET, 1D3) X(SET, 1D4) X(SET, 1D5) X(SET, 1D6) \
    X(SET, 1D7) X(SET, 1D8) X(SET, 1D9) X(SET, 1DA) X(SET, 1DB) X(SET, 1DC) X(SET, 1DD) X(SET, 1DE) \
    X(SET, 1DF) X(SET, 1E0) X(SET, 1E1) X(SET, 1E2) X(SET, 1E3) X(SET, 1E4) X(SET, 1E5) X(SET, 1E6) \
    X(SET, 1E7) X(SET, 1E8) X(SET, 1E9) X(SET, 1EA) X(SET, 1EB) X(SET, 1EC) X(SET, 1ED) X(SET, 1EE) \
    X(SET, 1EF) X(SET, 1F0) X(SET, 1F1) X(SET, 1F2) X(SET, 1F3) X(SET, 1F4) X(SET, 1F5) X(SET, 1F6) \
    X(SET, 1F7) X(SET, 1F8) X(SET, 1F9) X(SET, 1FA) X(SET, 1FB) X(SET, 1FC) X(SET, 1FD) X(SET, 1FE) \
    X(SET, 1FF)
// Names, length checks and function definitions expand over this union. The two switches take the
// halves separately, because codes 0x00 and 0x100 would share a case value once cut to one byte.
#define ZEMNO_OPCODES_NO_OPERAND(X) ZEMNO_OPCODES_BASE_NO_OPERAND(X) ZEMNO_OPCODES_PREFIXED(X)
// Codes of length 2 and 3, whose operation takes the operand:
#define ZEMNO_OPCODES_OPERAND(X)                                                                             \
    X(LD, 01) X(LD, 06) X(LD, 08) X(LD, 0E) X(STOP, 10) X(LD, 11) X(LD, 16) X(JR, 18) \
    X(LD, 1E) X(JR, 20) X(LD, 21) X(LD, 26) X(JR, 28) X(LD, 2E) X(JR, 30) X(LD, 31) \
    X(LD, 36) X(JR, 38) X(LD, 3E) X(JP, C2) X(JP, C3) X(CALL, C4) X(ADD, C6) X(JP, CA) \
    X(CALL, CC) X(CALL, CD) X(ADC, CE) X(JP, D2) X(CALL, D4) X(SUB, D6) X(JP, DA) X(CALL, DC) \
    X(SBC, DE) X(LDH, E0) X(AND, E6) X(ADD, E8) X(LD, EA) X(XOR, EE) X(LDH, F0) X(OR, F6) \
    X(LD, F8) X(LD, FA) X(CP, FE)

// Name of the operation of every code; empty for an undefined one.
inline constexpr std::array<std::string_view, 512> OPCODE_NAMES = [] {
    std::array<std::string_view, 512> t{};
// The string literals join into one: X(LD, 0A) sets t[0x0A] to "LD_0A".
#define ZEMNO_OPCODE_NAME(NAME, HEX) t[0x##HEX] = #NAME "_" #HEX;
    ZEMNO_OPCODES_NO_OPERAND(ZEMNO_OPCODE_NAME)
    ZEMNO_OPCODES_OPERAND(ZEMNO_OPCODE_NAME)
#undef ZEMNO_OPCODE_NAME
    t[0xCB] = "PREFIX_CB";
    return t;
}();

} // namespace opcodes

// Ties the lists to the length table. A code put in the wrong list, or a changed length, stops the
// build instead of leaving an operand unread or PC off by a byte.
#define ZEMNO_OPCODE_CHECK_NO_OPERAND(NAME, HEX) static_assert(opcodes::OPCODE_LENGTHS[0x##HEX] == 1);
#define ZEMNO_OPCODE_CHECK_OPERAND(NAME, HEX) static_assert(opcodes::OPCODE_LENGTHS[0x##HEX] >= 2);
ZEMNO_OPCODES_NO_OPERAND(ZEMNO_OPCODE_CHECK_NO_OPERAND)
ZEMNO_OPCODES_OPERAND(ZEMNO_OPCODE_CHECK_OPERAND)
#undef ZEMNO_OPCODE_CHECK_NO_OPERAND
#undef ZEMNO_OPCODE_CHECK_OPERAND

namespace opcodes::detail {

// Callers may pass sums that run past 16 bits. The mask wraps them, so a pop with SP at 0xFFFF
// reads its high byte from 0x0000.
template <class Core> ZEMNO_HOT_INLINE int read(Core &c, int address) noexcept {
    return c.vostra.getitem(static_cast<uint16_t>(address & 0xFFFF));
}
// Address and value are both cut to size here, which is why push() can hand over SP - 1 and value
// >> 8 unmasked.
template <class Core> ZEMNO_HOT_INLINE void write(Core &c, int address, int value) noexcept {
    c.vostra.setitem(static_cast<uint16_t>(address & 0xFFFF), static_cast<uint8_t>(value & 0xFF));
}

// 8-bit operand by code bits: B C D E H L (HL) A.
template <int R, class Core> ZEMNO_HOT_INLINE int get(Core &c) noexcept {
    // H and L have no fields of their own but are cut from HL: 0x12F4 gives 0x12 and 0xF4. Number
    // 6 is a bus read on every call, so a caller that needs the value twice without a second read
    // must keep it.
    if constexpr (R == 0) return c.B;
    else if constexpr (R == 1) return c.C;
    else if constexpr (R == 2) return c.D;
    else if constexpr (R == 3) return c.E;
    else if constexpr (R == 4) return c.HL >> 8;
    else if constexpr (R == 5) return c.HL & 0xFF;
    else if constexpr (R == 6) return read(c, c.HL);
    else return c.A;
}
// `value` is already within 0..255.
template <int R, class Core> ZEMNO_HOT_INLINE void put(Core &c, int value) noexcept {
    // Writing H or L keeps the other half: putting 0x56 into H turns 0x12F4 into 0x56F4. A value
    // above 255 would spill from L into H, hence the range rule above.
    if constexpr (R == 0) c.B = static_cast<int16_t>(value);
    else if constexpr (R == 1) c.C = static_cast<int16_t>(value);
    else if constexpr (R == 2) c.D = static_cast<int16_t>(value);
    else if constexpr (R == 3) c.E = static_cast<int16_t>(value);
    else if constexpr (R == 4) c.HL = (value << 8) | (c.HL & 0xFF);
    else if constexpr (R == 5) c.HL = (c.HL & 0xFF00) | value;
    else if constexpr (R == 6) write(c, c.HL, value);
    else c.A = static_cast<int16_t>(value);
}

// 16-bit pair by code bits 5-4: BC DE HL SP.
template <int P, class Core> ZEMNO_HOT_INLINE int pair(Core &c) noexcept {
    if constexpr (P == 0) return c.B * 256 + c.C;
    else if constexpr (P == 1) return c.D * 256 + c.E;
    else if constexpr (P == 2) return c.HL;
    else return c.SP;
}
template <int P, class Core> ZEMNO_HOT_INLINE void set_pair(Core &c, int value) noexcept {
    if constexpr (P == 0) c.set_bc(value);
    else if constexpr (P == 1) c.set_de(value);
    else if constexpr (P == 2) c.HL = value;
    else c.SP = value;
}

// Condition by code bits 4-3: NZ Z NC C.
template <int CC, class Core> ZEMNO_HOT_INLINE int condition(const Core &c) noexcept {
    if constexpr (CC == 0) return c.flag_nz();
    else if constexpr (CC == 1) return c.flag_z();
    else if constexpr (CC == 2) return c.flag_nc();
    else return c.flag_c();
}

// The high byte goes to the higher address. With SP = 0xFFFE and value 0x1234, 0x12 lands at
// 0xFFFD and 0x34 at 0xFFFC, and SP ends at 0xFFFC. The SP field changes after both writes.
template <class Core> ZEMNO_HOT_INLINE void push(Core &c, int value) noexcept {
    write(c, c.SP - 1, value >> 8);
    write(c, c.SP - 2, value & 0xFF);
    c.SP = (c.SP - 2) & 0xFFFF;
}
// The reverse of push(): it takes the high byte from SP + 1 first, then the low byte from SP, and
// moves SP up by 2 with wrap-around.
template <class Core> ZEMNO_HOT_INLINE int pop(Core &c) noexcept {
    const int high = read(c, c.SP + 1);
    const int low = read(c, c.SP);
    c.SP = (c.SP + 2) & 0xFFFF;
    return (high << 8) | low;
}

constexpr int flag(bool value, uint16_t bit) noexcept { return static_cast<int>(value) << bit; }
// Reads a byte as two's complement by flipping the sign bit and subtracting its weight: 0xFE
// becomes 0x7E - 0x80 = -2, and 0x05 becomes 0x85 - 0x80 = 5.
constexpr int signed_byte(int v) noexcept { return ((v & 0xFF) ^ 0x80) - 0x80; }

// Bit n of v (0 or 1); v may be negative: a borrow sets every bit above.
constexpr int bit_of(int v, int n) noexcept { return (v >> n) & 1; }

// The eight ALU operations on A; `xh` is the operand as seen for the half carry
// (the (HL) forms read memory a second time for it). A carry out of bit 3 or 7
// shows in bit 4 or 8 of the sum, a borrow in bit 4 or 8 of the difference.
template <int K, class Core> ZEMNO_HOT_INLINE void alu(Core &c, int x, int xh) noexcept {
    // K follows bits 5-3 of the code: ADD, ADC, SUB, SBC, AND, XOR, OR, CP. For ADD with A = 0x3A
    // and x = 0xC6 the sum is 0x100 and the low nibbles give 16, so H and C are set. The masked
    // result 0 adds Z, and F becomes 0xB0.
    const int a = c.A;
    int r, f;
    if constexpr (K == 0) {
        r = a + x;
        f = flag(bit_of((a & 0xF) + (xh & 0xF), 4), FLAGH) | flag(bit_of(r, 8), FLAGC);
    } else if constexpr (K == 1) {
        // The old carry has to be read before F is replaced below. It enters both sums: 0xFF +
        // 0x00 + 1 carries out of bit 3 and out of bit 7.
        const int carry = c.flag_c();
        r = a + x + carry;
        f = flag(bit_of((a & 0xF) + (xh & 0xF) + carry, 4), FLAGH) | flag(bit_of(r, 8), FLAGC);
    } else if constexpr (K == 2 || K == 7) {
        r = a - x;
        // 0x40 is the N flag. For 0x10 - 0x20 the difference is -16, whose bit 8 is set, so C is
        // set; the low nibbles give 0, so H stays clear.
        f = 0x40 | flag(bit_of((a & 0xF) - (xh & 0xF), 4), FLAGH) | flag(bit_of(r, 8), FLAGC);
    } else if constexpr (K == 3) {
        const int carry = c.flag_c();
        r = a - x - carry;
        f = 0x40 | flag(bit_of((a & 0xF) - (xh & 0xF) - carry, 4), FLAGH) | flag(bit_of(r, 8), FLAGC);
    } else if constexpr (K == 4) {
        r = a & x;
        f = 0x20;
    } else if constexpr (K == 5) {
        r = a ^ x;
        f = 0;
    } else {
        r = a | x;
        f = 0;
    }
    // Cut to a byte before the zero test; otherwise a sum of 0x100 would not count as zero.
    r &= 0xFF;
    c.F = static_cast<int16_t>(f | flag(r == 0, FLAGZ));
    // CP is a subtraction that keeps its flags and drops its result.
    if constexpr (K != 7) c.A = static_cast<int16_t>(r);
}

// With S = 6, ADD, ADC, SUB, SBC and CP read (HL) twice: the first value gives result, carry and
// zero flag, the second the half carry. AND, XOR and OR need one read, since their half carry is
// fixed.
template <int K, int S, class Core> ZEMNO_HOT_INLINE void alu_operand(Core &c) noexcept {
    if constexpr (S == 6 && K != 4 && K != 5 && K != 6) {
        const int x1 = read(c, c.HL);
        const int x2 = read(c, c.HL);
        alu<K>(c, x1, x2);
    } else {
        const int x = get<S>(c);
        alu<K>(c, x, x);
    }
}

// Z, N and H of INC r and DEC r by the result: for a register the half carry
// follows from it (INC carries out of bit 3 into a low nibble 0, DEC borrows
// into a low nibble 0xF).
inline constexpr std::array<std::array<uint8_t, 256>, 2> INC_DEC_FLAGS = [] {
    std::array<std::array<uint8_t, 256>, 2> t{};
    // n is the value after the operation. INC from 0x0F to 0x10 finds entry 0x20 (H), and DEC from
    // 0x10 to 0x0F finds 0x60 (N and H).
    for (int n = 0; n < 256; ++n) {
        t[0][n] = static_cast<uint8_t>(flag(n == 0, FLAGZ) | flag((n & 0xF) == 0, FLAGH));
        t[1][n] = static_cast<uint8_t>(flag(n == 0, FLAGZ) | 0x40 | flag((n & 0xF) == 0xF, FLAGH));
    }
    return t;
}();

// INC r / DEC r; the (HL) form reads twice (value, then half carry) and writes once.
template <int R, bool DEC, class Core> ZEMNO_HOT_INLINE void inc_dec(Core &c) noexcept {
    const int o = get<R>(c);
    // The mask wraps both ways: DEC of 0 gives 0xFF, INC of 0xFF gives 0.
    const int n = (DEC ? o - 1 : o + 1) & 0xFF;
    if constexpr (R == 6) {
        // The half carry is taken from the old value of the second read, so the table, which goes
        // by the result of the first, does not serve here.
        const int oh = read(c, c.HL);
        const bool half = DEC ? (oh & 0xF) == 0 : (oh & 0xF) == 0xF;
        c.F = static_cast<int16_t>(flag(n == 0, FLAGZ) | (DEC ? 0x40 : 0) | flag(half, FLAGH) | (c.F & 0x10));
    } else {
        // The table has no carry bit: INC and DEC leave C as it was, so it is merged in from the
        // old F.
        c.F = static_cast<int16_t>(INC_DEC_FLAGS[DEC][n] | (c.F & 0x10));
    }
    put<R>(c, n);
}

// Bus reads of the (HL) form of each rotate/shift: RLC RRC RL RR SLA SRA SWAP SRL.
inline constexpr int SHIFT_HL_READS[8] = {2, 3, 1, 2, 1, 3, 2, 2};

// X is the byte after the prefix. Bits 2-0 choose the operand and bits 7-3 the operation: 0 to 7
// are rotates and shifts, then come eight values each for BIT, RES and SET. X = 0x7E gives R = 6,
// OP = 15 and BIT = 7, a test of bit 7 of (HL).
template <int X, class Core> ZEMNO_HOT_INLINE uint8_t prefixed(Core &c) noexcept {
    constexpr int R = X & 7, OP = X >> 3, BIT = (X >> 3) & 7;
    if constexpr (OP < 8) {
        // The result comes from the first read, the new carry from the last.
        const int v = get<R>(c);
        // For a register, and for the (HL) forms with one read, w stays equal to v. The loop
        // starts at 1 because get() has already done the first read.
        int w = v;
        if constexpr (R == 6)
            for (int i = 1; i < SHIFT_HL_READS[OP]; ++i) w = read(c, c.HL);
        // RLC of 0x85 gives 0x10A | 1 = 0x10B, cut to 0x0B below, with carry 1. RL and RR shift in
        // the old carry, so F may not be written before this point.
        int r, carry;
        if constexpr (OP == 0) r = (v << 1) | (v >> 7), carry = w >> 7;
        else if constexpr (OP == 1) r = (v >> 1) | ((v & 1) << 7), carry = w & 1;
        else if constexpr (OP == 2) r = (v << 1) | c.flag_c(), carry = w >> 7;
        else if constexpr (OP == 3) r = (v >> 1) | (c.flag_c() << 7), carry = w & 1;
        else if constexpr (OP == 4) r = v << 1, carry = w >> 7;
        else if constexpr (OP == 5) r = (v >> 1) | (v & 0x80), carry = w & 1;
        else if constexpr (OP == 6) r = ((v & 0x0F) << 4) | (v >> 4), carry = 0;
        else r = v >> 1, carry = w & 1;
        r &= 0xFF;
        // N and H end up clear, and Z follows the result, unlike the one-byte rotates of A in
        // base(), which leave Z clear.
        c.F = static_cast<int16_t>(flag(r == 0, FLAGZ) | flag(carry & 1, FLAGC));
        put<R>(c, r);
    } else if constexpr (OP < 16) {
        const int v = get<R>(c);
        // Keeps C, sets H, clears N, and sets Z when the tested bit is 0. The operand is not
        // written back.
        c.F = static_cast<int16_t>((c.F & 0x10) | 0x20 | (((v >> BIT) & 1) ? 0 : 0x80));
    } else if constexpr (OP < 24) {
        // RES and SET leave F alone. Their (HL) forms make one read followed by one write to the
        // same address.
        put<R>(c, get<R>(c) & ~(1 << BIT) & 0xFF);
    } else {
        put<R>(c, get<R>(c) | (1 << BIT));
    }
    // Steps over the prefix and the byte after it. The length table says 1 for these codes, so it
    // cannot be used for this step.
    c.PC = (c.PC + 2) & 0xFFFF;
    return OPCODE_CYCLES[0x100 + X];
}

// One base instruction; v is the operand (0 for codes of length 1).
template <int OP, class Core> ZEMNO_HOT_INLINE uint8_t base(Core &c, [[maybe_unused]] int v) noexcept {
    constexpr uint8_t CYCLES = OPCODE_CYCLES[OP];
    constexpr uint8_t NOT_TAKEN = OPCODE_CYCLES_NOT_TAKEN[OP];
    constexpr int LENGTH = OPCODE_LENGTHS[OP];
    // Y is bits 5-3, Z bits 2-0, P bits 5-4 and Q bit 3. Code 0x29 gives Y = 5, Z = 1, P = 2 and Q
    // = 1, which is ADD HL,HL. Bits 7-6 are in none of them, so the branches below also test
    // ranges of OP.
    constexpr int Y = (OP >> 3) & 7, Z = OP & 7, P = Y >> 1, Q = Y & 1;
    const auto next = [&c] { c.PC = (c.PC + LENGTH) & 0xFFFF; };
    // Both addresses are worked out from the old PC before the call, and the mask wraps them to 16
    // bits. The returned count depends on whether the branch was taken.
    const auto branch_if = [&c](bool taken, int target, int fallthrough) {
        c.PC = (taken ? target : fallthrough) & 0xFFFF;
        return taken ? CYCLES : NOT_TAKEN;
    };

    // The order of these tests matters. HALT lies inside the load block and must be caught first,
    // and the tests from RET cc on name no range because everything below 0xC0 has been handled by
    // then.
    if constexpr (OP == 0x76) { // HALT: only with IME on; PC stays on it until an interrupt
        if (c.interrupt_master_enable) {
            c.halted = true;
            cpu::interrupts_changed(c);
        } else {
            next();
        }
    } else if constexpr (OP >= 0x40 && OP < 0x80) {
        // Code 0x78 has Y = 7 and Z = 0, so it copies B into A. With field 6 on one side this
        // becomes a bus read or a bus write.
        put<Y>(c, get<Z>(c));
        next();
    } else if constexpr (OP >= 0x80 && OP < 0xC0) {
        alu_operand<Y, Z>(c);
        next();
    } else if constexpr (OP < 0x40 && Z == 0) {
        if constexpr (OP == 0x08) {
            // SP is stored low byte first. With v = 0xFFFF the high byte wraps round to address 0.
            write(c, v, c.SP & 0xFF);
            write(c, v + 1, c.SP >> 8);
            next();
        } else if constexpr (OP == 0x18) {
            // The offset counts from the next instruction: at PC = 0x0150 an operand of 0xFE is
            // -2, and the jump lands on 0x0150 again.
            c.PC = (c.PC + 2 + signed_byte(v)) & 0xFFFF;
        } else if constexpr (OP >= 0x20) {
            // Codes 0x20 to 0x38 have Y from 4 to 7; minus 4 that is the condition number 0 to 3.
            return branch_if(condition<Y - 4>(c), c.PC + 2 + signed_byte(v), c.PC + 2);
        } else { // NOP, STOP (steps over its operand, nothing else)
            next();
        }
    } else if constexpr (OP < 0x40 && Z == 1) {
        if constexpr (Q == 0) {
            set_pair<P>(c, v & 0xFFFF);
        } else {
            // Both operands are copied before HL changes, as ADD HL,HL uses it twice. H is the
            // carry out of bit 11: 0x0FFF + 1 sets H but not C. Z keeps its value and N is
            // cleared.
            const int h = c.HL, y = pair<P>(c);
            c.F = static_cast<int16_t>((c.F & 0x80) | flag((h & 0xFFF) + (y & 0xFFF) > 0xFFF, FLAGH) |
                                       flag(h + y > 0xFFFF, FLAGC));
            c.HL = (h + y) & 0xFFFF;
        }
        next();
    } else if constexpr (OP < 0x40 && Z == 2) {
        // P values 2 and 3 both address memory through HL. They differ in the step that follows
        // the access, HL+ for 2 and HL- for 3, so the old HL is the address used.
        constexpr int ADDRESS_PAIR = P < 2 ? P : 2;
        if constexpr (Q == 0) write(c, pair<ADDRESS_PAIR>(c), c.A);
        else c.A = static_cast<int16_t>(read(c, pair<ADDRESS_PAIR>(c)));
        if constexpr (P == 2) c.HL = (c.HL + 1) & 0xFFFF;
        if constexpr (P == 3) c.HL = (c.HL - 1) & 0xFFFF;
        next();
    } else if constexpr (OP < 0x40 && Z == 3) {
        // The 16-bit INC and DEC touch no flags, and the mask wraps 0xFFFF to 0 and back.
        set_pair<P>(c, (pair<P>(c) + (Q ? -1 : 1)) & 0xFFFF);
        next();
    } else if constexpr (OP < 0x40 && (Z == 4 || Z == 5)) {
        inc_dec<Y, Z == 5>(c);
        next();
    } else if constexpr (OP < 0x40 && Z == 6) {
        put<Y>(c, v & 0xFF);
        next();
    } else if constexpr (OP < 0x40 && Z == 7) {
        // The four rotates set F from the carried-out bit alone, so Z stays clear even when A
        // becomes 0. The old A is kept in a local because the flag is worked out after A is
        // overwritten.
        const int a = c.A;
        if constexpr (OP == 0x07) {
            c.A = static_cast<int16_t>(((a << 1) | (a >> 7)) & 0xFF);
            c.F = static_cast<int16_t>(flag(a >> 7, FLAGC));
        } else if constexpr (OP == 0x0F) {
            c.A = static_cast<int16_t>((a >> 1) | ((a & 1) << 7));
            c.F = static_cast<int16_t>(flag(a & 1, FLAGC));
        } else if constexpr (OP == 0x17) {
            c.A = static_cast<int16_t>(((a << 1) | c.flag_c()) & 0xFF);
            c.F = static_cast<int16_t>(flag(a >> 7, FLAGC));
        } else if constexpr (OP == 0x1F) {
            c.A = static_cast<int16_t>((a >> 1) | (c.flag_c() << 7));
            c.F = static_cast<int16_t>(flag(a & 1, FLAGC));
        } else if constexpr (OP == 0x27) { // DAA
            // Corrects A to two decimal digits after an addition or subtraction. The flags are
            // copied first, since F is rebuilt at the end.
            const int n = c.flag_n(), h = c.flag_h(), carry = c.flag_c();
            int r;
            // 0x15 + 0x27 leaves 0x3C; its low digit is above 9, so 6 is added and A becomes 0x42.
            // For 0x9A both corrections apply, giving 0x100: A is 0 and C is set. Both tests look
            // at the uncorrected a.
            if (!n) r = a + ((h || (a & 0x0F) > 9) ? 0x06 : 0) + ((carry || a > 0x99) ? 0x60 : 0);
            else r = a - (h ? 0x06 : 0) - (carry ? 0x60 : 0);
            c.A = static_cast<int16_t>(r & 0xFF);
            // A is already stored here, so the zero test sees the corrected byte. N is carried
            // over from the old F.
            c.F = static_cast<int16_t>(flag(carry || (!n && a > 0x99), FLAGC) | flag(c.A == 0, FLAGZ) |
                                       (c.F & 0x40));
        } else if constexpr (OP == 0x2F) {
            c.A = static_cast<int16_t>(~a & 0xFF);
            // CPL keeps Z and C (0x90) and sets N and H (0x60).
            c.F = static_cast<int16_t>((c.F & 0x90) | 0x60);
        } else if constexpr (OP == 0x37) {
            c.F = static_cast<int16_t>((c.F & 0x80) | 0x10);
        } else {
            c.F = static_cast<int16_t>((c.F & 0x80) | flag(!c.flag_c(), FLAGC));
        }
        next();
    } else if constexpr (Z == 0 && Y < 4) { // RET cc
        // The stack is touched on the taken path alone; otherwise SP stays and PC steps past the
        // code.
        if (condition<Y>(c)) {
            c.PC = pop(c);
            return CYCLES;
        }
        next();
        return NOT_TAKEN;
    } else if constexpr (OP == 0xE0 || OP == 0xF0 || OP == 0xE2 || OP == 0xF2) {
        // Both forms reach the page at 0xFF00. Z is 0 for the codes with an operand byte and 2 for
        // those that use register C. Y = 4 marks the two stores.
        const int address = 0xFF00 + (Z == 0 ? (v & 0xFF) : c.C);
        if constexpr (Y == 4) write(c, address, c.A);
        else c.A = static_cast<int16_t>(read(c, address));
        next();
    } else if constexpr (OP == 0xE8 || OP == 0xF8) { // ADD SP,r8 / LD HL,SP+r8
        // The flags come from adding the low bytes without sign, even for a negative offset. SP =
        // 0x0005 with operand 0xFE gives 3, yet 5 + 14 and 5 + 254 both overflow, so H and C are
        // set. Z and N are cleared.
        const int sp = c.SP, u = v & 0xFF;
        c.F = static_cast<int16_t>(flag((sp & 0x0F) + (u & 0x0F) > 0x0F, FLAGH) |
                                   flag((sp & 0xFF) + u > 0xFF, FLAGC));
        const int r = (sp + signed_byte(u)) & 0xFFFF;
        if constexpr (OP == 0xE8) c.SP = r;
        else c.HL = r;
        next();
    } else if constexpr (Z == 1 && Q == 0) { // POP
        const int value = pop(c);
        const auto high = static_cast<int16_t>(value >> 8), low = static_cast<int16_t>(value & 0xFF);
        if constexpr (P == 0) c.B = high, c.C = low;
        else if constexpr (P == 1) c.D = high, c.E = low;
        else if constexpr (P == 2) c.HL = value;
        else c.A = high, c.F = static_cast<int16_t>(low & 0xF0);
        next();
    } else if constexpr (OP == 0xC9 || OP == 0xD9) {
        if constexpr (OP == 0xD9) {
            // The flag is set before interrupts_changed() is called, so the call sees the new
            // state. HALT, DI and EI keep the same order.
            c.interrupt_master_enable = true;
            cpu::interrupts_changed(c);
        }
        c.PC = pop(c);
    } else if constexpr (OP == 0xE9) {
        // Despite the brackets in its mnemonic, this code jumps to HL itself and reads no memory.
        c.PC = c.HL;
    } else if constexpr (OP == 0xF9) {
        c.SP = c.HL;
        next();
    } else if constexpr (Z == 2 && Y < 4) { // JP cc
        return branch_if(condition<Y>(c), v, c.PC + 3);
    } else if constexpr (OP == 0xEA || OP == 0xFA) {
        if constexpr (OP == 0xEA) write(c, v, c.A);
        else c.A = static_cast<int16_t>(read(c, v));
        next();
    } else if constexpr (OP == 0xC3) {
        c.PC = v & 0xFFFF;
    } else if constexpr (OP == 0xF3 || OP == 0xFB) { // DI / EI act at once
        // OP == 0xFB is true for EI and false for DI, so one line serves both.
        c.interrupt_master_enable = OP == 0xFB;
        cpu::interrupts_changed(c);
        next();
    } else if constexpr ((Z == 4 && Y < 4) || OP == 0xCD) { // CALL, CALL cc
        // PC steps first so that push() stores the return address: a CALL at 0x0200 pushes 0x0203.
        // If the condition fails, PC is already where it belongs.
        next();
        bool taken = true;
        if constexpr (OP != 0xCD) taken = condition<Y>(c);
        if (!taken) return NOT_TAKEN;
        push(c, c.PC);
        c.PC = v & 0xFFFF;
    } else if constexpr (Z == 5) { // PUSH
        // pair() would give SP for P = 3, so AF is put together here.
        if constexpr (P == 3) push(c, (c.A << 8) | (c.F & 0xF0));
        else push(c, pair<P>(c));
        next();
    } else if constexpr (Z == 6) {
        // The operand byte has been fetched already, so the same value serves result and half
        // carry, without the second read of the (HL) forms.
        alu<Y>(c, v & 0xFF, v & 0xFF);
        next();
    } else if constexpr (Z == 7) { // RST
        // As with CALL, the address after the instruction is pushed. The target is held in the
        // code's own bits 5-3: 0xEF & 0x38 = 0x28.
        next();
        push(c, c.PC);
        c.PC = OP & 0x38;
    } else {
        // The condition depends on OP, so it fails only if this branch is instantiated. Code 0xD3,
        // which matches no test above, would stop the build here.
        static_assert(OP != OP, "no operation for this code");
    }
    return CYCLES;
}

} // namespace opcodes::detail

// The named operations; each is the one body the dispatcher runs for its code.
namespace opcodes {

// X(LD, 0A) defines LD_0A(cpu). Codes from 0x100 up belong to the CB page, and prefixed() expects
// the bare byte, so 0x100 is taken off.
#define ZEMNO_DEFINE_NO_OPERAND(NAME, HEX)                                                                   \
    template <class Core> ZEMNO_HOT_INLINE uint8_t NAME##_##HEX(Core &cpu) noexcept {                        \
        if constexpr (0x##HEX >= 0x100) return detail::prefixed<0x##HEX - 0x100>(cpu);                       \
        else return detail::base<0x##HEX>(cpu, 0);                                                           \
    }
// The operand comes in as an argument, so a direct caller supplies it and no fetch takes place in
// the function.
#define ZEMNO_DEFINE_OPERAND(NAME, HEX)                                                                      \
    template <class Core> ZEMNO_HOT_INLINE uint8_t NAME##_##HEX(Core &cpu, int v) noexcept {                 \
        return detail::base<0x##HEX>(cpu, v);                                                                \
    }
ZEMNO_OPCODES_NO_OPERAND(ZEMNO_DEFINE_NO_OPERAND)
ZEMNO_OPCODES_OPERAND(ZEMNO_DEFINE_OPERAND)
#undef ZEMNO_DEFINE_NO_OPERAND
#undef ZEMNO_DEFINE_OPERAND

// The bare prefix never reaches dispatch from a fetch; called directly it raises and changes nothing.
template <class Core> uint8_t PREFIX_CB(Core &) { raise(ErrorType::Generic, MSG_PREFIX_CB); }

} // namespace opcodes

// A code past the table has no instruction, so no length (never an out-of-bounds read).
inline constexpr uint16_t opcode_length(uint16_t code) noexcept {
    return code < 512 ? opcodes::OPCODE_LENGTHS[code] : 0;
}

template <class Core> constexpr uint8_t no_opcode(Core &) noexcept { return 0; }

namespace opcodes::detail {
// Operand of a code of length 2 or 3, at the CPU's PC; the high byte is read first.
template <int LENGTH, class Core> ZEMNO_HOT_INLINE int operand(Core &c) noexcept {
    if constexpr (LENGTH == 2) return cpu::instruction_byte(c, c.PC, 1);
    else {
        // A separate statement fixes the order of the two fetches, which C++ leaves open within
        // one | expression. The bytes C3 50 01 give 0x01 from offset 2 and 0x50 from offset 1,
        // hence 0x0150.
        const int high = cpu::instruction_byte(c, c.PC, 2);
        return (high << 8) | cpu::instruction_byte(c, c.PC, 1);
    }
}

// The bare prefix reached through dispatch: reported, nothing changes.
template <class Core> [[gnu::cold, gnu::noinline]] uint8_t prefix_cb_entry(Core &cpu) noexcept {
    // The function is noexcept, and an exception leaving it would end the program. It is caught
    // here and reported, and the caller gets 0 cycles.
    try {
        return PREFIX_CB(cpu);
    } catch (...) {
        host::report_current_exception(CONTEXT_EXECUTE_OPCODE);
        return 0;
    }
}

} // namespace opcodes::detail

// The codes without an operation (the bare prefix aside).
#define ZEMNO_OPCODES_UNDEFINED(X) X(D3) X(DB) X(DD) X(E3) X(E4) X(EB) X(EC) X(ED) X(F4) X(FC) X(FD)

// Switches rather than a table of pointers: every operation inlines into the
// caller's loop; with a case for each of the 256 values they need no range test.
#define ZEMNO_CASE_NO_OPERAND(NAME, HEX)                                                                     \
    case 0x##HEX & 0xFF:                                                                                     \
        return NAME##_##HEX(cpu);
// The operand is evaluated as an argument, before the operation's body runs and while PC is still
// on the code.
#define ZEMNO_CASE_OPERAND(NAME, HEX)                                                                        \
    case 0x##HEX:                                                                                            \
        return NAME##_##HEX(cpu, detail::operand<OPCODE_LENGTHS[0x##HEX]>(cpu));
// Emits a bare case label. In execute_base() the eleven labels fall through to one break and so to
// no_opcode().
#define ZEMNO_CASE_UNDEFINED(HEX) case 0x##HEX:

// Runs a code of the first page: 0 for an undefined one (nothing changes).
template <class Core> ZEMNO_HOT_INLINE uint8_t execute_base(Core &cpu, uint8_t code) noexcept {
    using namespace opcodes;
    switch (code) {
        ZEMNO_OPCODES_BASE_NO_OPERAND(ZEMNO_CASE_NO_OPERAND)
        ZEMNO_OPCODES_OPERAND(ZEMNO_CASE_OPERAND)
    case 0xCB:
        return detail::prefix_cb_entry(cpu);
        ZEMNO_OPCODES_UNDEFINED(ZEMNO_CASE_UNDEFINED)
        break;
    }
    return no_opcode(cpu);
}

// Runs code 0x100 + `code` (the byte after the prefix).
template <class Core> ZEMNO_HOT_INLINE uint8_t execute_prefixed(Core &cpu, uint8_t code) noexcept {
    using namespace opcodes;
    // The case macro masks each code to its low byte, so 0x17E becomes case 0x7E.
    switch (code) { ZEMNO_OPCODES_PREFIXED(ZEMNO_CASE_NO_OPERAND) }
    // Holds because the list covers all 256 byte values and each case returns. The assertion at
    // the end of the header guards this; without it, a dropped code would lead to undefined
    // behaviour here.
    __builtin_unreachable();
}

#undef ZEMNO_CASE_NO_OPERAND
#undef ZEMNO_CASE_OPERAND
#undef ZEMNO_CASE_UNDEFINED

// Runs one code: 0 for an undefined code (nothing changes) or a code above 0x1FF.
template <class Core> ZEMNO_HOT_INLINE uint8_t execute_opcode(Core &cpu, uint16_t code) noexcept {
    // Needed before the narrowing casts, which would otherwise turn 0x2CB into 0xCB and run it as
    // a valid code. For 0x100 to 0x1FF the cast removes just the page bit.
    if (code > 0x1FF) return 0;
    return code < 0x100 ? execute_base(cpu, static_cast<uint8_t>(code))
                        : execute_prefixed(cpu, static_cast<uint8_t>(code));
}

// Every code from 0 to 0x1FF has exactly one case in the two switches.
static_assert([] {
    // Counts at compile time how often each code appears. The 500 listed operations, the eleven
    // undefined codes and the prefix must add up to 512 entries of exactly 1, so both a gap and a
    // duplicate stop the build.
    int cases[512]{};
#define ZEMNO_COUNT_CASE(NAME, HEX) ++cases[0x##HEX];
#define ZEMNO_COUNT_UNDEFINED(HEX) ++cases[0x##HEX];
    ZEMNO_OPCODES_NO_OPERAND(ZEMNO_COUNT_CASE)
    ZEMNO_OPCODES_OPERAND(ZEMNO_COUNT_CASE)
    ZEMNO_OPCODES_UNDEFINED(ZEMNO_COUNT_UNDEFINED)
#undef ZEMNO_COUNT_CASE
#undef ZEMNO_COUNT_UNDEFINED
    ++cases[0xCB];
    for (int n : cases)
        if (n != 1) return false;
    return true;
}());

} // namespace zemno::core
