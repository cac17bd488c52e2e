/*
 * Builds ROM images, writes them to a temporary file and loads them, checking the controller
 * chosen, bank counts, features, log lines and errors. The loader tests share one path that each
 * write replaces, so an image must be written before it is loaded. The second half makes log calls
 * fail: operations on a loaded cartridge must report the failure once and carry on without
 * throwing, whereas the loader and the constructors must throw.
 */
#include <gtest/gtest.h>

#include <typeinfo>

#include "cartridge_fixture.hpp"
#include "case_names.hpp"
#include "core/cartridge/cartridge.hpp"
#include "core/cartridge/tessel1.hpp"
#include "core/cartridge/tessel2.hpp"
#include "core/cartridge/tessel3.hpp"
#include "core/cartridge/tessel5.hpp"
#include "errors.hpp"

using namespace cartkit;
using zemno::ErrorType;
using zemno::host::DEBUG;
using zemno::host::INFO;

namespace {

// Maps a table entry to the class expected from the loader. Comparing it with typeid(*cart) tests
// the dynamic type, so a derived or sibling class does not pass.
const std::type_info &controller_type(Controller kind) {
    switch (kind) {
    case Controller::ROMOnly:
        return typeid(ROMOnly);
    case Controller::Tessel1:
        return typeid(Tessel1);
    case Controller::Tessel2:
        return typeid(Tessel2);
    case Controller::Tessel3:
        return typeid(Tessel3);
    case Controller::Tessel5:
        return typeid(Tessel5);
    }
    // No object has type void, so a controller missing from the switch makes the comparison fail.
    return typeid(void);
}

// Members are initialised in declaration order: dir has to stay above rom, whose initialiser asks
// it for a path.
class LoaderTest : public testing::Test {
  protected:
    TempDir dir;
    HostRecorder rec;
    std::string rom = dir.file("game.gb");

    void write(std::vector<uint8_t> image) { write_bytes(rom, image); }
    void write(uint8_t type, uint8_t ram_code, size_t banks = 2) { write(banked_rom(banks, type, ram_code)); }

