/*
 * Checks the rules for one game on the memory of a Motherboard, with a front double in place of
 * the running emulator. Tests write map tiles or memory bytes, call the rules and compare the
 * fields, memory, patches, snapshots or reports that result. For the start sequence the double
 * writes menu tiles after chosen frames, so the rules' own ticks bring the next screen into view.
 * A failed wait or frame shows up as a host report, not as an exception in the test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_names.hpp"
#include "plugins/corvane.hpp"
#include "plugins/gamewrapper/front_double.hpp"

using namespace wrapperkit;
using zemno::plugins::SuperMarioLandLogic;
namespace sml = zemno::plugins::corvane;

namespace {

// Signed tile data, the map at 0x9800, as the game runs.
class Mario : public Wrapped<SuperMarioLandLogic> {
  protected:
    // In 0x81, LCDC bit 7 turns the display on and bit 0 the background; bit 4 is clear for signed
    // tile data and bit 3 for the map at 0x9800.
    Mario() : Wrapped(0x81) {}

    // Map entries that read as `identifiers` (128 to 383) under signed tile data.
    static std::vector<uint8_t> entries(const std::vector<int> &identifiers) {
        std::vector<uint8_t> out;
        // The low byte is enough: 300 becomes 44, and an entry below 128 reads back as 256 plus
        // the entry, while 128 to 255 stand for themselves.
        for (int identifier : identifiers) out.push_back(uint8_t(identifier & 0xFF));
        return out;
    }
    // A number as the game draws it: digit tiles 256 to 265, blank 300 for a space.
    void digits(int x, int y, const std::string &text) {
        std::vector<int> identifiers;
        // '7' gives 256 + 7 = 263, stored as entry 7. The text may hold digits and spaces; another
        // character would turn into an unrelated tile.
        for (char ch : text) identifiers.push_back(ch == ' ' ? 300 : 256 + (ch - '0'));
        show(x, y, entries(identifiers));
    }
    // The title menu after frame `title_at`, the status bar of a started game after `game_at`.
    void menus(uint64_t title_at, uint64_t game_at) {
        front.after(title_at, map_address(6, 13), entries({284, 285, 266, 283, 285}));
        front.after(game_at, map_address(0, 0), entries({278, 266, 283, 274, 280}));
        // The last of the score's six places, columns 0 to 5 of row 1. A zero there is part of
        // what marks a started game.
        front.after(game_at, map_address(5, 1), entries({256}));
    }
};

std::vector<uint8_t> patch_values(const std::vector<Patch> &patches) {
    std::vector<uint8_t> out;
    for (const auto &p : patches) out.push_back(p.value);
    return out;
}

} // namespace

// ---- each frame ----------------------------------------------------------------------------

struct StatusBar {
    const char *name;
    int x;
    std::string text;
    int32_t SuperMarioLandLogic::*field;
    int32_t value;
};

class MarioStatusBar : public Mario, public testing::WithParamInterface<StatusBar> {};

TEST_P(MarioStatusBar, NumbersAreReadFromTheirPlaces) {
    const StatusBar &s = GetParam();
    // Blanks the 20 visible columns first, so that numbers the case does not write read as blank
    // instead of as leftover tiles.
    show(0, 1, entries(std::vector<int>(20, 300)));
    digits(s.x, 1, s.text);
    logic.post_tick();
    EXPECT_TRUE(host.reports.empty());
    EXPECT_EQ(logic.*s.field, s.value);
}

// A blank counts as a zero in its place: "1 0  5" reads as 100005 and three blanks as 0.
INSTANTIATE_TEST_SUITE_P(
    Numbers, MarioStatusBar,
    testing::Values(StatusBar{"coins", 9, "12", &SuperMarioLandLogic::coins, 12},
                    StatusBar{"coins_blank", 9, " 7", &SuperMarioLandLogic::coins, 7},
                    StatusBar{"score", 0, "   100", &SuperMarioLandLogic::score, 100},
                    StatusBar{"score_inner_blanks", 0, "1 0  5", &SuperMarioLandLogic::score, 100005},
                    StatusBar{"score_full", 0, "999999", &SuperMarioLandLogic::score, 999999},
                    StatusBar{"time", 17, "400", &SuperMarioLandLogic::time_left, 400},
                    StatusBar{"time_all_blank", 17, "   ", &SuperMarioLandLogic::time_left, 0}),
    casenames::ByName{});

TEST_F(Mario, MemoryValuesAndTheLevelProgressOfAFrame) {
    vostra->setitem(sml::ADDR_WORLD_LEVEL, 0x23);
    vostra->setitem(sml::ADDR_LIVES_LEFT, 0x42);
    vostra->setitem(sml::ADDR_LEVEL_BLOCK, 2);
    vostra->setitem(sml::ADDR_MARIO_X, 40);
    front.scroll = {10, 0};
    // Cleared first, so that the true values checked below must come from this post_tick.
    wrapper._tile_cache_invalid = wrapper._sprite_cache_invalid = false;
    logic.post_tick();
    // The world byte is kept raw, while the lives byte below is decoded from BCD: 0x42 becomes 42.
    EXPECT_EQ(logic.world_level, 0x23);
    EXPECT_TRUE(logic.world_level_read);
    EXPECT_EQ(logic.lives_left, 42);
    // 16 for each level block, 3 from the horizontal scroll of 10, and 40 for Mario's x: 32 + 3 +
    // 40 = 75.
    EXPECT_EQ(logic.level_progress, 16 * 2 + 3 + 40);
    EXPECT_EQ(front.lines_asked, (std::vector<int64_t>{sml::PROGRESS_LINE}));
    EXPECT_TRUE(wrapper._tile_cache_invalid && wrapper._sprite_cache_invalid);
    EXPECT_EQ(logic.fitness, 0);
}

TEST_F(Mario, FitnessCountsOnlyInAStartedGameWithTheBestProgress) {
    vostra->setitem(sml::ADDR_LIVES_LEFT, 0x02);
    digits(0, 1, "   100");
    digits(17, 1, "300");
    vostra->setitem(sml::ADDR_LEVEL_BLOCK, 2);
    vostra->setitem(sml::ADDR_MARIO_X, 40);
    front.scroll = {10, 0};
    // A planted value: a frame before the game has started must leave it alone.
    logic.fitness = 7;
    logic.post_tick();
    EXPECT_EQ(logic.fitness, 7);
    wrapper.game_has_started = true;
    logic.post_tick();
    EXPECT_EQ(logic._level_progress_max, 75);
    // Two lives give 20000, the score 100, the time 300 x 10 and the best progress 75 x 10,
    // together 23850.
    EXPECT_EQ(logic.fitness, 20000 + 100 + 3000 + 750);
    // Going back a block lowers the progress to 16 + 3 + 40 = 59, but the best of 75 still counts
    // towards the fitness.
    vostra->setitem(sml::ADDR_LEVEL_BLOCK, 1);
    logic.post_tick();
    EXPECT_EQ(logic.level_progress, 59);
    EXPECT_EQ(logic.fitness, 20000 + 100 + 3000 + 750);
    // The product wraps in 32 bits, where a signed multiplication would be undefined: 10 x
    // INT32_MAX comes out as -10.
    EXPECT_EQ(sml::fitness(0, 0, 0, INT32_MAX), int32_t(uint32_t(10) * uint32_t(INT32_MAX)));
}

TEST_F(Mario, AFrameWithoutAMotherboardIsReported) {
    // The front keeps its own reference to the Motherboard, so it is the wrapper's null pointer
    // that gets noticed.
    wrapper.vostra = nullptr;
    logic.post_tick();
    ASSERT_EQ(host.reports.size(), 1u);
    EXPECT_EQ(host.reports[0].context, sml::CONTEXT_POST_TICK);
    EXPECT_EQ(host.reports[0].message, gw::MSG_NO_MOTHERBOARD);
}

TEST_F(Mario, GameOverIsTheGamesState) {
    vostra->setitem(sml::ADDR_GAME_STATE, 0x38);
    EXPECT_FALSE(logic.game_over());
    vostra->setitem(sml::ADDR_GAME_STATE, sml::GAME_STATE_OVER);
    EXPECT_TRUE(logic.game_over());
}

// ---- start -------------------------------------------------------------------------------

TEST_F(Mario, StartGoesThroughTheMenusAndSavesTheFirstPlayableFrame) {
    menus(10, 20);
    logic.start_from_menus(false);
    EXPECT_TRUE(host.reports.empty());
    // Title seen after frame 10; three frames; START down during frame 14 only; the status bar after frame 20.
    EXPECT_EQ(front.frame, 20u);
    EXPECT_EQ(front.inputs, (std::vector<Input>{{13, PRESS}, {14, RELEASE}}));
    EXPECT_EQ(front.snapshots, (std::vector<uint64_t>{20}));
    EXPECT_TRUE(wrapper.game_has_started);
    // The status bar is read with the view's LCDC taken anew each frame; the title menu without.
    EXPECT_EQ(front.refreshes, 6);
}

TEST_F(Mario, StartWaitsForTheScoresLastDigit) {
    menus(10, 20);
    // Writes for the same frame are applied in the order they were added, so this digit 1 replaces
    // the 0 from menus and the wait runs on until frame 25.
    front.after(20, map_address(5, 1), entries({257}));
    front.after(25, map_address(5, 1), entries({256}));
    logic.start_from_menus(false);
    EXPECT_EQ(front.frame, 25u);
    EXPECT_TRUE(wrapper.game_has_started);
}

TEST_F(Mario, UnlockingTheLevelSelectStopsAtItsFrameWithoutAGame) {
    menus(10, 1000);
    logic.start_from_menus(true);
    EXPECT_EQ(front.frame, sml::UNLOCK_FRAME);
    EXPECT_EQ(vostra->getitem(sml::ADDR_WIN_COUNT), sml::UNLOCK_WIN_COUNT);
    EXPECT_EQ(front.snapshots, (std::vector<uint64_t>{sml::UNLOCK_FRAME}));
    EXPECT_FALSE(wrapper.game_has_started);
}

struct GiveUp {
    const char *name;
    uint64_t title_at, game_at;
    // Frames ticked by the whole sequence, not just by the wait that ran out.
    uint64_t frames;
    const char *message;
};

class MarioGivesUp : public Mario, public testing::WithParamInterface<GiveUp> {};

TEST_P(MarioGivesUp, AWaitThatRunsOutReportsAndLeavesTheGameNotStarted) {
    const GiveUp &g = GetParam();
    front.limit = 5;
    menus(g.title_at, g.game_at);
    logic.start_from_menus(false);
    EXPECT_EQ(front.frame, g.frames);
    ASSERT_EQ(host.reports.size(), 1u);
    EXPECT_EQ(host.reports[0].context, sml::CONTEXT_START_GAME);
    EXPECT_EQ(host.reports[0].message, g.message);
    EXPECT_TRUE(front.snapshots.empty());
    EXPECT_FALSE(wrapper.game_has_started);
}

// The limit of 5 applies to each wait afresh. In the second case the title shows after frame 2,
// three frames pass, START is held for one, and the status bar wait uses up five: 11 in total.
INSTANTIATE_TEST_SUITE_P(
    Waits, MarioGivesUp,
    testing::Values(GiveUp{"title_menu", 1000, 1000, 5, "Gave up waiting for the title menu after 5 frames"},
                    GiveUp{"status_bar", 2, 1000, 2 + 3 + 1 + 5,
                           "Gave up waiting for the status bar of a started game after 5 frames"}),
    casenames::ByName{});

TEST_F(Mario, AQuitRequestEndsTheStartQuietly) {
    menus(10, 20);
    // Frame 12 falls in the three frames between the title at 10 and the START press at 13, so the
    // quit is met between the two waits.
    front.quit_at = 12;
    logic.start_from_menus(false);
    EXPECT_EQ(front.frame, 12u);
    EXPECT_TRUE(host.reports.empty());
    EXPECT_TRUE(front.snapshots.empty());
    EXPECT_FALSE(wrapper.game_has_started);
}

// ---- patches ------------------------------------------------------------------------------

TEST_F(Mario, TheWorldLevelPatchClearsTheHandlerAndLoadsTheByte) {
    logic.set_world_level(0x43);
    ASSERT_EQ(front.patches.size(), 19u);
    for (const Patch &p : front.patches) EXPECT_EQ(p.rom_bank, 0);
    // 17 zero bytes from PATCH_FIRST to PATCH_LAST, then the load opcode and its operand. The
    // order in which the patches are issued is checked too.
    std::vector<uint8_t> expected(17, 0x00);
    expected.push_back(sml::PATCH_LD_A);
    expected.push_back(0x43);
    EXPECT_EQ(patch_values(front.patches), expected);
    EXPECT_EQ(front.patches[0].address, sml::PATCH_FIRST);
    EXPECT_EQ(front.patches[16].address, sml::PATCH_LAST);
    EXPECT_EQ(front.patches[17].address, sml::PATCH_LD_ADDRESS);
    EXPECT_EQ(front.patches[18].address, sml::PATCH_LD_ADDRESS + 1);
}

struct Lives {
    const char *name;
    int32_t amount;
    // The count is kept as one BCD byte but shown in two adjacent cells: 42 gives 0x42, then 4 and
    // 2.
    uint8_t bcd, tens, units;
};

class MarioLives : public Mario, public testing::WithParamInterface<Lives> {};

TEST_P(MarioLives, AreWrittenAsTheGameKeepsAndShowsThem) {
    const Lives &l = GetParam();
    logic.set_lives_left(l.amount);
    EXPECT_EQ(vostra->getitem(sml::ADDR_LIVES_LEFT), l.bcd);
    EXPECT_EQ(vostra->getitem(sml::ADDR_LIVES_LEFT_DISPLAY), l.tens);
    EXPECT_EQ(vostra->getitem(sml::ADDR_LIVES_LEFT_DISPLAY + 1), l.units);
    // Reads the BCD byte back, so writing and reading must agree on the encoding.
    logic.post_tick();
    EXPECT_EQ(logic.lives_left, l.amount);
}

INSTANTIATE_TEST_SUITE_P(Amounts, MarioLives,
                         testing::Values(Lives{"42", 42, 0x42, 4, 2}, Lives{"0", 0, 0x00, 0, 0},
                                         Lives{"99", 99, 0x99, 9, 9}, Lives{"7", 7, 0x07, 0, 7}),
                         casenames::ByName{});

TEST_F(Mario, LivesBeforeAStartAreWarnedAbout) {
    logic.warn_lives_before_start();
    ASSERT_EQ(host.logs.size(), 1u);
    EXPECT_EQ(host.logs[0].message, sml::LOG_LIVES_BEFORE_START);
    wrapper.game_has_started = true;
    logic.warn_lives_before_start();
    // Still the one entry from before the start; once the game has started the warning stays
    // silent.
    EXPECT_EQ(host.logs.size(), 1u);
}

// ---- text form ----------------------------------------------------------------------------

TEST_F(Mario, TextFormShowsTheWorldTheValuesAndTheScreen) {
    // The fields are set by hand and no frame runs, so the text must come from these stored values
    // and not from memory.
    logic.coins = 3;
    logic.lives_left = 4;
    logic.score = 1200;
    logic.time_left = 350;
    logic.level_progress = 9;
    logic.fitness = -5;
    const std::string text = logic.text_form("1-2", {{"sprite"}, {{"1", "2"}}});
    std::string header = "     ";
    // A column number takes four characters: one digit and three spaces, or two digits and two
    // spaces.
    for (int c = 0; c < sml::AREA_WIDTH; ++c) header += std::to_string(c) + std::string(c < 10 ? 3 : 2, ' ');
    // The header spans AREA_WIDTH columns even though the grid holds one row of two cells; that
    // row ends after its second cell.
    EXPECT_EQ(text, "Super Mario Land: World 1-2\nCoins: 3\nlives_left: 4\nScore: 1200\nTime left: 350\n"
                    "Level progress: 9\nFitness: -5\nSprites on screen:\nsprite\nTiles on screen:\n" +
                        header + "\n" + std::string(sml::TEXT_RULE, '_') + "\n0  | 1   2   ");
}
