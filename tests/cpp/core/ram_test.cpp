/*
 * Checks that RAM refuses random initial contents and that save_state and load_state keep a fixed
 * byte layout.
 */
#include <gtest/gtest.h>

#include "core/ram.hpp"
#include "errors.hpp"
#include "utils.hpp"

using zemno::core::RAM;
namespace ram = zemno::core::ram;

TEST(RAM, RandomIsRefused) {
    try {
        RAM ram(true);
        FAIL();
    } catch (const zemno::Error &e) {
        EXPECT_EQ(e.type(), zemno::ErrorType::Generic);
        EXPECT_EQ(e.what(), zemno::core::ram::MSG_RANDOM_RAM);
    }
}

TEST(RAM, BlockOrderPutsHighRamBeforeTheAreaAfterIo) {
    RAM ram;
    zemno::utils::MemoryIO zeros;
    ASSERT_TRUE(ram.save_state(zeros));
    ASSERT_EQ(zeros.data(), std::vector<uint8_t>(ram::STATE_SIZE, 0));
    ASSERT_EQ(ram::STATE_SIZE, 8544u);

    // Marking the last byte of each block exposes its end in the saved stream. The blocks hold
    // 8192, 96, 76, 127, 52 and 1 bytes, so the ends fall at 8191, 8287, 8363, 8490, 8542 and
    // 8543, and the total is 8544.
    ram.internal_ram0.back() = 1;
    ram.non_io_internal_ram0.back() = 2;
    ram.io_ports.back() = 3;
    ram.internal_ram1.back() = 4;
    ram.non_io_internal_ram1.back() = 5;
    ram.interrupt_register.back() = 6;
    zemno::utils::MemoryIO io;
    ram.save_state(io);
    const auto &d = io.data();
    EXPECT_EQ(d[8191], 1);
    EXPECT_EQ(d[8287], 2);
    EXPECT_EQ(d[8363], 3);
    EXPECT_EQ(d[8490], 4);
    EXPECT_EQ(d[8542], 5);
    EXPECT_EQ(d[8543], 6);

    RAM copy;
    copy.load_state(io, 1);
    EXPECT_EQ(copy.internal_ram1.back(), 4);
    EXPECT_EQ(copy.non_io_internal_ram1.back(), 5);
    EXPECT_EQ(copy.interrupt_register[0], 6);
    EXPECT_EQ(io.position(), ram::STATE_SIZE);
}