    // The error type and message of load_cartridge(rom).
    std::pair<ErrorType, std::string> failure() {
        try {
            load_cartridge(rom);
        } catch (const zemno::Error &e) {
            // Returns both parts together so that a test can compare them in one expectation.
            return {e.type(), e.what()};
        }
        // ADD_FAILURE records the failure but does not leave the function, so a pair still has to
        // be returned.
        ADD_FAILURE() << "load_cartridge did not fail";
        return {ErrorType::Runtime, ""};
    }
};

TEST_F(LoaderTest, RomOnlyOfTwoBanks) {
    write(0x00, 0x00);
    auto cart = load_cartridge(rom);
    EXPECT_EQ(typeid(*cart), typeid(ROMOnly));
    EXPECT_EQ(cart->external_rom_count, 2);
    // RAM code 0x00 still yields one RAM bank; the count never tells whether the cartridge type
    // has RAM.
    EXPECT_EQ(cart->external_ram_count, 1);
    // The suffix is appended to the whole path, giving game.gb.ram, and does not replace the
    // extension.
    EXPECT_EQ(cart->filename, rom + ".ram");
    EXPECT_EQ(cart->gamename, "TEST");
    EXPECT_TRUE(logged_at(rec, DEBUG, "Loading ROM file: 32768 bytes"));
    // With no features to list, the line keeps the separator after the controller name.
    EXPECT_TRUE(logged_at(rec, INFO, "Cartridge type: 0x00 - ROMOnly, "));
    EXPECT_TRUE(logged_at(rec, INFO, "Cartridge size: 2 ROM banks of 16KB, 1 RAM banks of 8KB"));
    expect_windows_match(*cart);
}

TEST_F(LoaderTest, EveryTypeOfTheTable) {
    for (const auto &row : cartridge::CARTRIDGE_TABLE) {
        // RAM code 0x03 stands for 4 banks, and the count is expected to be 4 for each row,
        // including those without SRAM.
        write(row.carttype, 0x03);
        auto cart = load_cartridge(rom);
        EXPECT_EQ(typeid(*cart), controller_type(row.controller)) << int(row.carttype);
        EXPECT_EQ(cart->carttype, row.carttype);
        EXPECT_EQ(cart->battery, row.battery);
        EXPECT_EQ(cart->horolin_enabled, row.horolin);
        // The clock object must exist exactly when the row asks for it; otherwise the pointer is
        // null.
        EXPECT_EQ(cart->horolin != nullptr, row.horolin);
        EXPECT_EQ(cart->external_ram_count, 4);
    }
    for (uint8_t type : {0x1C, 0x1D, 0x1E}) {
        // Types 0x1C to 0x1E carry the same features as 0x19 to 0x1B, three lower. 0x1E, for
        // example, must match 0x1B in RAM, battery and clock.
        auto same = *find_cartridge_type(static_cast<uint8_t>(type - 3));
        auto row = *find_cartridge_type(type);
        EXPECT_EQ(row.controller, Controller::Tessel5);
        EXPECT_EQ(std::tie(row.sram, row.battery, row.horolin),
                  std::tie(same.sram, same.battery, same.horolin));
    }
}

TEST_F(LoaderTest, TypeLineLabels) {
    for (auto [type, line] :
         {std::pair<uint8_t, const char *>{0x10, "Cartridge type: 0x10 - Tessel3, SRAM, Battery, Horolin"},
          {0x0F, "Cartridge type: 0x0f - Tessel3, Battery, Horolin"},
          {0x01, "Cartridge type: 0x01 - Tessel1, "},
          {0x1B, "Cartridge type: 0x1b - Tessel5, SRAM, Battery"}}) {
        // The labels follow the fixed order SRAM, Battery, Horolin and the type is printed in
        // lower-case hex, so 0x0F shows as 0x0f.
        write(type, 0x04);
        load_cartridge(rom);
        EXPECT_TRUE(logged_at(rec, INFO, line)) << line;
    }
    EXPECT_TRUE(logged_at(rec, INFO, "Cartridge size: 2 ROM banks of 16KB, 16 RAM banks of 8KB"));
}

TEST_F(LoaderTest, RamSizeCodes) {
    // Codes 0x00 and 0x02 both give one bank, so the count cannot be turned back into the code.
    for (auto [code, banks] : {std::pair{0x00, 1}, {0x02, 1}, {0x03, 4}, {0x04, 16}}) {
        write(0x1B, static_cast<uint8_t>(code));
        EXPECT_EQ(load_cartridge(rom)->external_ram_count, banks) << code;
    }
    // Codes without an entry raise a key error that carries the code itself, here even for a plain
    // ROM type. There is no fallback to a default size.
    for (uint8_t code : {0x01, 0x05, 0x06, 0xFF}) {
        write(0x00, code);
        try {
            load_cartridge(rom);
            // Reached only if the load succeeds; the failure is recorded with the code and the
            // loop goes on to the next one.
            ADD_FAILURE() << int(code);
        } catch (const zemno::Error &e) {
            EXPECT_EQ(e.key(), code);
            EXPECT_EQ(e.type(), ErrorType::Key);
        }
    }
    write(0x20, 0x05); // both wrong: the RAM code is looked up first
    try {
        load_cartridge(rom);
        ADD_FAILURE();
    } catch (const zemno::Error &e) {
        EXPECT_EQ(e.key(), 0x05);
    }
}

TEST_F(LoaderTest, TypesWithoutARow) {
    for (auto [type, message] : {std::pair<uint8_t, const char *>{0x04, "Catridge type invalid: 4"},
                                 {0x07, "Catridge type invalid: 7"},
                                 {0x0B, "Catridge type invalid: 11"},
                                 {0x20, "Catridge type invalid: 32"},
                                 {0xFF, "Catridge type invalid: 255"}}) {
        // The RAM code is valid here, so the error can come only from the type. The message gives
        // the type in decimal: 0x0B appears as 11.
        write(type, 0x00);
        EXPECT_EQ(failure(), std::make_pair(ErrorType::Generic, std::string(message)));
    }
}

TEST_F(LoaderTest, FileSizes) {
    write(banked_rom(1, 0x01)); // one bank holds the header
    auto one = load_cartridge(rom);
    EXPECT_EQ(one->external_rom_count, 1);
    // With a single bank the upper window has nothing else to show, so it reads as bank 0.
    EXPECT_EQ(bank_at(*one, 0x4000), 0);

    romkit::RomLayout layout;
    layout.rom_banks = 8; // header says 128 KiB; the file length wins
    auto image = romkit::build_rom(layout);
    // Cuts the image to 4 * 16 KiB while the header still claims eight banks. The header bytes are
    // untouched, so its checksum stays valid.
    image.resize(4 * romkit::BANK_SIZE);
    write(image);
    EXPECT_EQ(load_cartridge(rom)->external_rom_count, 4);

    // None of these is a whole, non-zero number of 16 KiB banks: one byte too many, half a bank,
    // an empty file, and one and a half banks.
    for (size_t size : {size_t{16385}, size_t{8192}, size_t{0}, size_t{3 * 8192}}) {
        auto bad = banked_rom(2);
        bad.resize(size);
        write(bad);
        EXPECT_EQ(failure().first, ErrorType::Value) << size;
    }
}

TEST_F(LoaderTest, HeaderChecksum) {
    auto image = banked_rom(2);
    // Flipping one bit of the stored checksum is enough for a mismatch, since the bytes it covers
    // are unchanged.
    image[0x14D] ^= 0x01;
    write(image);
    EXPECT_EQ(failure(), std::make_pair(ErrorType::Generic, std::string(cartridge::MSG_CHECKSUM_MISMATCH)));

    std::vector<uint8_t> zeros(romkit::BANK_SIZE, 0);
    RomBanks banks = make_rombanks(zeros);
    EXPECT_FALSE(validate_checksum(banks));
    // The header checksum starts at 0 and subtracts each byte and 1 more over the 25 bytes 0x134
    // to 0x14C. With zero bytes that is -25, which is 0xE7 in eight bits; the stored 0 therefore
    // failed above.
    banks[0][0x14D] = 0xE7;
    EXPECT_TRUE(validate_checksum(banks));
}

TEST_F(LoaderTest, MissingFile) {
    // Nothing has been written to the path in the fresh directory, so opening it fails; the
    // message includes the full path.
    EXPECT_EQ(failure(),
              std::make_pair(ErrorType::FileNotFound, "[Errno 2] No such file or directory: '" + rom + "'"));
}

TEST_F(LoaderTest, PatchesReachTheFastPath) {
    write(0x01, 0x00, 4);
    auto cart = load_cartridge(rom);
    // The second argument is an offset within the bank. Bank 1 is the one shown at 0x4000 after
    // loading, so offset 0x10 is address 0x4010 and index 0x10 of rom_high.
    cart->overrideitem(1, 0x0010, 0xC9);
    // Fails if the patch went to a copy of the bank, since rom_high is read directly without
    // getitem.
    EXPECT_EQ(cart->rom_high[0x10], 0xC9);
    EXPECT_EQ(cart->getitem(0x4010), 0xC9);
}

} // namespace

