/*
 * Exercises the common cartridge base through BaseMBC and the simplest cartridge type, ROMOnly.
 * Bank selections are plain fields, and update_mapping turns them into the ROM windows that reads
 * go through; RAM reads reduce their selection at the time of access. RAM contents leave the
 * cartridge in two ways, as a battery file written by stop and as part of a save-state block, with
 * the clock's block appended when there is a clock. The tests also cover bounds on banks and
 * addresses, and header text decoding.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include <filesystem>

#include "cartridge_fixture.hpp"
#include "case_names.hpp"
#include "core/cartridge/stavrin.hpp"
#include "errors.hpp"
#include "utils.hpp"

using namespace cartkit;
using zemno::host::DEBUG;
using zemno::host::ERROR;
using zemno::host::INFO;
using zemno::host::WARNING;
using zemno::utils::MemoryIO;

namespace {

class StavrinTest : public testing::Test {
  protected:
    // Must precede rom, whose initializer uses it.
    TempDir dir;
    HostRecorder rec;
    std::string rom = dir.file("game.gb");
};

TEST_F(StavrinTest, UpperWindowWrapsAroundTheROM) {
    auto cart = make_cart<BaseMBC>(rom, 2);
    EXPECT_EQ(bank_at(*cart, 0x4000), 1);
    expect_windows_match(*cart);
    // The selection is taken modulo the bank count: with two banks, 2 shows bank 0 and 3 shows
    // bank 1. The base class does not turn 0 into 1; that is left to cartridge types such as
    // ROMOnly.
    for (auto [selected, shown] : {std::pair{2, 0}, {3, 1}, {0, 0}}) {
        cart->rombank_selected = static_cast<uint16_t>(selected);
        // Assigning the field alone does not move the window; the mapping has to be recomputed
        // after it.
        cart->update_mapping();
        EXPECT_EQ(bank_at(*cart, 0x4000), shown) << "selected " << selected;
        expect_windows_match(*cart);
    }
}

struct RomOnlyBankCase {
    uint8_t value;
    int bank;
    // Differs from bank because the value is logged before it is reduced to its low bit, but after
    // 0 has been replaced by 1.
    unsigned logged; // v of the debug line
};

// Has to live in the namespace of RomOnlyBankCase for GoogleTest to find it.
void PrintTo(const RomOnlyBankCase &c, std::ostream *os) {
    *os << "write " << casenames::hex_literal(c.value) << " {bank=" << c.bank
        << ", logged=" << casenames::hex_literal(c.logged) << "}";
}

class RomOnlyBanks : public StavrinTest, public testing::WithParamInterface<RomOnlyBankCase> {};

TEST_P(RomOnlyBanks, OnlyTheLowBitSelects) {
    // Four banks are needed to tell the mask from the wrap: with two, 0x02 would give bank 0
    // either way, but with four it would show bank 2 if more than the low bit counted.
    for (size_t banks : {2, 4}) {
        auto cart = make_cart<ROMOnly>(rom, banks);
        cart->setitem(0x2100, GetParam().value);
        EXPECT_EQ(cart->rombank_selected, GetParam().bank);
        EXPECT_EQ(bank_at(*cart, 0x4000), GetParam().bank);
        expect_windows_match(*cart);
        char line[64];
        std::snprintf(line, sizeof line, "Switching bank 0x2100, 0x%02x", GetParam().logged);
        EXPECT_TRUE(logged_at(rec, DEBUG, line)) << line;
    }
}

// 0x00 is turned into 1, yet 0x02 still reaches bank 0, since the zero check comes before the low
// bit is taken.
INSTANTIATE_TEST_SUITE_P(Values, RomOnlyBanks,
                         testing::Values(RomOnlyBankCase{0x00, 1, 1}, RomOnlyBankCase{0x01, 1, 1},
                                         RomOnlyBankCase{0x02, 0, 2}, RomOnlyBankCase{0x03, 1, 3},
                                         RomOnlyBankCase{0xFF, 1, 0xFF}),
                         [](const auto &info) {
                             return "Write" + casenames::hex(info.param.value) + "_Bank" +
                                    std::to_string(info.param.bank);
                         });

TEST_F(StavrinTest, RomOnlyOtherWritesWarnAndRamWritesIgnoreTheEnable) {
    auto cart = make_cart<ROMOnly>(rom, 2);
    cart->setitem(0x0000, 0x0A);
    cart->setitem(0x4000, 0x01);
    EXPECT_TRUE(logged_at(rec, WARNING, "Unexpected write to 0x0000, value: 0x0a"));
    EXPECT_TRUE(logged_at(rec, WARNING, "Unexpected write to 0x4000, value: 0x01"));
    EXPECT_FALSE(cart->rambank_enabled);
    EXPECT_EQ(cart->rombank_selected, 1);

    // A write reaches RAM with the enable off, while a read from the same address answers 0xFF, so
    // the stored byte has to be checked in rambanks directly.
    cart->setitem(0xA123, 0x5A);
    EXPECT_EQ(cart->rambanks[0][0x123], 0x5A);
    EXPECT_EQ(cart->getitem(0xA123), 0xFF); // reads stay disabled
    // A bank number from a loaded state is reduced like the read path reduces it.
    cart->rambank_selected = 17;
    cart->setitem(0xA001, 0x66);
    EXPECT_EQ(cart->rambanks[0][1], 0x66);
}

TEST_F(StavrinTest, RamWindow) {
    auto cart = make_cart<BaseMBC>(rom, 2, 4);
    for (int b = 0; b < 4; ++b)
        cart->rambanks[b][0x10] = static_cast<uint8_t>(0xB0 + b);
    cart->rambank_selected = 1;
    EXPECT_EQ(cart->getitem(0xA010), 0xFF);
    cart->rambank_enabled = 1;
    // 5 modulo 4 banks is 1, hence the marker 0xB1.
    cart->rambank_selected = 5;
    EXPECT_EQ(cart->getitem(0xA010), 0xB1);
    // With no clock fitted, 0x08 to 0x0C are ordinary bank numbers reduced modulo 4, so 8 gives
    // bank 0 and 12 gives bank 0 again.
    int expected[] = {0, 1, 2, 3, 0};
    for (int reg = 0x08; reg <= 0x0C; ++reg) {
        cart->rambank_selected = static_cast<uint16_t>(reg);
        EXPECT_EQ(cart->getitem(0xA010), 0xB0 + expected[reg - 0x08]) << "register " << reg;
    }
}

TEST_F(StavrinTest, ClockRegistersAnswerOnlyWithRamEnabled) {
    FakeClock clock(1e9);
    auto cart = make_cart<BaseMBC>(rom, 2, 4, 0x10, true);
    // With a clock fitted, this selection addresses the seconds register instead of RAM bank 0.
    // The RAM enable is tested first, so it hides the clock too.
    cart->rambank_selected = 0x08;
    EXPECT_EQ(cart->getitem(0xA000), 0xFF);
    clock.advance(42);
    cart->horolin->writecommand(0x01);
    cart->rambank_enabled = 1;
    EXPECT_EQ(cart->getitem(0xA000), 42);
}

TEST_F(StavrinTest, InvalidReadsAnswerZero) {
    auto cart = make_cart<BaseMBC>(rom, 2);
    EXPECT_EQ(cart->getitem(0x8000), 0);
    EXPECT_EQ(cart->getitem(0xC000), 0);
    // The address is logged in decimal: 32768 is 0x8000.
    EXPECT_TRUE(logged_at(rec, ERROR, "Reading address invalid: 32768"));
    EXPECT_TRUE(logged_at(rec, ERROR, "Reading address invalid: 49152"));
}

TEST_F(StavrinTest, BaseWritesAreReportedAndDropped) {
    auto cart = make_cart<BaseMBC>(rom, 2);
    // The base class has no write behaviour of its own; the call returns after reporting, without
    // an exception, and the selection keeps its starting value of 1.
    cart->setitem(0x2000, 3);
    ASSERT_EQ(rec.reports.size(), 1u);
    EXPECT_EQ(rec.reports[0].context, stavrin::CONTEXT_BASE_SETITEM);
    EXPECT_EQ(rec.reports[0].message, stavrin::MSG_CANNOT_SET_ITEM);
    EXPECT_EQ(cart->rombank_selected, 1);
}

TEST_F(StavrinTest, RamBankCountOutsideOneToSixteenIsRefused) {
    for (int count : {0, -1, 17}) {
        try {
            make_cart<BaseMBC>(rom, 2, count);
            ADD_FAILURE() << count;
        } catch (const zemno::Error &e) {
            EXPECT_EQ(e.type(), zemno::ErrorType::Value);
        }
    }
    // A refused count must not leave a battery file behind.
    EXPECT_FALSE(std::filesystem::exists(rom + ".ram"));
}

TEST_F(StavrinTest, BatteryRoundTripAcrossTwoCartridges) {
    {
        auto cart = make_cart<ROMOnly>(rom, 2);
        EXPECT_TRUE(logged_at(rec, INFO, stavrin::LOG_NO_RAM_FILE));
        cart->setitem(0xA123, 0x42);
        // The last address of the RAM window, offset 0x1FFF of the bank, guards against a save
        // that is one byte short.
        cart->setitem(0xBFFF, 0x24);
        cart->stop();
        cart->stop(); // each call rewrites the file
    }
    auto bytes = read_bytes(rom + ".ram");
    ASSERT_EQ(bytes.size(), stavrin::RAM_BANK_SIZE);
    EXPECT_EQ(bytes[0x123], 0x42);
    EXPECT_FALSE(std::filesystem::exists(rom + ".ram.tmp"));

    auto again = make_cart<ROMOnly>(rom, 2);
    EXPECT_EQ(again->rambanks[0][0x123], 0x42);
    EXPECT_EQ(again->rambanks[0][0x1FFF], 0x24);
    EXPECT_TRUE(rec.logged(stavrin::LOG_RAM_LOADED));
}

TEST_F(StavrinTest, ShortBatteryFileLoadsWhatIsThere) {
    // One full bank of 8192 bytes plus 100 makes 8292, so the data ends inside bank 1 after offset
    // 99 and the rest stays zero. A short clock file, in contrast, is dropped as a whole.
    std::vector<uint8_t> file(stavrin::RAM_BANK_SIZE + 100, 0x77);
    write_bytes(rom + ".ram", file);
    auto cart = make_cart<BaseMBC>(rom, 2, 4);
    EXPECT_EQ(cart->rambanks[0][0], 0x77);
    EXPECT_EQ(cart->rambanks[1][99], 0x77);
    EXPECT_EQ(cart->rambanks[1][100], 0x00);
    EXPECT_EQ(cart->rambanks[3][0], 0x00);
    bool warned = false;
    for (const auto &l : rec.logs)
        warned |= l.level == WARNING && l.message.find("holds 8292 of 32768 bytes") != std::string::npos;
    EXPECT_TRUE(warned);
}

TEST_F(StavrinTest, FailedBatteryWriteKeepsTheOldFileAndStillWritesTheClock) {
    FakeClock clock(1e9);
    const std::vector<uint8_t> old(stavrin::RAM_BANK_SIZE, 0x11);
    write_bytes(rom + ".ram", old);
    auto cart = make_cart<BaseMBC>(rom, 2, 1, 0x10, true);
    cart->rambanks[0][0] = 0x99;
    try {
        // The battery file needs 8192 bytes and the clock file 6, so a limit of 100 fails the
        // first and lets the second through. stop must raise the battery error without skipping
        // the clock.
        FileSizeLimit full(100); // room for the clock file, not for the battery file
        cart->stop();
        ADD_FAILURE() << "stop() should raise";
    } catch (const zemno::Error &e) {
        EXPECT_EQ(e.type(), zemno::ErrorType::OS);
        EXPECT_EQ(e.errnum(), EFBIG);
        EXPECT_EQ(e.path(), rom + ".ram"); // the file being saved, not the temporary one
    }
    EXPECT_EQ(read_bytes(rom + ".ram"), old);
    EXPECT_EQ(read_bytes(rom + ".horolin").size(), horolin::BLOCK_SIZE);
}

TEST_F(StavrinTest, StateBlockRoundTrip) {
    auto cart = make_cart<BaseMBC>(rom, 4, 4);
    for (int b = 0; b < 4; ++b)
        cart->rambanks[b][0x1FFF] = static_cast<uint8_t>(b + 1);
    // The block has one byte for the ROM selection, so 0x123 comes back as 0x23. That is 35, which
    // shows bank 3 of 4.
    cart->rombank_selected = 0x123;
    cart->rambank_selected = 2;
    cart->rambank_enabled = 1;
    MemoryIO io;
    ASSERT_TRUE(cart->save_state(io));
    // Four header bytes, then the RAM banks in order.
    ASSERT_EQ(io.data().size(), 4 + 4 * stavrin::RAM_BANK_SIZE);

    auto other = make_cart<BaseMBC>(dir.file("other.gb"), 4, 4);
    // Clears what construction logged, so the message found below comes from load_state.
    rec.logs.clear();
    other->load_state(io, zemno::utils::STATE_VERSION);
    EXPECT_TRUE(rec.reports.empty());
    EXPECT_TRUE(logged_at(rec, DEBUG, stavrin::LOG_RAM_LOADED));
    EXPECT_EQ(other->rombank_selected, 0x23);
    EXPECT_EQ(other->rambank_selected, 2);
    EXPECT_EQ(other->rambank_enabled, 1);
    EXPECT_EQ(bank_at(*other, 0x4000), 0x23 % 4);
    expect_windows_match(*other);
    for (int b = 0; b < 4; ++b)
        EXPECT_EQ(other->rambanks[b][0x1FFF], b + 1);
}

TEST_F(StavrinTest, EnableByteIsKeptAsRead) {
    auto cart = make_cart<BaseMBC>(rom, 2);
    std::vector<uint8_t> block(4 + stavrin::RAM_BANK_SIZE, 0);
    // The third header byte is the RAM enable. Any nonzero value enables, and the value is not
    // normalised to 1, so saving again reproduces the input byte.
    block[2] = 0x07;
    MemoryIO in(block);
    cart->load_state(in, zemno::utils::STATE_VERSION);
    EXPECT_TRUE(cart->rambank_enabled);
    MemoryIO out;
    cart->save_state(out);
    EXPECT_EQ(out.data()[2], 0x07);
}

TEST_F(StavrinTest, ClockCartridgeBlockEndsWithTheClockBlock) {
    FakeClock clock(1e9);
    auto cart = make_cart<BaseMBC>(rom, 2, 1, 0x10, true);
    cart->horolin->halt = 1;
    MemoryIO io;
    ASSERT_TRUE(cart->save_state(io));
    ASSERT_EQ(io.data().size(), 4 + stavrin::RAM_BANK_SIZE + horolin::BLOCK_SIZE);
    auto clock_block = cart->horolin->block();
    // The clock block sits at the very end, after header and RAM, and holds the same bytes that
    // stop writes to the clock file.
    EXPECT_TRUE(std::equal(clock_block.begin(), clock_block.end(), io.data().end() - horolin::BLOCK_SIZE));
    cart->stop();
    auto file = read_bytes(rom + ".horolin");
    EXPECT_TRUE(std::equal(file.begin(), file.end(), io.data().end() - horolin::BLOCK_SIZE));
}

TEST_F(StavrinTest, TruncatedStateBlockChangesNothing) {
    auto cart = make_cart<BaseMBC>(rom, 4, 1);
    cart->rambanks[0][0] = 0x55;
    // The header is complete but RAM ends after 100 bytes. Had the header been applied early, bank
    // 3 would be selected; had RAM been filled while reading, its first byte would be 0x03.
    MemoryIO io(std::vector<uint8_t>(4 + 100, 0x03));
    cart->load_state(io, zemno::utils::STATE_VERSION);
    ASSERT_EQ(rec.reports.size(), 1u);
    EXPECT_EQ(rec.reports[0].context, stavrin::CONTEXT_BASE_LOAD_STATE);
    EXPECT_EQ(cart->rombank_selected, 1);
    EXPECT_EQ(cart->rambanks[0][0], 0x55);
}

TEST_F(StavrinTest, OverrideItem) {
    auto cart = make_cart<BaseMBC>(rom, 4);
    const uint8_t old = cart->getitem(0x0147);
    cart->overrideitem(0, 0x0147, 0x01);
    EXPECT_EQ(cart->getitem(0x0147), 0x01);
    // The low window must show the new byte without a call to update_mapping.
    EXPECT_EQ(cart->rom_low[0x0147], 0x01);
    EXPECT_TRUE(logged_at(rec, DEBUG,
                          "Performing overwrite on address: 0x0:0x147. New value: 0x1 Old value: " +
                              std::to_string(old)));
    // The address is an offset within the bank, so 0x0100 in bank 3 is read at 0x4100 once that
    // bank is mapped.
    cart->overrideitem(3, 0x0100, 0xAB);
    cart->rombank_selected = 3;
    cart->update_mapping();
    EXPECT_EQ(cart->getitem(0x4100), 0xAB);

    // One past the last offset of a bank, which ends at 0x3FFF.
    cart->overrideitem(0, 0x4000, 0x02);
    EXPECT_TRUE(logged_at(rec, ERROR, "Invalid override address: 0x4000"));
    // 2^40 has 32 zero low bits, so narrowing it before the range check would turn it into the
    // valid bank 0. The first bytes, which equal their bank numbers, show that no bank was
    // touched.
    for (int64_t bank : {int64_t{4}, int64_t{-1}, int64_t{1} << 40})
        cart->overrideitem(bank, 0x0000, 0xEE);
    for (size_t b = 0; b < 4; ++b)
        EXPECT_EQ(cart->rombanks[b][0], b);
    int bank_errors = 0;
    for (const auto &l : rec.logs)
        bank_errors += l.level == ERROR && l.message.rfind("Invalid override bank", 0) == 0;
    EXPECT_EQ(bank_errors, 3);
}

TEST_F(StavrinTest, GameName) {
    struct Case {
        std::vector<uint8_t> title;
        std::string name;
    };
    for (const auto &c :
         {Case{{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N'}, "ABCDEFGHIJKLMN"},
          Case{{'A', 'B', 0, 'C'}, std::string("AB\0C", 4)}, Case{{'T', 'E', 'T', 'R', 'I', 'S'}, "TETRIS"},
          Case{{'P', 0xE9, ' '}, "P\xC3\xA9 "}}) {
        romkit::RomLayout layout;
        layout.title = "";
        layout.data[0x134] = c.title;
        layout.data[0x142] = {'X', 0x80}; // outside the title
        BaseMBC cart(rom, make_rombanks(romkit::build_rom(layout)), 1, 0, false, false, false);
        EXPECT_EQ(cart.gamename, c.name);
    }
}

TEST_F(StavrinTest, TextForm) {
    romkit::RomLayout layout;
    layout.title = "HELLO";
    layout.data[0x143] = {0x80};
    BaseMBC cart(rom, make_rombanks(romkit::build_rom(layout)), 4, 0x13, true, true, false);
    // The filename line holds the battery file's path, not the ROM's.
    EXPECT_EQ(cart.repr(), "Cartridge:\nFilename: " + rom +
                               ".ram\nGame name: HELLO\nGB Color: True\nCartridge type: 0x13\n"
                               "Number of ROM banks: 2\nActive ROM bank: 1\nNumber of RAM banks: 16\n"
                               "Active RAM bank: 0\nBattery: True\nHorolin: None");
}

} // namespace
