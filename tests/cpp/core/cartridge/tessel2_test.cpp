/*
 * Checks that a Tessel2 cartridge answers every one of these writes with an error report and
 * leaves its bank selection, RAM and mapped windows as they were.
 */
#include <gtest/gtest.h>

#include "cartridge_fixture.hpp"
#include "core/cartridge/tessel2.hpp"

using namespace cartkit;

namespace {

TEST(Tessel2, EveryWriteIsReportedAndNothingChanges) {
    TempDir dir;
    HostRecorder rec;
    auto cart = make_cart<Tessel2>(dir.file("game.gb"), 4, 1, 0x06);
    const uint16_t addresses[] = {0x0000, 0x2000, 0x4000, 0x6000, 0xA000, 0xBFFF};
    for (uint16_t a : addresses)
        cart->setitem(a, 0x0A);
    ASSERT_EQ(rec.reports.size(), std::size(addresses));
    // The count asserted above keeps this loop from passing on an empty list.
    for (const auto &r : rec.reports)
        EXPECT_EQ(r.context, tessel2::CONTEXT_SETITEM);
    EXPECT_EQ(cart->rombank_selected, 1);
    EXPECT_EQ(bank_at(*cart, 0x4000), 1);
    EXPECT_EQ(cart->getitem(0xA000), 0xFF);
    EXPECT_EQ(cart->rambanks[0][0], 0);
    expect_windows_match(*cart);
}

} // namespace
