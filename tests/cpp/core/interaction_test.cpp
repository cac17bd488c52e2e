/*
 * Checks how key events drive two active-low nibbles, `directional` and `standard`, and how
 * `select_keys` reads them back. Both rest at 0x0F; a press clears one bit and a release sets it
 * again. Each test builds its own `Interaction`, so no held key carries over from one case to the
 * next.
 */
#include <gtest/gtest.h>

#include "case_names.hpp"
#include "core/interaction.hpp"
#include "plugins/window_fixture.hpp"
#include "utils_events.hpp"

using zemno::core::Interaction;
namespace u = zemno::utils;

TEST(Interaction, PressReportsOnlyTheUpToDownChange) {
    Interaction j;
    EXPECT_TRUE(j.key_event(u::PRESS_ARROW_RIGHT));
    EXPECT_EQ(j.directional, 0x0E);
    // The line is already low, so a repeated press is no new change and returns false.
    EXPECT_FALSE(j.key_event(u::PRESS_ARROW_RIGHT));
    EXPECT_FALSE(j.key_event(u::RELEASE_ARROW_RIGHT));
    EXPECT_EQ(j.directional, 0x0F);
    EXPECT_FALSE(j.key_event(u::RELEASE_ARROW_RIGHT));
    // Events that belong to no key return false and leave both nibbles alone.
    EXPECT_FALSE(j.key_event(u::_INTERNAL_MOUSE));
    EXPECT_FALSE(j.key_event(u::QUIT));
    EXPECT_EQ(j.directional, 0x0F);
    EXPECT_EQ(j.standard, 0x0F);
}

struct KeyCase {
    const char *name;
    int press, release;
    bool directional;
    uint8_t bit;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// `KeyCase`. The `int` cast prints `bit` as a number, not a character.
void PrintTo(const KeyCase &k, std::ostream *os) {
    *os << k.name << " {press=" << window_fixture::event_name(k.press)
        << ", release=" << window_fixture::event_name(k.release) << ", "
        << (k.directional ? "directional" : "standard") << " bit " << int(k.bit) << "}";
}

class InteractionKey : public ::testing::TestWithParam<KeyCase> {};
TEST_P(InteractionKey, EachKeyHasItsLine) {
    Interaction j;
    const auto k = GetParam();
    EXPECT_TRUE(j.key_event(k.press));
    // Bit 2, for example, gives 0x0F & ~0x04 = 0x0B.
    const uint8_t expect = static_cast<uint8_t>(0x0F & ~(1 << k.bit));
    EXPECT_EQ(k.directional ? j.directional : j.standard, expect);
    // A key must not disturb the other group.
    EXPECT_EQ(k.directional ? j.standard : j.directional, 0x0F);
    j.key_event(k.release);
    EXPECT_EQ(j.directional, 0x0F);
    EXPECT_EQ(j.standard, 0x0F);
}
// Each group uses bits 0 to 3 once.
INSTANTIATE_TEST_SUITE_P(
    Keys, InteractionKey,
    ::testing::Values(KeyCase{"ArrowRight", u::PRESS_ARROW_RIGHT, u::RELEASE_ARROW_RIGHT, true, 0},
                      KeyCase{"ArrowLeft", u::PRESS_ARROW_LEFT, u::RELEASE_ARROW_LEFT, true, 1},
                      KeyCase{"ArrowUp", u::PRESS_ARROW_UP, u::RELEASE_ARROW_UP, true, 2},
                      KeyCase{"ArrowDown", u::PRESS_ARROW_DOWN, u::RELEASE_ARROW_DOWN, true, 3},
                      KeyCase{"ButtonA", u::PRESS_BUTTON_A, u::RELEASE_BUTTON_A, false, 0},
                      KeyCase{"ButtonB", u::PRESS_BUTTON_B, u::RELEASE_BUTTON_B, false, 1},
                      KeyCase{"ButtonSelect", u::PRESS_BUTTON_SELECT, u::RELEASE_BUTTON_SELECT, false, 2},
                      KeyCase{"ButtonStart", u::PRESS_BUTTON_START, u::RELEASE_BUTTON_START, false, 3}),
    casenames::ByName());

TEST(Interaction, SelectTable) {
    Interaction j;
    j.key_event(u::PRESS_ARROW_RIGHT);
    j.key_event(u::PRESS_BUTTON_A);
    EXPECT_EQ(j.select_keys(0x10), 0x0E); // buttons
    EXPECT_EQ(j.select_keys(0x20), 0x0E); // directions
    // The low nibble reads F here although Right and A are both held.
    EXPECT_EQ(j.select_keys(0x00), 0xCF);
    EXPECT_EQ(j.select_keys(0x30), 0xFF);
    // Both groups of `j` hold 0x0E, so swapped selects would go unnoticed; Up (0x0B) and Start
    // (0x07) tell them apart.
    Interaction k;
    k.key_event(u::PRESS_ARROW_UP);
    k.key_event(u::PRESS_BUTTON_START);
    EXPECT_EQ(k.select_keys(0x20), 0x0B);
    EXPECT_EQ(k.select_keys(0x10), 0x07);
}
