/*
 * Covers a cartridge type that builds its bank numbers from two registers and a mode bit. Writes
 * below 0x8000 set the RAM enable, the two registers or the mode and remap the windows; reads then
 * go through those windows. A ROM read also records the bank it used in rombank_selected, so the
 * order of reads and checks matters in these tests. Save states carry that record in the base
 * block and the two registers behind it, while version 2 streams lack the registers and have them
 * derived from the recorded bank.
 */
#include <gtest/gtest.h>

#include "cartridge_fixture.hpp"
#include "case_names.hpp"
#include "core/cartridge/tessel1.hpp"
#include "utils.hpp"

using namespace cartkit;
using zemno::host::ERROR;
using zemno::utils::MemoryIO;

namespace {

class Tessel1Test : public testing::Test {
  protected:
    // Must stay above rom, which is initialized from it.
    TempDir dir;
    HostRecorder rec;
    std::string rom = dir.file("game.gb");
};

struct MappingCase {
    size_t banks;
    uint8_t mode, register1, register2; // values written to 0x6000, 0x2000, 0x4000
    int low, high;                      // banks shown at 0x0000 and 0x4000
    // Not always the same as high: it is the number before the final wrap. With 4 banks and
    // register 1 at 5, the record is 5 while bank 1 is shown.
    uint16_t rombank_selected;          // after a read of 0x4000
};

void PrintTo(const MappingCase &c, std::ostream *os) {
    using casenames::hex_literal;
    *os << c.banks << " banks {mode=" << int(c.mode) << ", register1=" << hex_literal(c.register1)
        << ", register2=" << hex_literal(c.register2) << ", low=" << c.low << ", high=" << c.high
        << ", rombank_selected=" << c.rombank_selected << "}";
}

// Builds the name from the four inputs and leaves out the expected results, so two rows with equal
// inputs would produce the same name, which GoogleTest rejects.
std::string mapping_name(const testing::TestParamInfo<MappingCase> &info) {
    const MappingCase &c = info.param;
    return "Banks" + std::to_string(c.banks) + "_Mode" + std::to_string(c.mode) + "_Reg1_" +
           casenames::hex(c.register1) + "_Reg2_" + casenames::hex(c.register2);
}

class Tessel1Mapping : public Tessel1Test, public testing::WithParamInterface<MappingCase> {};

TEST_P(Tessel1Mapping, BanksShownInEachArea) {
    const auto &c = GetParam();
    auto cart = make_cart<Tessel1>(rom, c.banks, 1, 0x01);
    cart->setitem(0x6000, c.mode);
    cart->setitem(0x2000, c.register1);
    // The last address of register 2's range, 0x4000 to 0x5FFF.
    cart->setitem(0x5FFF, c.register2);
    expect_windows_match(*cart);
    // This read sets rombank_selected, so it must come right before that check. The read at 0x0000
    // has to follow it, as it would overwrite the record with the low area's bank.
    EXPECT_EQ(bank_at(*cart, 0x4000), c.high);
    EXPECT_EQ(cart->rombank_selected, c.rombank_selected);
    EXPECT_EQ(bank_at(*cart, 0x0000), c.low);
}

// The upper bank is register 2 times 32 plus register 1, where a register 1 of 0 counts as 1. For
// 128 banks, 3 * 32 + 16 = 112, and mode 1 shows 3 * 32 = 96 in the low area. With 32 banks the
// part from register 2 wraps to 0 before register 1 is added, so the record is 3 and not 99.
INSTANTIATE_TEST_SUITE_P(
    Banks, Tessel1Mapping,
    testing::Values(MappingCase{2, 0, 0x01, 0, 0, 1, 1},  // as built
                    MappingCase{1, 0, 0x01, 0, 0, 0, 1},  // single bank: both areas show it
                    MappingCase{32, 0, 0x00, 0, 0, 1, 1}, // bank 0 becomes 1
                    MappingCase{32, 0, 0x20, 0, 0, 1, 1}, // only 5 bits count
                    MappingCase{32, 0, 0x40, 0, 0, 1, 1}, MappingCase{32, 0, 0x60, 0, 0, 1, 1},
                    MappingCase{32, 0, 0x1F, 0, 0, 31, 31},     // top of 32 banks
                    MappingCase{4, 0, 0x05, 0, 0, 1, 5},        // wraps: 5 mod 4
                    MappingCase{64, 0, 0x02, 1, 0, 34, 34},     // register 2 adds 32 in both modes
                    MappingCase{64, 1, 0x02, 1, 32, 34, 34},    // mode 1 maps it at 0x0000 too
                    MappingCase{64, 1, 0x02, 0xFD, 32, 34, 34}, // register 2 keeps 2 bits
                    MappingCase{32, 1, 0x03, 3, 0, 3, 3},       // 32 banks: register 2 has no effect
                    MappingCase{128, 1, 0x10, 3, 96, 112, 112}),
    mapping_name);

TEST_F(Tessel1Test, LowAreaReadRecordsItsBank) {
    auto cart = make_cart<Tessel1>(rom, 64, 1, 0x01);
    cart->setitem(0x4000, 1);
    cart->getitem(0x4100);
    // Register 1 starts at 1, so register 2 at 1 gives 32 + 1.
    EXPECT_EQ(cart->rombank_selected, 33);
    cart->setitem(0x2000, 2); // register writes map banks, they read nothing
    EXPECT_EQ(cart->rombank_selected, 33);
    // In mode 0 the low area shows bank 0, and reading there replaces the recorded 33. Neither
    // register changes, as the saved bytes below confirm.
    cart->getitem(0x0100);
    EXPECT_EQ(cart->rombank_selected, 0);
    MemoryIO io;
    cart->save_state(io);
    EXPECT_EQ(io.data()[0], 0);                              // base block: the last bank read
    EXPECT_EQ(io.data()[4 + stavrin::RAM_BANK_SIZE], 2);     // register 1
    EXPECT_EQ(io.data()[4 + stavrin::RAM_BANK_SIZE + 1], 1); // register 2
}

TEST_F(Tessel1Test, RamEnableRule) {
    auto cart = make_cart<Tessel1>(rom, 2, 1, 0x03);
    // The low four bits decide: 0xA enables, any other value tried here disables, and the high
    // bits are ignored. The list must end on a disabling value, because the dropped write below
    // relies on it.
    for (auto [value, enabled] :
         {std::pair{0x0A, true}, {0x00, false}, {0x1A, true}, {0x0B, false}, {0xFA, true}, {0xA0, false}}) {
        cart->setitem(0x1FFF, static_cast<uint8_t>(value));
        EXPECT_EQ(cart->rambank_enabled, enabled) << value;
    }
    cart->setitem(0xA000, 0x12); // disabled: dropped
    EXPECT_EQ(cart->rambanks[0][0], 0);
    EXPECT_EQ(cart->getitem(0xA000), 0xFF);
    cart->setitem(0x0000, 0x0A);
    cart->setitem(0xA000, 0x12);
    EXPECT_EQ(cart->getitem(0xA000), 0x12);
}

TEST_F(Tessel1Test, RamBanking) {
    auto one = make_cart<Tessel1>(rom, 2, 1, 0x03);
    one->setitem(0x0000, 0x0A);
    one->setitem(0x6000, 1);
    one->setitem(0x4000, 3);
    one->setitem(0xA005, 0x77);
    EXPECT_EQ(one->rambanks[0][5], 0x77);
    // The selection is kept as written and reduced on access: 3 modulo one bank is bank 0.
    EXPECT_EQ(one->rambank_selected, 3);

    auto four = make_cart<Tessel1>(dir.file("four.gb"), 2, 4, 0x03);
    four->setitem(0x0000, 0x0A);
    four->setitem(0x4000, 2);
    four->setitem(0xA005, 0x55); // mode 0: always bank 0
    EXPECT_EQ(four->rambanks[0][5], 0x55);
    // Switching the mode is enough to bring register 2 into use for RAM; the 2 written earlier
    // takes effect without being written again.
    four->setitem(0x6000, 1);
    four->setitem(0xA005, 0x66);
    EXPECT_EQ(four->rambanks[2][5], 0x66);
    EXPECT_EQ(four->getitem(0xA005), 0x66);
}

TEST_F(Tessel1Test, InvalidAddressesLogOnTheModuleLogger) {
    auto cart = make_cart<Tessel1>(rom, 2, 1, 0x01);
    // Construction may log too, and the count below has to be exact.
    rec.logs.clear();
    cart->setitem(0x8000, 1);
    EXPECT_EQ(cart->getitem(0xC000), 0);
    ASSERT_EQ(rec.logs.size(), 2u);
    for (const auto &l : rec.logs) {
        EXPECT_EQ(l.logger, "zemno.core.cartridge.tessel1");
        EXPECT_EQ(l.level, ERROR);
    }
    // Writes log the address in hexadecimal, reads in decimal: 49152 is 0xC000.
    EXPECT_EQ(rec.logs[0].message, "Invalid writing address: 0x8000");
    EXPECT_EQ(rec.logs[1].message, "Reading address invalid: 49152");
}

TEST_F(Tessel1Test, StateRoundTripCarriesTheRegisters) {
    auto cart = make_cart<Tessel1>(rom, 64, 4, 0x03);
    cart->setitem(0x0000, 0x0A);
    cart->setitem(0x2000, 0x07);
    cart->setitem(0x4000, 0x01);
    cart->setitem(0x6000, 0x01);
    // Lands in RAM bank 1 because mode 1 applies register 2 to RAM as well.
    cart->setitem(0xA000, 0x99); // bank 1
    MemoryIO io;
    ASSERT_TRUE(cart->save_state(io));
    // The base block followed by one byte for each register.
    EXPECT_EQ(io.data().size(), 4 + 4 * stavrin::RAM_BANK_SIZE + 2);

    auto other = make_cart<Tessel1>(dir.file("other.gb"), 64, 4, 0x03);
    other->load_state(io, zemno::utils::STATE_VERSION);
    EXPECT_TRUE(rec.reports.empty());
    EXPECT_EQ(other->bank_select_register1, 7);
    EXPECT_EQ(other->bank_select_register2, 1);
    // 1 * 32 + 7 = 39, and 32 in the low area since the mode was restored too. The RAM read below
    // also needs the restored enable.
    EXPECT_EQ(bank_at(*other, 0x4000), 39);
    EXPECT_EQ(bank_at(*other, 0x0000), 32);
    EXPECT_EQ(other->getitem(0xA000), 0x99);
    expect_windows_match(*other);
}

TEST_F(Tessel1Test, Version2StreamSplitsTheSelectedBank) {
    auto cart = make_cart<Tessel1>(rom, 128, 4, 0x03);
    std::vector<uint8_t> block(4 + 4 * stavrin::RAM_BANK_SIZE, 0);
    // 0x45 is 69, or 2 * 32 + 5, so the low five bits go to register 1 and the two above them to
    // register 2.
    block[0] = 0x45;
    block[3] = 1;
    block.push_back(0xEE); // not part of a version 2 block
    MemoryIO io(block);
    cart->load_state(io, 2);
    // The stream must stop right before the extra byte; reading on would take it from whatever
    // follows the cartridge block.
    EXPECT_EQ(io.position(), 4 + 4 * stavrin::RAM_BANK_SIZE);
    EXPECT_EQ(cart->bank_select_register1, 5);
    EXPECT_EQ(cart->bank_select_register2, 2);
    // In mode 1 the RAM bank follows the derived register 2, although the block's own RAM bank
    // byte is 0.
    EXPECT_EQ(cart->rambank_selected, 2);
    // The base block's byte is kept as read, apart from the banks the windows map.
    EXPECT_EQ(cart->rombank_selected, 0x45);
    // Saved before any ROM read, since a read would put its own bank into the first byte.
    MemoryIO saved;
    ASSERT_TRUE(cart->save_state(saved));
    EXPECT_EQ(saved.data()[0], 0x45);
    EXPECT_EQ(bank_at(*cart, 0x4000), 0x45);
    expect_windows_match(*cart);
}

TEST_F(Tessel1Test, LoadedModeOtherThanOneIsModeZero) {
    auto cart = make_cart<Tessel1>(rom, 64, 1, 0x01);
    // Starts in mode 1 so that a mode left unchanged by the load would show: register 2 at 1 would
    // then put bank 32 at 0x0000.
    cart->setitem(0x6000, 0x01);
    std::vector<uint8_t> block(4 + stavrin::RAM_BANK_SIZE + 2, 0);
    block[3] = 2;                 // mode byte
    block[4 + stavrin::RAM_BANK_SIZE] = 1; // register 1
    block[5 + stavrin::RAM_BANK_SIZE] = 1; // register 2
    MemoryIO io(block);
    cart->load_state(io, zemno::utils::STATE_VERSION);
    EXPECT_EQ(bank_at(*cart, 0x0000), 0);
    EXPECT_EQ(bank_at(*cart, 0x4000), 33);
}

TEST_F(Tessel1Test, TruncatedRegisterBytesChangeNothing) {
    auto cart = make_cart<Tessel1>(rom, 64, 1, 0x01);
    std::vector<uint8_t> block(4 + stavrin::RAM_BANK_SIZE + 1, 0);
    // Register 1 arrives but register 2 does not. Both must be read before either is stored, so
    // the 9 is discarded and register 1 keeps its starting value.
    block[4 + stavrin::RAM_BANK_SIZE] = 9;
    MemoryIO io(block);
    cart->load_state(io, zemno::utils::STATE_VERSION);
    ASSERT_EQ(rec.reports.size(), 1u);
    EXPECT_EQ(rec.reports[0].context, tessel1::CONTEXT_LOAD_STATE);
    EXPECT_EQ(cart->bank_select_register1, 1);
    EXPECT_EQ(bank_at(*cart, 0x4000), 1);
}

} // namespace
