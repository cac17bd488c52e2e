/*
 * Exercises the Tessel5 registers through setitem and follows their effect into the mapped
 * windows, the RAM banks and the saved state. The ROM bank number comes from two registers, the
 * low eight bits at 0x2000-0x2FFF and bit 8 at 0x3000-0x3FFF, so the tests write them in turn and
 * check that neither disturbs the other's part.
 */
#include <gtest/gtest.h>

#include "cartridge_fixture.hpp"
#include "core/cartridge/tessel5.hpp"
#include "utils.hpp"

using namespace cartkit;
using zemno::host::ERROR;
using zemno::utils::MemoryIO;

namespace {

class Tessel5Test : public testing::Test {
  protected:
    TempDir dir;
    HostRecorder rec;
    std::string rom = dir.file("game.gb");
};

TEST_F(Tessel5Test, OnlyExactlyTenEnables) {
    auto cart = make_cart<Tessel5>(rom, 2, 1, 0x1B);
    // The 0x0A before each refused value enables the RAM again, so every refusal shows as a change
    // from on to off.
    for (auto [value, enabled] :
         {std::pair{0x0A, true}, {0x0B, false}, {0x0A, true}, {0x1A, false}, {0x0A, true}, {0x00, false}}) {
        cart->setitem(0x0000, static_cast<uint8_t>(value));
        EXPECT_EQ(static_cast<bool>(cart->rambank_enabled), enabled) << value;
    }
    EXPECT_TRUE(rec.logs.empty() || rec.logs.back().level < ERROR);
}

TEST_F(Tessel5Test, NineBitRomBank) {
    auto cart = make_cart<Tessel5>(rom, 512, 1, 0x19);
    struct Step {
        uint16_t address;
        uint8_t value;
        int bank;
    };
    // Each step builds on the last: 0x05 with bit 8 set is 0x105, bank 0 stays 0 instead of
    // becoming 1, and of 0xFF at 0x3FFF just the lowest bit counts.
    for (auto s : {Step{0x2000, 0x05, 0x05}, Step{0x3000, 0x01, 0x105}, Step{0x3000, 0x00, 0x05},
                   Step{0x2FFF, 0x00, 0x00}, Step{0x3FFF, 0xFF, 0x100}, Step{0x2000, 0xF3, 0x1F3}}) {
        cart->setitem(s.address, s.value);
        EXPECT_EQ(cart->rombank_selected, s.bank);
        EXPECT_EQ(bank_at(*cart, 0x4000), s.bank);
        expect_windows_match(*cart);
    }
    auto small = make_cart<Tessel5>(dir.file("small.gb"), 4, 1, 0x19);
    small->setitem(0x2000, 0x07);
    EXPECT_EQ(bank_at(*small, 0x4000), 3);
}

TEST_F(Tessel5Test, RamBankIsReducedByTheBankCount) {
    auto cart = make_cart<Tessel5>(rom, 2, 4, 0x1B);
    // Four bits are kept, 0x1F & 0x0F = 15; with four banks the access then goes to 15 % 4 = 3.
    cart->setitem(0x4000, 0x1F);
    EXPECT_EQ(cart->rambank_selected, 15);
    cart->setitem(0xA010, 0x01); // disabled: dropped
    EXPECT_EQ(cart->rambanks[3][0x10], 0);
    cart->setitem(0x0000, 0x0A);
    cart->setitem(0xA010, 0x42);
    EXPECT_EQ(cart->rambanks[3][0x10], 0x42);
    EXPECT_EQ(cart->getitem(0xA010), 0x42);
}

TEST_F(Tessel5Test, WritesOutsideTheRegistersAreErrors) {
    auto cart = make_cart<Tessel5>(rom, 2, 1, 0x19);
    cart->setitem(0x6000, 0x01);
    EXPECT_TRUE(logged_at(rec, ERROR, "Unexpected write to 0x6000, value: 0x01"));
    EXPECT_EQ(cart->rombank_selected, 1);
    EXPECT_EQ(cart->memorymodel, 0);
}

TEST_F(Tessel5Test, StateKeepsBankAbove255) {
    auto cart = make_cart<Tessel5>(rom, 512, 1, 0x19);
    cart->setitem(0x2000, 0xF3);
    cart->setitem(0x3000, 0x01);
    MemoryIO io;
    ASSERT_TRUE(cart->save_state(io));
    EXPECT_EQ(io.data()[0], 0xF3);
    EXPECT_EQ(io.data()[3], 0x01); // bit 8 in the mode byte

    // A fresh cartridge does not start on bank 0x1F3, so the values below must come from the
    // state.
    auto other = make_cart<Tessel5>(dir.file("other.gb"), 512, 1, 0x19);
    other->load_state(io, zemno::utils::STATE_VERSION);
    EXPECT_EQ(other->rombank_selected, 0x1F3);
    EXPECT_EQ(other->memorymodel, 0);
    EXPECT_EQ(bank_at(*other, 0x4000), 0x1F3);

    // A block of older states holds 0 there: bit 8 comes back clear.
    std::vector<uint8_t> old = io.data();
    old[3] = 0;
    MemoryIO older(old);
    // Loaded over bank 0x1F3, so a load that left bit 8 alone would show here.
    other->load_state(older, zemno::utils::STATE_VERSION);
    EXPECT_EQ(other->rombank_selected, 0xF3);
    expect_windows_match(*other);
}

} // namespace