// ---- failing log calls ----------------------------------------------------------------

namespace {

// An operation of a cartridge (type 0x10: Tessel3 with RAM and clock, or another
// controller) that logs, and the name its failing log call is reported under.
struct LogFailureCase {
    const char *name;
    uint8_t carttype;
    const char *context;
    void (*operation)(BaseMBC &cart);
};

void PrintTo(const LogFailureCase &c, std::ostream *os) {
    *os << c.name << " {carttype=" << casenames::hex_literal(c.carttype) << ", context=" << c.context << "}";
}

class FailingLogCalls : public testing::TestWithParam<LogFailureCase> {};

// The operation runs with logging broken and its own expectations inside, so a case checks both
// the report and what the operation still does.
TEST_P(FailingLogCalls, AreReportedUnderTheOperation) {
    const LogFailureCase &c = GetParam();
    TempDir dir;
    const std::string rom = dir.file("game.gb");
    // Four ROM banks and RAM code 0x03 for four RAM banks; the save case depends on that RAM
    // count.
    write_bytes(rom, banked_rom(4, c.carttype, 0x03));
    HostRecorder rec;
    auto cart = load_cartridge(rom);
    // Has to come after load_cartridge, because a failing log call makes the loader throw and
    // there would be no cartridge to test.
    rec.fail_logs = true;
    c.operation(*cart);
    // ASSERT stops the test here, since the next lines index the first report. Exactly one report
    // also means that the failing call was not repeated.
    ASSERT_EQ(rec.reports.size(), 1u);
    EXPECT_EQ(rec.reports[0].context, c.context);
    EXPECT_EQ(rec.reports[0].message, HostRecorder::MSG_LOG_FAILED);
}

// Each operation is given an input that makes it log, such as a read at 0x8000, outside the ROM
// windows. The lambdas capture nothing, which lets them convert to the plain function pointer of
// the case.
INSTANTIATE_TEST_SUITE_P(
    Operations, FailingLogCalls,
    testing::Values(LogFailureCase{"BaseMBCGetitem", 0x10, stavrin::CONTEXT_BASE_GETITEM,
                                   [](BaseMBC &c) { EXPECT_EQ(c.getitem(0x8000), 0); }},
                    LogFailureCase{"BaseMBCOverrideitem", 0x10, stavrin::CONTEXT_BASE_OVERRIDEITEM,
                                   [](BaseMBC &c) {
                                       const uint8_t old = c.rombanks[1][0x100];
                                       // XOR with 0xFF changes every bit, so a patch that did go
                                       // through could not pass as the old value.
                                       c.overrideitem(1, 0x100, old ^ 0xFF); // the patch follows its log line
                                       EXPECT_EQ(c.rombanks[1][0x100], old);
                                   }},
                    LogFailureCase{"BaseMBCSaveRam", 0x10, stavrin::CONTEXT_BASE_SAVE_RAM,
                                   [](BaseMBC &c) {
                                       zemno::utils::MemoryIO io;
                                       c.save_ram(io);
                                       // The save is complete despite the failed log call: all
                                       // four RAM banks are written.
                                       EXPECT_EQ(io.data().size(), 4 * stavrin::RAM_BANK_SIZE);
                                   }},
                    LogFailureCase{"ROMOnlySetitem", 0x00, stavrin::CONTEXT_ROMONLY_SETITEM,
                                   [](BaseMBC &c) { c.setitem(0x0000, 1); }},
                    LogFailureCase{"Tessel1Getitem", 0x01, tessel1::CONTEXT_GETITEM,
                                   [](BaseMBC &c) { EXPECT_EQ(c.getitem(0xC000), 0); }},
                    LogFailureCase{"Tessel1Setitem", 0x01, tessel1::CONTEXT_SETITEM,
                                   [](BaseMBC &c) { c.setitem(0x8000, 1); }},
                    LogFailureCase{"Tessel3Setitem", 0x10, tessel3::CONTEXT_SETITEM,
                                   [](BaseMBC &c) { c.setitem(0x0000, 0x0B); }},
                    LogFailureCase{"Tessel5Setitem", 0x19, tessel5::CONTEXT_SETITEM,
                                   [](BaseMBC &c) { c.setitem(0x6000, 1); }},
                    LogFailureCase{"HorolinWritecommand", 0x10, horolin::CONTEXT_WRITECOMMAND,
                                   [](BaseMBC &c) { c.horolin->writecommand(2); }},
                    LogFailureCase{"HorolinGetregister", 0x10, horolin::CONTEXT_GETREGISTER,
                                   [](BaseMBC &c) { EXPECT_EQ(c.horolin->getregister(0x0D), 0); }},
                    LogFailureCase{"HorolinSetregister", 0x10, horolin::CONTEXT_SETREGISTER,
                                   [](BaseMBC &c) {
                                       // An unchanged timezero afterwards shows that the failed
                                       // log call ended setregister before it adjusted the clock.
                                       const double zero = c.horolin->timezero;
                                       c.horolin->setregister(0x08,
                                                              0); // unlatched: the info line comes first
                                       EXPECT_EQ(c.horolin->timezero, zero);
                                   }},
                    LogFailureCase{"HorolinLatch", 0x10, horolin::CONTEXT_LATCH_HOROLIN,
                                   [](BaseMBC &c) {
                                       // About eleven and a half days ahead, so the elapsed time
                                       // is negative whatever the small delay between the two
                                       // calls.
                                       c.horolin->timezero = host_time() + 1e6; // in the future: a warning
                                       c.horolin->latch_horolin();
                                   }},
                    LogFailureCase{"HorolinSaveState", 0x10, horolin::CONTEXT_SAVE_STATE,
                                   [](BaseMBC &c) {
                                       zemno::utils::MemoryIO io;
                                       EXPECT_TRUE(
                                           c.horolin->save_state(io)); // the block is written all the same
                                       EXPECT_EQ(io.data().size(), horolin::BLOCK_SIZE);
                                   }}),
    casenames::ByName());

// The opposite rule to the cases above: while a cartridge or clock is being built, a failed log
// call reaches the caller as an exception.
TEST(FailingLogCalls, RaiseFromTheLoaderAndTheConstructors) {
    TempDir dir;
    const std::string rom = dir.file("game.gb");
    write_bytes(rom, banked_rom(2, 0x10, 0x02));
    HostRecorder rec;
    rec.fail_logs = true;
    EXPECT_THROW(load_cartridge(rom), zemno::Error);
    EXPECT_EQ(rec.logs.size(), 1u); // the first line raised; nothing more was logged
    EXPECT_THROW(Horolin h(rom), zemno::Error);
    // Builds the cartridge directly, so this exception comes from the constructor and not from
    // load_cartridge.
    EXPECT_THROW(make_cart<BaseMBC>(rom, 2), zemno::Error);
    // A failure is either thrown or reported, not both.
    EXPECT_TRUE(rec.reports.empty());
}

} // namespace
