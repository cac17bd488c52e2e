/*
 * Checks KirbyDreamLandLogic against a scripted front. Values poked into memory are read by
 * post_tick, start_game runs against a menu that appears at a chosen frame, and reset_game goes
 * back to the snapshot taken at the end of the start. The order of calls matters: fitness stays 0
 * until wrapper.game_has_started is set, and start_game sets that only after its snapshot has
 * succeeded.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_names.hpp"
#include "plugins/gamewrapper/front_double.hpp"
#include "plugins/pufferne.hpp"

using namespace wrapperkit;
using zemno::plugins::KirbyDreamLandLogic;
namespace pu = zemno::plugins::pufferne;

namespace {

// The tile numbers that start_game waits for; the tests place them in the map at column 0, row 16.
const std::vector<uint8_t> MENU{231, 224, 235};

class Kirby : public Wrapped<KirbyDreamLandLogic> {
  protected:
    Kirby() : Wrapped(0x91) {}

    // Changes memory only. The fields of logic keep their old values until post_tick or reset_game
    // reads them.
    void game(const std::vector<uint8_t> &score, uint8_t health, uint8_t lives) {
        front.poke(pu::SCORE_ADDR, score);
        vostra->setitem(pu::HEALTH_ADDR, health);
        vostra->setitem(pu::LIVES_ADDR, lives);
    }
};

// Expected value of 32-bit arithmetic that wraps. The product is formed in 64 bits and cut down
// through unsigned types, which avoids signed overflow: 283305 * 255 * 254 = 18349664850 leaves
// 1169795666 after taking away 4 * 2^32.
int32_t wrapped32(int64_t n) { return int32_t(uint32_t(uint64_t(n))); }

} // namespace

// ---- each frame ----------------------------------------------------------------------------

struct Memory {
    const char *name;
    // Lowest place first: {5, 4, 3, 2} reads as 5 + 40 + 300 + 2000 = 2345.
    std::vector<uint8_t> score;
    uint8_t health, lives;
    // The expected lives are one less than the byte in memory, so a byte of 0 gives -1.
    int32_t expected_score, expected_health, expected_lives;
    int32_t fitness; // once started
};

class KirbyValues : public Kirby, public testing::WithParamInterface<Memory> {};

TEST_P(KirbyValues, AreReadFromMemoryAndCountTowardsFitnessOnceStarted) {
    const Memory &m = GetParam();
    game(m.score, m.health, m.lives);
    // The same memory is read twice, before and after the start, so that only the flag can explain
    // the change in fitness.
    logic.post_tick();
    EXPECT_EQ(logic.score, m.expected_score);
    EXPECT_EQ(logic.health, m.expected_health);
    EXPECT_EQ(logic.lives_left, m.expected_lives);
    EXPECT_EQ(logic.fitness, 0);
    wrapper.game_has_started = true;
    logic.post_tick();
    EXPECT_EQ(logic.fitness, m.fitness);
    EXPECT_TRUE(host.reports.empty());
}

// Fitness is score * health * lives left, so the last life turns it negative: 1200 * 6 * -1 =
// -7200. In "wraps" the score is 255 * 1111 = 283305 and the product no longer fits 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Frames, KirbyValues,
    testing::Values(Memory{"digits", {5, 4, 3, 2}, 6, 3, 2345, 6, 2, 2345 * 6 * 2},
                    // A byte is taken whole, not as a digit.
                    Memory{"byte_12", {0, 12, 0, 0}, 1, 1, 120, 1, 0, 0},
                    Memory{"last_life", {0, 0, 2, 1}, 6, 0, 1200, 6, -1, -7200},
                    Memory{"wraps", {255, 255, 255, 255}, 255, 255, 283305, 255, 254, wrapped32(283305LL * 255 * 254)}),
    casenames::ByName{});

TEST_F(Kirby, GameOverFollowsTheHealthOfTheLastFrame) {
    // Health is 0 before the first frame, which already counts as game over. Writing health 1 to
    // memory changes nothing until post_tick has copied it.
    EXPECT_TRUE(logic.game_over());
    game({0, 0, 0, 0}, 1, 1);
    EXPECT_TRUE(logic.game_over());
    logic.post_tick();
    EXPECT_FALSE(logic.game_over());
}

TEST_F(Kirby, AFrameWithoutAMotherboardIsReported) {
    // post_tick must turn the missing pointer into a report instead of following it.
    wrapper.vostra = nullptr;
    logic.post_tick();
    EXPECT_EQ(report_contexts(host), (std::vector<std::string>{pu::CONTEXT_POST_TICK}));
}

// ---- start ------------------------------------------------------------------------------

struct MenuAt {
    const char *name;
    uint64_t frame;
};

class KirbyStart : public Kirby, public testing::WithParamInterface<MenuAt> {};

TEST_P(KirbyStart, PressesStartTwiceAfterTheMenuAndSavesAtTheEnd) {
    const uint64_t m = GetParam().frame;
    // The menu tiles show up at frame m, and the frames expected below are counted from there.
    front.after(m, map_address(0, 16), MENU);
    int timer_div = 0;
    logic.start_game(zemno::host::Ref(&timer_div));
    EXPECT_TRUE(host.reports.empty());
    // The fixed part after the menu: 25 frames to the first press, one frame held, 60 to the
    // second press, one held and 60 more, which makes 147.
    EXPECT_EQ(front.frame, m + 147);
    // The timer reference must arrive unchanged, as the same pointer; the empty Ref in other tests
    // shows that it may be left out.
    EXPECT_EQ(front.seeds, (std::vector<Seed>{{&timer_div, false, 0}}));
    EXPECT_EQ(front.inputs, (std::vector<Input>{{m + 25, PRESS}, {m + 26, RELEASE}, {m + 86, PRESS}, {m + 87, RELEASE}}));
    EXPECT_EQ(front.snapshots, (std::vector<uint64_t>{m + 147}));
    EXPECT_TRUE(wrapper.game_has_started);
}

INSTANTIATE_TEST_SUITE_P(Menus, KirbyStart, testing::Values(MenuAt{"at_once", 1}, MenuAt{"after_4", 4}),
                         casenames::ByName{});

TEST_F(Kirby, StartGivesUpWithoutTheMenu) {
    // Bounds the wait, which would otherwise have no end here because the complete menu never
    // appears in the expected place.
    front.limit = 12;
    front.after(5, map_address(1, 16), MENU); // one column off
    logic.start_game(zemno::host::Ref());
    EXPECT_EQ(front.frame, 12u);
    EXPECT_TRUE(front.inputs.empty());
    ASSERT_EQ(host.reports.size(), 1u);
    EXPECT_EQ(host.reports[0].context, pu::CONTEXT_START_GAME);
    EXPECT_EQ(host.reports[0].message, "Gave up waiting for the title menu after 12 frames");
    EXPECT_FALSE(wrapper.game_has_started);
}

TEST_F(Kirby, TheGameStartsOnlyWithItsSnapshot) {
    // The whole sequence is still played, since saving comes last, but without a snapshot there is
    // nothing to reset to and the game must not count as started.
    front.save_fails = true;
    front.after(1, map_address(0, 16), MENU);
    logic.start_game(zemno::host::Ref());
    EXPECT_EQ(report_contexts(host), (std::vector<std::string>{pu::CONTEXT_START_GAME}));
    EXPECT_EQ(front.frame, 1u + 147);
    EXPECT_FALSE(wrapper.game_has_started);
}

TEST_F(Kirby, AQuitRequestDuringTheWaitEndsTheStartQuietly) {
    // Quitting is not an error: unlike the wait that gives up, it leaves no report, but the game
    // is not started either.
    front.quit_at = 6;
    logic.start_game(zemno::host::Ref());
    EXPECT_EQ(front.frame, 6u);
    EXPECT_TRUE(host.reports.empty());
    EXPECT_FALSE(wrapper.game_has_started);
}

TEST_F(Kirby, ResetRestoresTheSnapshotAndReadsItAtOnce) {
    game({0, 0, 2, 1}, 6, 4);
    front.after(2, map_address(0, 16), MENU);
    logic.start_game(zemno::host::Ref());
    // Overwrites memory and lets a frame read it, so that the values checked after the reset can
    // only come from the snapshot.
    game({9, 9, 9, 9}, 1, 1);
    logic.post_tick();
    EXPECT_EQ(logic.score, 9999);
    const uint64_t frame = front.frame;
    logic.reset_game(zemno::host::Ref());
    // No frame passes during the reset, so it has to read memory itself. Lives go from the byte 4
    // to 3, and fitness is 1200 * 6 * 3 = 21600.
    EXPECT_EQ(front.frame, frame);
    EXPECT_EQ(logic.score, 1200);
    EXPECT_EQ(logic.health, 6);
    EXPECT_EQ(logic.lives_left, 3);
    EXPECT_EQ(logic.fitness, 1200 * 6 * 3);
}

// ---- text form ------------------------------------------------------------------------------

TEST_F(Kirby, TextFormShowsTheValuesAndTheScreen) {
    // Set directly without a frame: fitness is printed as the stored 0 and not worked out from
    // these values.
    logic.score = 2345;
    logic.health = 6;
    logic.lives_left = -1;
    const std::string text = logic.text_form({{"'a'", "'b'"}, {{"1", "2"}, {"1000", "4"}}});
    // The first run of five spaces begins the column heading of the tile table, so the text before
    // it can be compared without the table.
    EXPECT_EQ(text.substr(0, text.find("     ")), "Kirby Dream Land:\nScore: 2345\nHealth: 6\nLives left: -1\n"
                                                   "Fitness: 0\nSprites on screen:\n'a'\n'b'\nTiles on screen:\n");
    // Cells are padded to four characters. A four-digit tile fills its cell, so "1000" and "4" run
    // together as "10004".
    EXPECT_EQ(text.substr(text.rfind("\n0  |")), "\n0  | 1   2   \n1  | 10004   ");
}
