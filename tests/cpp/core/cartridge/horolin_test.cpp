/*
 * Checks a game-cartridge clock that keeps no running counter: its time is the distance between
 * the host clock and a stored zero point, timezero. The tests drive that distance with a fake
 * clock, freeze it through latch commands and read it back as five registers. Register writes act
 * in reverse, by shifting the zero point. The later tests pass the same six-byte block through
 * save states and the clock file, and check what survives short, failing or invalid input.
 * Messages and error reports are checked through a recorder shared by the fixture.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "cartridge_fixture.hpp"
#include "case_names.hpp"
#include "core/cartridge/horolin.hpp"
#include "errors.hpp"
#include "utils.hpp"

using namespace cartkit;
using zemno::host::INFO;
using zemno::host::WARNING;

namespace {

constexpr double T0 = 1.7e9; // a zero point of the 2020s
constexpr double DAY = 86400;

class HorolinTest : public testing::Test {
  protected:
    // Members are built in declaration order, so dir must stay above rom, whose initializer calls
    // it.
    TempDir dir;
    FakeClock clock{T0};
    HostRecorder rec;
    std::string rom = dir.file("game.gb");

    // Takes a fresh reading whatever the latch state was. A reading is taken when 0x01 arrives
    // while unlatched, so the 0x00 must come first; without it an already latched clock would
    // return its old values.
    std::array<uint8_t, 5> latched(Horolin &h) {
        h.writecommand(0x00);
        h.writecommand(0x01);
        return {h.getregister(0x08), h.getregister(0x09), h.getregister(0x0A), h.getregister(0x0B),
                h.getregister(0x0C)};
    }
};

struct LatchCase {
    const char *name;
    double elapsed;
    std::array<uint8_t, 5> registers; // 0x08..0x0C
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of LatchCase. The registers go through int because a uint8_t would be streamed as a character.
void PrintTo(const LatchCase &c, std::ostream *os) {
    char elapsed[32];
    std::snprintf(elapsed, sizeof elapsed, "%.3f", c.elapsed);
    const auto &r = c.registers;
    *os << c.name << " {elapsed=" << elapsed << " s, seconds=" << int(r[0]) << ", minutes=" << int(r[1])
        << ", hours=" << int(r[2]) << ", days_low=" << int(r[3]) << ", flags=" << casenames::hex_literal(r[4])
        << "}";
}

class HorolinLatch : public HorolinTest, public testing::WithParamInterface<LatchCase> {};

TEST_P(HorolinLatch, RegistersFromElapsedTime) {
    // With no clock file present the zero point is the time of construction, so the clock must be
    // built before the fake time moves.
    Horolin h(rom);
    clock.advance(GetParam().elapsed);
    EXPECT_EQ(latched(h), GetParam().registers);
}

// The day count spans two registers: day 300 is 256 + 44, giving 44 in days_low and bit 0 of the
// flags. 511 is the largest count that fits in nine bits. Day 600 leaves 600 - 512 = 88 and sets
// the carry, bit 7. Fractions are cut off, not rounded: 59.999 s reads as 59 and 3725.4 s as
// 1:02:05.
INSTANTIATE_TEST_SUITE_P(
    Elapsed, HorolinLatch,
    testing::Values(LatchCase{"Start", 0, {0, 0, 0, 0, 0x00}},
                    LatchCase{"OneHourTwoMinutesFiveSeconds", 3725.4, {5, 2, 1, 0, 0x00}},
                    LatchCase{"JustUnderAMinute", 59.999, {59, 0, 0, 0, 0x00}},
                    LatchCase{"Day300", 300 * DAY, {0, 0, 0, 44, 0x01}},
                    LatchCase{"LastSecondOfDay511", 511 * DAY + 86399, {59, 59, 23, 255, 0x01}},
                    LatchCase{"Day600Carries", 600 * DAY + 3 * 3600, {0, 0, 3, 88, 0x80}}),
    casenames::ByName());

TEST_F(HorolinTest, DaysPast511CarryAndWrapTheZeroPoint) {
    Horolin h(rom);
    clock.advance(600 * DAY);
    h.writecommand(0x01);
    EXPECT_EQ(h.getregister(0x0B), 88);
    EXPECT_EQ(h.getregister(0x0C), 0x80);
    // Latching changes state here: the zero point moves forward by 512 days, so the next reading
    // counts 88 days instead of overflowing again.
    EXPECT_DOUBLE_EQ(h.timezero, T0 + horolin::DAY_COUNTER_WRAP);
    // A new reading in the same instant counts from the wrapped counter; the carry stays.
    EXPECT_EQ(latched(h)[3], 88);
    EXPECT_EQ(h.getregister(0x0C), 0x80);
    EXPECT_DOUBLE_EQ(h.timezero, T0 + horolin::DAY_COUNTER_WRAP);
}

TEST_F(HorolinTest, LatchCommands) {
    Horolin h(rom);
    clock.advance(10);
    h.writecommand(0x01);
    clock.advance(5);
    h.writecommand(0x01); // still latched: no new reading
    EXPECT_EQ(h.getregister(0x08), 10);
    h.writecommand(0x00);
    EXPECT_EQ(h.getregister(0x08), 10); // unlatching keeps the values
    h.writecommand(0x01);
    EXPECT_EQ(h.getregister(0x08), 15);

    // An unknown command is logged and leaves the latch as it was.
    h.writecommand(0x02);
    EXPECT_TRUE(logged_at(rec, WARNING, "Invalid Horolin command: 02"));
    EXPECT_TRUE(h.latch_enabled);
}

TEST_F(HorolinTest, RegisterReadsBeforeLatchAndInvalidRegisters) {
    Horolin h(rom);
    clock.advance(100);
    // The registers hold zeros until the first latch, even though 100 seconds have passed.
    EXPECT_EQ(h.getregister(0x08), 0);
    EXPECT_TRUE(logged_at(rec, INFO, "Horolin: Get register, but nothing is latched! 0x08"));
    EXPECT_EQ(h.getregister(0x0D), 0);
    EXPECT_TRUE(logged_at(rec, WARNING, "Invalid Horolin register: 000d"));
    // The missing latch is logged at INFO and does not end the call: the register number is still
    // checked afterwards, so one write yields both messages. The zero point stays put.
    h.setregister(0x07, 1);
    EXPECT_TRUE(logged_at(rec, INFO, "Horolin: Set register, but nothing is latched! 0x0007, 0x01"));
    EXPECT_TRUE(logged_at(rec, WARNING, "Invalid Horolin register: 0007 01"));
    EXPECT_DOUBLE_EQ(h.timezero, T0);
}

TEST_F(HorolinTest, RegisterWritesMoveTheZeroPoint) {
    Horolin h(rom);
    clock.advance(3 * 60 + 50);
    h.writecommand(0x01);
    // The latched time is 3:50. Turning 50 seconds into 10 shortens the elapsed time by 40, so the
    // zero point moves 40 seconds later and the minutes stay at 3.
    h.setregister(0x08, 10);
    EXPECT_DOUBLE_EQ(h.timezero, T0 + 40);
    auto r = latched(h);
    EXPECT_EQ(r[0], 10);
    EXPECT_EQ(r[1], 3);

    // Two writes under one latch build on each other: 3:10 becomes 5:03:10, then 70 minutes make
    // it 5:70:10, which reads as 6:10:10.
    h.setregister(0x0A, 5);
    h.setregister(0x09, 70); // beyond its range: carries into the hours
    r = latched(h);
    EXPECT_EQ(r[0], 10);
    EXPECT_EQ(r[1], 10);
    EXPECT_EQ(r[2], 6);

    // Each day write sets the whole counter: 5 then bit 8 gives 256, not 261.
    h.setregister(0x0B, 5);
    h.setregister(0x0C, 0x01);
    r = latched(h);
    EXPECT_EQ(r[3], 0);
    EXPECT_EQ(r[4], 0x01);
    EXPECT_EQ(r[2], 6); // time of day untouched by day writes
}

TEST_F(HorolinTest, HaltFlagIsReportedButTheClockRuns) {
    Horolin h(rom);
    clock.advance(3 * DAY + 30);
    h.writecommand(0x01);
    // Bit 6 is the halt flag. Bit 0 of the same value is clear, and a day write replaces the whole
    // counter, so the three elapsed days drop to 0 below while the 30 seconds remain.
    h.setregister(0x0C, 0x40);
    EXPECT_EQ(h.halt, 1u);
    EXPECT_EQ(h.day_carry, 0u);
    EXPECT_TRUE(logged_at(rec, WARNING, "Stopping Horolin is not implemented!"));
    EXPECT_EQ(h.getregister(0x0C) & 0x40, 0x40); // halt shows at once, no latch needed
    clock.advance(7);
    auto r = latched(h);
    EXPECT_EQ(r[3], 0);
    // 30 + 7 seconds: time went on passing with the halt flag set.
    EXPECT_EQ(r[0], 37);
    h.setregister(0x0C, 0x80);
    EXPECT_EQ(h.getregister(0x0C), 0x80);
}

TEST_F(HorolinTest, ZeroPointInTheFutureReadsZeroWithAWarning) {
    Horolin h(rom);
    h.timezero = T0 + 2 * DAY + 10;
    // A negative elapsed time is clamped to zero for the reading, while the stored zero point is
    // left alone, so the clock can count again once the host time passes it.
    EXPECT_EQ(latched(h), (std::array<uint8_t, 5>{0, 0, 0, 0, 0}));
    EXPECT_TRUE(rec.reports.empty());
    bool warned = false;
    for (const auto &l : rec.logs)
        warned |= l.level == WARNING && l.message.find("in the future") != std::string::npos;
    EXPECT_TRUE(warned);
    EXPECT_DOUBLE_EQ(h.timezero, T0 + 2 * DAY + 10);
}

TEST_F(HorolinTest, ZeroPointIsStoredAsBinary32) {
    Horolin h(rom);
    // From 2^30 up to 2^31 neighbouring binary32 values lie 128 apart, so an offset of 100.5
    // rounds to 128. The loaded clock therefore starts 27.5 seconds later than the one that was
    // saved.
    const double zero = std::ldexp(1.0, 30) + 100.5;
    h.timezero = zero;
    clock.now() = zero + 1000;
    auto block = h.block();
    uint32_t bits = block[0] | (block[1] << 8) | (block[2] << 16) | (uint32_t(block[3]) << 24);
    EXPECT_EQ(std::bit_cast<float>(bits), std::ldexp(1.0f, 30) + 128.0f);

    zemno::utils::MemoryIO io;
    ASSERT_TRUE(h.save_state(io));
    ASSERT_EQ(io.data().size(), horolin::BLOCK_SIZE);
    Horolin loaded(dir.file("other.gb"));
    loaded.load_state(io, zemno::utils::STATE_VERSION);
    EXPECT_DOUBLE_EQ(loaded.timezero, std::ldexp(1.0, 30) + 128);
    auto r = latched(loaded); // 1000 - 27.5 = 972.5 s: 16 min 12 s
    EXPECT_EQ(r[0], 12);
    EXPECT_EQ(r[1], 16);
    EXPECT_TRUE(rec.logged(horolin::LOG_SAVED));
    EXPECT_TRUE(rec.logged(horolin::LOG_LOADED));
}

TEST_F(HorolinTest, ClockFileRoundTrip) {
    {
        Horolin h(rom);
        EXPECT_TRUE(logged_at(rec, INFO, horolin::LOG_NO_FILE));
        // This time is a multiple of 128 seconds, so binary32 holds it exactly and the day count
        // below is exactly 5. Another offset could round later and read as day 4.
        h.timezero = T0 - 5 * DAY;
        h.halt = 1;
        h.day_carry = 1;
        ASSERT_TRUE(h.stop());
        auto bytes = read_bytes(rom + ".horolin");
        auto block = h.block();
        EXPECT_EQ(bytes, std::vector<uint8_t>(block.begin(), block.end()));
        EXPECT_FALSE(std::filesystem::exists(rom + ".horolin.tmp"));
    }
    Horolin again(rom);
    EXPECT_FLOAT_EQ(static_cast<float>(again.timezero), static_cast<float>(T0 - 5 * DAY));
    EXPECT_EQ(again.halt, 1u);
    EXPECT_EQ(again.day_carry, 1u);
    // The latch is not part of the stored block, so a reloaded clock starts unlatched.
    EXPECT_FALSE(again.latch_enabled);
    EXPECT_EQ(latched(again)[3], 5);
}

TEST_F(HorolinTest, ShortClockFileStartsAFreshClock) {
    // Three bytes cannot fill the six-byte block, so none of them is used and the zero point is
    // the current time.
    write_bytes(rom + ".horolin", {1, 2, 3});
    Horolin h(rom);
    EXPECT_DOUBLE_EQ(h.timezero, T0);
    EXPECT_EQ(h.halt, 0u);
    EXPECT_FALSE(rec.logged(horolin::LOG_LOADED));
    bool warned = false;
    for (const auto &l : rec.logs)
        warned |= l.level == WARNING && l.message.find("holds 3 of 6 bytes") != std::string::npos;
    EXPECT_TRUE(warned);
}

TEST_F(HorolinTest, FailedWriteLeavesTheOldClockFile) {
    const std::vector<uint8_t> old = {9, 8, 7, 6, 5, 4};
    write_bytes(rom + ".horolin", old);
    Horolin h(rom);
    {
        FileSizeLimit full(3); // the new file cannot take the block
        EXPECT_FALSE(h.stop());
    }
    ASSERT_EQ(rec.reports.size(), 1u);
    EXPECT_EQ(rec.reports[0].context, horolin::CONTEXT_STOP);
    EXPECT_EQ(rec.reports[0].errnum, EFBIG);
    // The report names the clock file itself, even though the write goes through a temporary file.
    EXPECT_EQ(rec.reports[0].path, rom + ".horolin");
    EXPECT_EQ(read_bytes(rom + ".horolin"), old);
}

TEST_F(HorolinTest, TruncatedBlockChangesNothing) {
    Horolin h(rom);
    // One byte short: the last one, the day carry, is missing. The fifth byte would set halt, so
    // halt staying 0 shows that nothing is applied before the whole block has been read.
    zemno::utils::MemoryIO io({0, 0, 0x80, 0x3F, 1});
    h.load_state(io, zemno::utils::STATE_VERSION);
    ASSERT_EQ(rec.reports.size(), 1u);
    EXPECT_EQ(rec.reports[0].context, horolin::CONTEXT_LOAD_STATE);
    EXPECT_DOUBLE_EQ(h.timezero, T0);
    EXPECT_EQ(h.halt, 0u);
}

TEST_F(HorolinTest, NonFiniteZeroPointIsRefused) {
    Horolin h(rom);
    zemno::utils::MemoryIO io({0, 0, 0xC0, 0x7F, 0, 1}); // NaN
    h.load_state(io, zemno::utils::STATE_VERSION);
    // Only the zero point is refused. The flags of the same block are still taken over, as the day
    // carry shows.
    EXPECT_DOUBLE_EQ(h.timezero, T0);
    EXPECT_EQ(h.day_carry, 1u);
    EXPECT_TRUE(logged_at(rec, WARNING, horolin::LOG_BAD_ZERO));
}

} // namespace
