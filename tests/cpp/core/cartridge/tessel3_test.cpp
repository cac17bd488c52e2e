/*
 * Drives Tessel3 cartridges through setitem and getitem, as a game would, and compares the outcome
 * with their public fields, mapped windows and log lines. Cartridge RAM and the clock registers
 * share the window at 0xA000: a write at 0x0000 opens or closes it, one at 0x4000 picks what lies
 * behind it, and writes of 0 then 1 at 0x6000 latch the clock. Every test needs that order, enable
 * first and select next, before its data accesses can land.
 */
#include <gtest/gtest.h>

#include "cartridge_fixture.hpp"
#include "core/cartridge/tessel3.hpp"

using namespace cartkit;
using zemno::host::ERROR;
using zemno::host::WARNING;

namespace {

class Tessel3Test : public testing::Test {
  protected:
    TempDir dir;
    FakeClock clock{1.6e9};
    HostRecorder rec;
    // Initialised from dir, so dir has to stay declared above it.
    std::string rom = dir.file("game.gb");
};

TEST_F(Tessel3Test, EnableRule) {
    auto cart = make_cart<Tessel3>(rom, 2, 4, 0x13);
    cart->setitem(0x0000, 0x0A);
    EXPECT_TRUE(cart->rambank_enabled);
    cart->setitem(0x1000, 0x0B);
    EXPECT_FALSE(cart->rambank_enabled);
    EXPECT_TRUE(logged_at(rec, WARNING, "Unexpected command for Tessel3: Address: 0x1000, Value: 0x0b"));
    // The low four bits decide: 0x3A & 0x0F is 0x0A and enables, while 0x0B above does not.
    cart->setitem(0x0000, 0x3A);
    EXPECT_TRUE(cart->rambank_enabled);
    const size_t lines = rec.logs.size();
    cart->setitem(0x0000, 0x00);
    EXPECT_FALSE(cart->rambank_enabled);
    EXPECT_EQ(rec.logs.size(), lines); // 0x00 disables silently
}

TEST_F(Tessel3Test, RomBank) {
    auto cart = make_cart<Tessel3>(rom, 128, 1, 0x13);
    // Seven bits count and 0 becomes 1: 0xFF gives 127, 0x81 gives 1, and 0x80 is reduced to 0 and
    // then raised to 1.
    for (auto [value, bank] : {std::pair{0x00, 1}, {0x81, 1}, {0xFF, 127}, {0x20, 32}, {0x80, 1}}) {
        cart->setitem(0x3FFF, static_cast<uint8_t>(value));
        EXPECT_EQ(cart->rombank_selected, bank) << value;
        EXPECT_EQ(bank_at(*cart, 0x4000), bank) << value;
        expect_windows_match(*cart);
    }
    auto small = make_cart<Tessel3>(dir.file("small.gb"), 4, 1, 0x13);
    small->setitem(0x2000, 0x06);
    // Six is past the last of four banks, so the window shows 6 % 4 = 2.
    EXPECT_EQ(bank_at(*small, 0x4000), 2);
}

TEST_F(Tessel3Test, RamBanksAndInvalidSelections) {
    auto cart = make_cart<Tessel3>(rom, 2, 4, 0x13);
    cart->setitem(0xA000, 0x11); // disabled: dropped silently
    EXPECT_EQ(cart->rambanks[0][0], 0);
    EXPECT_TRUE(rec.logs.empty() || rec.logs.back().level < WARNING);
    cart->setitem(0x0000, 0x0A);
    cart->setitem(0x4000, 0x03);
    cart->setitem(0xA001, 0x33);
    EXPECT_EQ(cart->getitem(0xA001), 0x33);
    EXPECT_EQ(cart->rambanks[3][1], 0x33);

    cart->setitem(0x4000, 0x04);
    cart->setitem(0xA000, 0x44);
    EXPECT_TRUE(logged_at(rec, ERROR, "Invalid RAM bank selected: 0x04"));
    cart->setitem(0x4000, 0x08); // no clock on 0x13
    cart->setitem(0xA000, 0x44);
    EXPECT_TRUE(logged_at(rec, ERROR, "Invalid RAM bank selected: 0x08"));
    // Looks in all banks, since a wrapped selection (4 % 4 = 0) would have put the byte in bank 0.
    for (int b = 0; b < stavrin::RAM_BANKS; ++b)
        EXPECT_NE(cart->rambanks[b][0], 0x44);

    cart->setitem(0x6000, 0x01);
    EXPECT_TRUE(
        logged_at(rec, WARNING, "Horolin not present. Game tried to issue Horolin command: 0x6000, 0x01"));
    cart->setitem(0x8000, 0x01);
    EXPECT_TRUE(logged_at(rec, ERROR, "Invalid writing address: 0x8000"));
}

TEST_F(Tessel3Test, RamWritesLandInABankThatReads) {
    auto cart = make_cart<Tessel3>(rom, 2, 1, 0x13);
    cart->setitem(0x0000, 0x0A);
    // With a single RAM bank, selection 2 falls back to bank 0 for the write and the read alike.
    cart->setitem(0x4000, 0x02);
    cart->setitem(0xA010, 0x5C);
    EXPECT_EQ(cart->rambanks[0][0x10], 0x5C);
    EXPECT_EQ(cart->getitem(0xA010), 0x5C);
}

TEST_F(Tessel3Test, ClockRegistersThroughTheBus) {
    auto cart = make_cart<Tessel3>(rom, 2, 4, 0x10, true);
    // 3650 seconds are 1 hour, 0 minutes and 50 seconds, hence 50 in register 0x08 and 1 in 0x0A
    // below.
    clock.advance(3600 + 50);
    cart->setitem(0x0000, 0x0A);
    cart->setitem(0x6000, 0x00);
    cart->setitem(0x6000, 0x01);
    cart->setitem(0x4000, 0x08);
    EXPECT_EQ(cart->getitem(0xA000), 50);
    cart->setitem(0xA123, 30); // any offset reaches the clock
    cart->setitem(0x4000, 0x0A);
    EXPECT_EQ(cart->getitem(0xB000), 1);

    clock.advance(5);
    cart->setitem(0x6000, 0x01); // still latched: no new reading
    cart->setitem(0x4000, 0x08);
    EXPECT_EQ(cart->getitem(0xA000), 50);
    cart->setitem(0x6000, 0x00);
    cart->setitem(0x6000, 0x01);
    // The write of 30 set the running clock but not the latched copy; 5 seconds later a new latch
    // reads 30 + 5.
    EXPECT_EQ(cart->getitem(0xA000), 35);

    cart->setitem(0x0000, 0x00); // disabled: the clock is out of reach too
    EXPECT_EQ(cart->getitem(0xA000), 0xFF);
    for (int b = 0; b < stavrin::RAM_BANKS; ++b)
        EXPECT_NE(cart->rambanks[b][0x123], 30);
}

} // namespace
