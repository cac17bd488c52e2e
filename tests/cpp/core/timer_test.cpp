/*
 * Tests the timer on its own, without a CPU or bus. Each test sets registers and sub-counters
 * directly, feeds cycles through advance(), and checks the counters, the overflow result or the
 * distance that cycles_to_interrupt() predicts. The two methods must agree, so the rate tests
 * drive one with the answer of the other.
 */
#include <gtest/gtest.h>

#include "core/timer.hpp"
#include "utils.hpp"

using zemno::core::Timer;
namespace timer = zemno::core::timer;

TEST(Timer, DivCountsEvery256CyclesAndWraps) {
    Timer t;
    t.advance(256);
    EXPECT_EQ(t.DIV, 1u);
    EXPECT_EQ(t.DIV_counter, 0u);
    Timer u;
    for (int i = 0; i < 64; ++i)
        u.advance(4);
    EXPECT_EQ(u.DIV, 1u);
    u.DIV = 255;
    u.advance(256);
    EXPECT_EQ(u.DIV, 0u);
}

TEST(Timer, StoppedTimaNeverMoves) {
    Timer t;
    for (int i = 0; i < 1000; ++i)
        EXPECT_FALSE(t.advance(1024));
    EXPECT_EQ(t.TIMA, 0u);
    // A stopped timer has no overflow to predict, so a fixed distance is expected.
    EXPECT_EQ(t.cycles_to_interrupt(), 0x10000u);
}

TEST(Timer, AtMostOneTimaStepPerCall) {
    Timer t;
    t.TAC = 0x05;
    // TAC 0x05 gives a 16-cycle period. One step leaves 40 - 16 = 24 in the counter, and the
    // zero-cycle call below takes the next step and leaves 8.
    t.advance(40);
    EXPECT_EQ(t.TIMA, 1u);
    EXPECT_EQ(t.TIMA_counter, 24u);
    t.advance(0);
    EXPECT_EQ(t.TIMA, 2u);
    EXPECT_EQ(t.TIMA_counter, 8u);
}

TEST(Timer, OverflowReloadsFromTma) {
    Timer t;
    t.TIMA = 0xFF;
    t.TMA = 0xAB;
    t.TAC = 0x05;
    EXPECT_TRUE(t.advance(16));
    EXPECT_EQ(t.TIMA, 0xABu);
}

TEST(Timer, CyclesToInterrupt) {
    Timer t;
    t.TAC = 0x04;
    t.TIMA = 0xFE;
    t.TIMA_counter = 100;
    // Two steps are left, 0xFE to 0xFF and 0xFF to the overflow, less the 100 cycles already
    // counted.
    EXPECT_EQ(t.cycles_to_interrupt(), 2u * 1024 - 100);
    // Counter beyond the distance after switching to a shorter period: "far away".
    t.TAC = 0x05;
    t.TIMA = 0xFF;
    t.TIMA_counter = 100;
    EXPECT_GE(t.cycles_to_interrupt(), 1u << 31);
}

// For every rate, advancing by cycles_to_interrupt() lands exactly on the overflow.
class TimerRate : public ::testing::TestWithParam<int> {};
TEST_P(TimerRate, SkipLandsOnOverflow) {
    Timer t;
    t.TAC = 0x04 | GetParam();
    t.TIMA = 0xF0;
    t.TIMA_counter = 3;
    const uint64_t d = timer::DIVIDERS[GetParam()];
    EXPECT_EQ(t.cycles_to_interrupt(), 16 * d - 3);
    int steps = 0;
    bool overflow = false;
    uint64_t left = t.cycles_to_interrupt();
    // Whole periods, like a halted CPU's skip followed by zero-cycle catch-up steps.
    overflow = t.advance(static_cast<int64_t>(left));
    while (!overflow && steps < 20) {
        overflow = t.advance(0);
        ++steps;
    }
    EXPECT_TRUE(overflow);
    // The first call takes one of the 16 steps from 0xF0 to the overflow, which leaves 15.
    EXPECT_EQ(steps, 15);
}
INSTANTIATE_TEST_SUITE_P(AllRates, TimerRate, ::testing::Values(0, 1, 2, 3), [](const auto &info) {
    return "Rate" + std::to_string(info.param) + "_Every" + std::to_string(timer::DIVIDERS[info.param]) +
           "Cycles";
});

TEST(Timer, StateRoundTripAndLayout) {
    Timer t;
    t.DIV = 0x12;
    t.TIMA = 0x34;
    t.DIV_counter = 0xAB;
    t.TIMA_counter = 0x3FF;
    t.TMA = 0x56;
    t.TAC = 0x07;
    zemno::utils::MemoryIO io;
    EXPECT_TRUE(t.save_state(io));
    // Both sub-counters are 16-bit little-endian: 0x3FF is stored as 0xFF, 0x03.
    EXPECT_EQ(io.data(), (std::vector<uint8_t>{0x12, 0x34, 0xAB, 0x00, 0xFF, 0x03, 0x56, 0x07}));
    ASSERT_EQ(io.data().size(), timer::STATE_SIZE);
    Timer u;
    u.load_state(io, 9);
    EXPECT_EQ(u.DIV, 0x12u);
    EXPECT_EQ(u.TIMA, 0x34u);
    EXPECT_EQ(u.DIV_counter, 0xABu);
    EXPECT_EQ(u.TIMA_counter, 0x3FFu);
    EXPECT_EQ(u.TMA, 0x56u);
    EXPECT_EQ(u.TAC, 0x07u);
}
