/*
 * Checks what game wrappers share: the base's start, reset and frame steps, the bounded waits, the
 * reading of numbers and patterns from the background map, and the area and text helpers. The
 * wrapper tests run on a Motherboard with a front double that notes seeds, loads and frame hooks.
 * A reset of a started game loads the snapshot, runs the frame hook and then seeds the divider, so
 * a failure midway leaves out what follows. The helper tests work on small tables, map entries or
 * lambdas and need no game running.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "case_names.hpp"
#include "front_double.hpp"

using namespace wrapperkit;
using zemno::ErrorType;
using zemno::plugins::GameWrapperLogic;

namespace {

class BaseWrapper : public Wrapped<GameWrapperLogic> {
  protected:
    // LCDC bit 4 is set in 0x91, so tile data is unsigned and a map entry reads as its own number:
    // entry 44 is tile 44 here.
    BaseWrapper() : Wrapped(0x91) {}
};

std::vector<std::string> log_texts(const HostRecorder &host) {
    std::vector<std::string> out;
    for (const auto &l : host.logs) out.push_back(l.logger + ": " + l.message);
    return out;
}

const std::string OSTRADE = "zemno.plugins.ostrade: ";

} // namespace

// ---- the base's start, reset and frame ------------------------------------------------------

TEST_F(BaseWrapper, StartSeedsTheCallersDividerThroughTheTable) {
    int timer_div = 0;
    logic.start_game(zemno::host::Ref(&timer_div));
    // Comparing addresses shows that the caller's own object reached the front; the final 0 is the
    // frame count at that moment.
    EXPECT_EQ(front.seeds, (std::vector<Seed>{{&timer_div, false, 0}}));
    EXPECT_TRUE(host.logs.empty());
    EXPECT_FALSE(wrapper.game_has_started);
}

TEST_F(BaseWrapper, StartOnARunningFrontWarnsFirst) {
    // One tick moves the count to 1, so the front is no longer at frame 0 when the start comes.
    // The warning does not stop the seeding.
    front.tick();
    logic.start_game(zemno::host::Ref());
    EXPECT_EQ(log_texts(host), (std::vector<std::string>{OSTRADE + gw::LOG_RUNNING}));
    EXPECT_EQ(front.seeds, (std::vector<Seed>{{nullptr, false, 1}}));
}

TEST_F(BaseWrapper, ResetBeforeAStartLogsAndStillSeeds) {
    logic.reset_game(zemno::host::Ref());
    EXPECT_EQ(log_texts(host), (std::vector<std::string>{OSTRADE + gw::LOG_NOT_STARTED}));
    // With no started game to go back to, the load and the frame hook are skipped, but the divider
    // is seeded all the same.
    EXPECT_EQ(front.loads, 0);
    EXPECT_EQ(front.post_ticks, 0);
    EXPECT_EQ(front.seeds.size(), 1u);
}

TEST_F(BaseWrapper, ResetOfAStartedGameLoadsTheSnapshotReadsItAndSeeds) {
    vostra->setitem(0xC000, 0x11);
    // Saved while the byte is 0x11; the load has to undo the 0x22 written later.
    front.save_state();
    wrapper.game_has_started = true;
    vostra->setitem(0xC000, 0x22);
    std::vector<std::string> order;
    // Replaces the fixture's hook, which would run the base's own post_tick and add a report. The
    // byte is read when the hook runs, so 17 (0x11) shows that the load came first.
    front.on_post_tick = [&] { order.push_back("post_tick with " + std::to_string(vostra->getitem(0xC000))); };
    logic.reset_game(zemno::host::Ref());
    EXPECT_EQ(vostra->getitem(0xC000), 0x11);
    EXPECT_EQ(order, (std::vector<std::string>{"post_tick with 17"}));
    EXPECT_EQ(front.seeds.size(), 1u);
    EXPECT_FALSE(host.logged(gw::LOG_NOT_STARTED));
}

TEST_F(BaseWrapper, AFailingResetIsReportedUnderTheBasesName) {
    // The reset loads the snapshot before it runs the hook, so one is saved here to let the
    // failure come from the hook itself.
    front.save_state();
    wrapper.game_has_started = true;
    front.on_post_tick = [] { zemno::raise(ErrorType::Value, "broken"); };
    logic.reset_game(zemno::host::Ref());
    EXPECT_EQ(report_contexts(host), (std::vector<std::string>{gw::CONTEXT_RESET_GAME}));
    // The error ends the reset before it gets to the seeding.
    EXPECT_TRUE(front.seeds.empty());
}

TEST_F(BaseWrapper, TheBasesFrameHasNoValuesToReadAndSaysSo) {
    logic.post_tick();
    ASSERT_EQ(host.reports.size(), 1u);
    EXPECT_EQ(host.reports[0].context, gw::CONTEXT_POST_TICK);
    EXPECT_EQ(host.reports[0].message, gw::MSG_POST_TICK);
}

// ---- waits and sequences ----------------------------------------------------------------

TEST(BoundedWait, EndsAtTheFirstPassThatSaysSo) {
    int passes = 0;
    // The callback returns true once the screen is there, and the wait stops on that pass: the
    // third of the ten allowed.
    gw::bounded_wait("the menu", 10, [&] { return ++passes == 3; });
    EXPECT_EQ(passes, 3);
}

struct WaitLimit {
    const char *name;
    int64_t limit;
    int passes;
    const char *message;
};

class BoundedWaitGivesUp : public testing::TestWithParam<WaitLimit> {};

TEST_P(BoundedWaitGivesUp, AfterItsLimitWithTheScreenItWaitedFor) {
    int passes = 0;
    try {
        gw::bounded_wait("the menu", GetParam().limit, [&] { return ++passes, false; });
        // Reached if bounded_wait returns normally; without it a missing error could go unnoticed,
        // since the checks on the error sit in the catch block.
        ADD_FAILURE() << "no error";
    } catch (const zemno::Error &e) {
        EXPECT_EQ(e.type(), ErrorType::Timeout);
        EXPECT_STREQ(e.what(), GetParam().message);
    }
    EXPECT_EQ(passes, GetParam().passes);
}

// A limit below one counts as one, both in the passes made and in the number the message gives.
INSTANTIATE_TEST_SUITE_P(Limits, BoundedWaitGivesUp,
                         testing::Values(WaitLimit{"five", 5, 5, "Gave up waiting for the menu after 5 frames"},
                                         WaitLimit{"zero_still_one_pass", 0, 1,
                                                   "Gave up waiting for the menu after 1 frames"},
                                         WaitLimit{"negative_still_one_pass", -3, 1,
                                                   "Gave up waiting for the menu after 1 frames"}),
                         casenames::ByName{});

TEST(EndSequence, AQuitRequestEndsQuietlyAnythingElseIsReported) {
    HostRecorder host;
    try {
        throw gw::QuitRequested{};
    } catch (...) {
        // end_sequence is given just a context, so it has to find the error in the exception being
        // handled. Call it from inside a catch block.
        gw::end_sequence("quit");
    }
    try {
        zemno::raise(ErrorType::Value, "bad");
    } catch (...) {
        gw::end_sequence("failed");
    }
    EXPECT_EQ(report_contexts(host), (std::vector<std::string>{"failed"}));
}

TEST(Int32Field, RefusesWhatDoesNotFit) {
    EXPECT_EQ(gw::int32_field(INT32_MIN), INT32_MIN);
    EXPECT_EQ(gw::int32_field(INT32_MAX), INT32_MAX);
    // Widened before adding, since INT32_MAX + 1 would overflow a plain int before int32_field saw
    // it.
    vostrakit::expect_error([] { gw::int32_field(int64_t(INT32_MAX) + 1); }, ErrorType::Overflow,
                           gw::MSG_INT32_TOO_LARGE);
    vostrakit::expect_error([] { gw::int32_field(int64_t(INT32_MIN) - 1); }, ErrorType::Overflow,
                           gw::MSG_INT32_TOO_SMALL);
}

// ---- numbers and patterns of the map --------------------------------------------------------

struct Digits {
    const char *name;
    std::vector<uint8_t> entries;
    int64_t blank;
    int64_t offset;
    int64_t number;
};

class NumberShown : public BaseWrapper, public testing::WithParamInterface<Digits> {};

TEST_P(NumberShown, ReadsThePlacesLeftToRight) {
    const Digits &d = GetParam();
    show(3, 5, d.entries);
    const Mosaro view({}, vostra.get(), std::string(zemno::botsupport::mosaro::BACKGROUND));
    EXPECT_EQ(gw::number_shown(view, 3, 5, int64_t(d.entries.size()), d.blank, d.offset), d.number);
}

// Blanks are zeros that keep their place: 1, 2, 44, 44 gives 1200. The offset is added to a tile
// before it is weighted, so 5 and 7 with offset 10 give 15 x 10 + 17 = 167. No places at all give
// 0.
INSTANTIATE_TEST_SUITE_P(
    Numbers, NumberShown,
    testing::Values(Digits{"leading_blank", {44, 1, 2, 3}, 44, 0, 123},
                    Digits{"trailing_blanks_keep_their_places", {1, 2, 44, 44}, 44, 0, 1200},
                    Digits{"all_blank", {44, 44, 44}, 44, 0, 0}, Digits{"none", {}, 44, 0, 0},
                    Digits{"nine_places", {9, 9, 9, 9, 9, 9, 9, 9, 9}, 44, 0, 999999999},
                    Digits{"offset", {5, 7}, 44, 10, 15 * 10 + 17}),
    casenames::ByName{});

TEST_F(BaseWrapper, PatternsAreComparedWholeAndANumberNeedsAnIdentifierView) {
    show(2, 14, {89, 25, 21});
    const Mosaro view({}, vostra.get(), std::string(zemno::botsupport::mosaro::BACKGROUND));
    // `other` differs in its last tile alone, so a comparison that stopped early would wrongly
    // match it.
    const int32_t menu[] = {89, 25, 21}, other[] = {89, 25, 22};
    EXPECT_TRUE(gw::shows(view, 2, 14, menu));
    EXPECT_FALSE(gw::shows(view, 2, 14, other));
    EXPECT_FALSE(gw::shows(view, 3, 14, menu));
    // FAST_DIGITS places are accepted and one more is refused, as is a negative second argument.
    EXPECT_TRUE(gw::reads_number(view, 0, gw::FAST_DIGITS));
    EXPECT_FALSE(gw::reads_number(view, 0, gw::FAST_DIGITS + 1));
    EXPECT_FALSE(gw::reads_number(view, -1, 2));
    Mosaro tiles({}, vostra.get(), std::string(zemno::botsupport::mosaro::BACKGROUND));
    // With tile objects on, the view no longer yields plain identifiers, so there is nothing to
    // read digits from.
    tiles.use_tile_objects(true);
    EXPECT_FALSE(gw::reads_number(tiles, 0, 2));
}

// ---- the game area ------------------------------------------------------------------------

struct SpriteAt {
    const char *name;
    int64_t x, y;
    // (row, column) counted from the area's own corner, and empty when the sprite lies outside it.
    std::optional<std::pair<int64_t, int64_t>> cell;
};

class SpriteCell : public testing::TestWithParam<SpriteAt> {};

// The Tetris playfield: columns 2 to 11 of the map, rows 0 to 17.
TEST_P(SpriteCell, IsTheAreasCellUnderTheSpritesCorner) {
    EXPECT_EQ(gw::sprite_cell({2, 0, 10, 18}, GetParam().x, GetParam().y), GetParam().cell);
}

// x 88 and y 136 are map column 11 and row 17, which is cell (17, 9) as the area starts at column
// 2. Positions above the field need rounding down: -7 / 8 truncates to 0 in C++ and would land in
// the top row.
INSTANTIATE_TEST_SUITE_P(
    Playfield, SpriteCell,
    testing::Values(SpriteAt{"top_left", 16, 0, std::pair{0, 0}}, SpriteAt{"top_left_last_pixel", 23, 7, std::pair{0, 0}},
                    SpriteAt{"next_cell", 24, 8, std::pair{1, 1}}, SpriteAt{"bottom_right", 88, 136, std::pair{17, 9}},
                    SpriteAt{"left_of_field", 8, 0, std::nullopt}, SpriteAt{"left_of_field_2", 15, 40, std::nullopt},
                    SpriteAt{"right_of_field", 96, 0, std::nullopt}, SpriteAt{"above_7", 40, -7, std::nullopt},
                    SpriteAt{"above_1", 40, -1, std::nullopt}),
    casenames::ByName{});

struct Scroll {
    const char *name;
    int64_t scx, scy;
    int64_t first_column, first_row; // where cell (0, 0) of the area comes from
};

class WrappedSection : public testing::TestWithParam<Scroll> {};

// Each cell is encoded as 100 x row + column of the map it was read from.
TEST_P(WrappedSection, FollowsTheScrollOfEachTileRowsTopLine) {
    const Scroll &s = GetParam();
    std::vector<int64_t> lines;
    std::vector<std::vector<int64_t>> area(16, std::vector<int64_t>(20));
    gw::read_section(
        {0, 2, 20, 16}, true, [](int64_t column, int64_t row) { return 100 * row + column; },
        [&](int64_t line) {
            // Noted to show that the scroll is asked once for each tile row, at its top line: 16
            // for map row 2, up to 136 for row 17.
            lines.push_back(line);
            return std::pair{s.scx, s.scy};
        },
        [&](int64_t r, int64_t c, int64_t cell) { area[size_t(r)][size_t(c)] = cell; });
    for (int64_t r = 0; r < 16; ++r)
        for (int64_t c = 0; c < 20; ++c)
            ASSERT_EQ(area[size_t(r)][size_t(c)], 100 * ((s.first_row + r) % 32) + (s.first_column + c) % 32)
                << r << ", " << c;
    EXPECT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines.front(), 16);
    EXPECT_EQ(lines.back(), 17 * 8);
}

// Scroll pixels become cells by dividing by 8, rounding down, and wrap at 32: scx -9 gives -2,
// hence column 30, and scy 127 adds 15 to row 2, hence row 17.
INSTANTIATE_TEST_SUITE_P(Scrolls, WrappedSection,
                         testing::Values(Scroll{"none", 0, 0, 0, 2}, Scroll{"scx_12", 12, 0, 1, 2},
                                         Scroll{"scx_255", 255, 0, 31, 2}, Scroll{"scy_127", 0, 127, 0, 17},
                                         Scroll{"negative", -9, -1, 30, 1}),
                         casenames::ByName{});

TEST(Section, WithoutWrapAroundReadsTheMapsCellsAndNoScroll) {
    std::vector<std::pair<int64_t, int64_t>> read;
    gw::read_section(
        {30, 1, 3, 2}, false,
        [&](int64_t column, int64_t row) {
            read.emplace_back(column, row);
            return 0;
        },
        [](int64_t) -> std::pair<int64_t, int64_t> { throw std::logic_error("no scroll"); },
        [](int64_t, int64_t, int) {});
    // Column 32 is passed on as it is and not wrapped to 0; cells are read left to right, row by
    // row. The scroll callback throws, so asking it would fail the test.
    EXPECT_EQ(read, (std::vector<std::pair<int64_t, int64_t>>{{30, 1}, {31, 1}, {32, 1}, {30, 2}, {31, 2}, {32, 2}}));
}

TEST(GridText, NumbersColumnsAndRowsAndPadsEachCell) {
    const std::string text = gw::grid_text({{"7", "123", "10000"}, {"1"}}, 3, 12);
    // Cells are padded to four characters but not cut, so "10000" takes five. The short second row
    // ends after its one cell, and the rule's 12 characters come from the last argument, not from
    // the column count.
    EXPECT_EQ(text, "     0   1   2   \n"
                    "____________\n"
                    "0  | 7   123 10000\n"
                    "1  | 1   ");
}

TEST(ScreenText, ListsTheSpritesThenTheGrid) {
    EXPECT_EQ(gw::screen_text({{"a", "b"}, {{"1"}}}, 1, 4), "Sprites on screen:\na\nb\nTiles on screen:\n"
                                                             "     0   \n____\n0  | 1   ");
    // Empty input still gives both headings: an empty sprite line, a header of five spaces without
    // column numbers, and a rule of length 0 that leaves a blank line.
    EXPECT_EQ(gw::screen_text({{}, {}}, 0, 0), "Sprites on screen:\n\nTiles on screen:\n     \n\n");
}
