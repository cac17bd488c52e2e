/*
 * Tests the Tetris logic against a scripted front end and an emulated memory. A test puts tiles on
 * the map with show(), or schedules them for a later frame with front.after(), calls the logic,
 * and then compares what the front end recorded: inputs, seeds, snapshots and patches, with the
 * frame numbers where they matter. Failures inside start_game() end up in host.reports, while
 * set_tetromino() and next_tetromino() raise to their caller.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_names.hpp"
#include "plugins/brisola.hpp"
#include "plugins/gamewrapper/front_double.hpp"

using namespace wrapperkit;
using zemno::ErrorType;
using zemno::plugins::TetrisLogic;
namespace br = zemno::plugins::brisola;

namespace {

const std::vector<uint8_t> MENU{89, 25, 21, 10, 34, 14, 27};

// Unsigned tile numbers, the map at 0x9800; every map cell holds an empty cell.
class Tetris : public Wrapped<TetrisLogic> {
  protected:
    // 1024 cells are the full map of 32 by 32, so a test sees no tiles but blanks and those it
    // places itself.
    Tetris() : Wrapped(0x91) { front.poke(BACKGROUND_MAP, std::vector<uint8_t>(1024, br::BLANK_TILE)); }
};

} // namespace

// ---- each frame ----------------------------------------------------------------------------

struct Number {
    const char *name;
    int column, row;
    std::vector<uint8_t> tiles;
    // A pointer to member lets one test body check score, level and lines alike.
    int32_t TetrisLogic::*field;
    int32_t value;
};

// Adds only the parameter interface: Tetris is already a test fixture, and TestWithParam would
// bring in a second testing::Test base.
class TetrisNumbers : public Tetris, public testing::WithParamInterface<Number> {};

TEST_P(TetrisNumbers, AreReadFromTheirPlacesEachFrame) {
    const Number &n = GetParam();
    show(n.column, n.row, n.tiles);
    // One place left of the field and one right of it are not read.
    show(n.column - 1, n.row, {5});
    // 5 is a digit, so reading a cell too many would change the number: a score of 120 would
    // become 1205.
    show(n.column + int(n.tiles.size()), n.row, {5});
    logic.post_tick();
    EXPECT_TRUE(host.reports.empty());
    EXPECT_EQ(logic.*n.field, n.value);
    EXPECT_EQ(front.refreshes, 1);
}

// Tile 47 counts as 0 in whatever place it stands, so 47, 47, 4, 47 reads as 40. Other tiles
// aren't checked for being digits: 2 in the tens and tile 10 in the ones give 20 + 10 = 30.
INSTANTIATE_TEST_SUITE_P(
    Numbers, TetrisNumbers,
    testing::Values(Number{"score_120", 13, 3, {47, 47, 47, 1, 2, 0}, &TetrisLogic::score, 120},
                    Number{"score_blank", 13, 3, {47, 47, 47, 47, 47, 47}, &TetrisLogic::score, 0},
                    Number{"score_six_digits", 13, 3, {9, 8, 7, 6, 5, 4}, &TetrisLogic::score, 987654},
                    Number{"score_non_digit", 13, 3, {47, 47, 47, 47, 2, 10}, &TetrisLogic::score, 30},
                    Number{"level_inner_blank", 14, 7, {47, 47, 4, 47}, &TetrisLogic::level, 40},
                    Number{"level_9", 14, 7, {47, 47, 47, 9}, &TetrisLogic::level, 9},
                    Number{"lines_1000", 14, 10, {1, 0, 0, 0}, &TetrisLogic::lines, 1000}),
    casenames::ByName{});

TEST_F(Tetris, FitnessIsTheScoreOnceStarted) {
    show(13, 3, {47, 47, 47, 47, 5, 0});
    logic.fitness = 7;
    logic.post_tick();
    EXPECT_EQ(logic.score, 50);
    // The score is read either way, but fitness keeps its old value until the game counts as
    // started.
    EXPECT_EQ(logic.fitness, 7);
    wrapper.game_has_started = true;
    logic.post_tick();
    EXPECT_EQ(logic.fitness, 50);
}

struct Cells {
    const char *name;
    int column, row;
    uint8_t identifier;
    bool over;
};

class TetrisGameOver : public Tetris, public testing::WithParamInterface<Cells> {};

// Only column 2, row 0 decides. The same tile one cell to the right or below doesn't count, nor
// does the neighbouring tile number 134.
TEST_P(TetrisGameOver, IsTheGameOverTileInThePlayfieldsTopLeftCell) {
    show(GetParam().column, GetParam().row, {GetParam().identifier});
    EXPECT_EQ(logic.game_over(), GetParam().over);
}

INSTANTIATE_TEST_SUITE_P(Cells, TetrisGameOver,
                         testing::Values(Cells{"top_left_135", 2, 0, 135, true}, Cells{"next_135", 3, 0, 135, false},
                                         Cells{"below_135", 2, 1, 135, false},
                                         Cells{"top_left_134", 2, 0, 134, false}),
                         casenames::ByName{});

// ---- start and reset ------------------------------------------------------------------------

struct MenuAt {
    const char *name;
    uint64_t frame;
};

class TetrisStart : public Tetris, public testing::WithParamInterface<MenuAt> {};

TEST_P(TetrisStart, PressesStartThriceAndSavesBeforeTheLastWithTheCallersDivider) {
    const uint64_t m = GetParam().frame;
    front.after(m, map_address(2, 14), MENU);
    int timer_div = 0;
    logic.start_game(zemno::host::Ref(&timer_div));
    EXPECT_TRUE(host.reports.empty());
    // Each of the three presses takes 7 frames: down at m, up at m + 1, the next one down at m +
    // 7. The last wait therefore ends at m + 21.
    EXPECT_EQ(front.frame, m + 21);
    EXPECT_EQ(front.inputs, (std::vector<Input>{{m, PRESS}, {m + 1, RELEASE}, {m + 7, PRESS}, {m + 8, RELEASE},
                                                {m + 14, PRESS}, {m + 15, RELEASE}}));
    // The base seeds at random through the table; the caller's divider goes into the snapshot, by the base's own seeding.
    EXPECT_EQ(front.seeds, (std::vector<Seed>{{nullptr, false, 0}, {&timer_div, true, m + 14}}));
    // Saved in the same frame as the third press but before it, so a loaded snapshot needs just
    // one more press to start a game. reset_game() relies on that.
    EXPECT_EQ(front.snapshots, (std::vector<uint64_t>{m + 14}));
    EXPECT_TRUE(wrapper.game_has_started);
}

INSTANTIATE_TEST_SUITE_P(Menus, TetrisStart,
                         testing::Values(MenuAt{"at_once", 1}, MenuAt{"after_5", 5}, MenuAt{"after_40", 40}),
                         casenames::ByName{});

TEST_F(Tetris, StartWaitsAtLeastOneFrame) {
    show(2, 14, MENU);
    logic.start_game(zemno::host::Ref());
    // The menu is on the map from frame 0, yet the first press comes at frame 1, because a frame
    // is run before the map is looked at.
    EXPECT_EQ(front.frame, 1u + 21);
}

TEST_F(Tetris, StartGivesUpWithoutTheMenu) {
    // The limit has to lie beyond frame 25, when the near miss appears. Its seventh tile is still
    // blank, so the menu doesn't match and the wait runs on to frame 30.
    front.limit = 30;
    front.after(25, map_address(2, 14), {89, 25, 21, 10, 34, 14}); // almost the menu
    logic.start_game(zemno::host::Ref());
    EXPECT_EQ(front.frame, 30u);
    EXPECT_TRUE(front.inputs.empty());
    EXPECT_TRUE(front.snapshots.empty());
    ASSERT_EQ(host.reports.size(), 1u);
    EXPECT_EQ(host.reports[0].context, br::CONTEXT_START_GAME);
    EXPECT_EQ(host.reports[0].message, "Gave up waiting for the title menu after 30 frames");
    EXPECT_FALSE(wrapper.game_has_started);
}

TEST_F(Tetris, AFailingSnapshotIsReportedAndTheGameNotStarted) {
    front.save_fails = true;
    front.after(2, map_address(2, 14), MENU);
    logic.start_game(zemno::host::Ref());
    EXPECT_EQ(report_contexts(host), (std::vector<std::string>{br::CONTEXT_START_GAME}));
    // The menu shows at frame 2 and two presses take 14 frames, so the save fails at frame 16.
    EXPECT_EQ(front.frame, 2u + 14); // the third press never came
    EXPECT_FALSE(wrapper.game_has_started);
}

TEST_F(Tetris, AQuitRequestDuringThePressesEndsTheStartQuietly) {
    front.after(2, map_address(2, 14), MENU);
    // The first press goes down at frame 2 and up at frame 3, so the request arrives in the wait
    // before the second press. Quitting is no error and leaves no report.
    front.quit_at = 5;
    logic.start_game(zemno::host::Ref());
    EXPECT_EQ(front.frame, 5u);
    EXPECT_TRUE(host.reports.empty());
    EXPECT_FALSE(wrapper.game_has_started);
}

TEST_F(Tetris, ResetReturnsToTheSnapshotAndReplaysTheLastPress) {
    front.after(3, map_address(2, 14), MENU);
    // A marker byte in memory: 0x11 goes into the snapshot and 0x22 is written after the start, so
    // reading 0x11 again proves that the snapshot was loaded.
    vostra->setitem(0xC000, 0x11);
    logic.start_game(zemno::host::Ref());
    vostra->setitem(0xC000, 0x22);
    // Marks where the inputs of the start end, so that only those of the reset are compared below.
    const size_t inputs = front.inputs.size();
    const uint64_t frame = front.frame;
    int timer_div = 0;
    logic.reset_game(zemno::host::Ref(&timer_div));
    EXPECT_EQ(vostra->getitem(0xC000), 0x11);
    EXPECT_EQ(front.post_ticks, 1);
    // The last seeding carries the divider given to reset_game(), in the frame where the reset
    // began.
    EXPECT_EQ(front.seeds.back(), (Seed{&timer_div, false, frame}));
    EXPECT_EQ(std::vector<Input>(front.inputs.begin() + long(inputs), front.inputs.end()),
              (std::vector<Input>{{frame, PRESS}, {frame + 1, RELEASE}}));
    EXPECT_EQ(front.frame, frame + 7);
}

// With no snapshot saved there is nothing to load, but the single press and its 7 frames still
// happen, here from frame 0.
TEST_F(Tetris, ResetBeforeAStartStillPressesStart) {
    logic.reset_game(zemno::host::Ref());
    EXPECT_EQ(front.loads, 0);
    EXPECT_EQ(front.inputs, (std::vector<Input>{{0, PRESS}, {1, RELEASE}}));
    EXPECT_EQ(front.frame, 7u);
}

// ---- pieces ----------------------------------------------------------------------------------

class TetrisPiece : public Tetris, public testing::WithParamInterface<br::Tetromino> {};

TEST_P(TetrisPiece, ThePatchLoadsItsCodeWhereverTheGameDrawsAPiece) {
    logic.set_tetromino(GetParam().letter);
    const uint8_t code = GetParam().code;
    // The piece code goes to two places, 0x206F and 0x20B1, each behind a 0x3E byte. The list is
    // compared whole, so a missing, extra or reordered patch fails.
    EXPECT_EQ(front.patches, (std::vector<Patch>{{0, 0x206E, 0x3E}, {0, 0x206F, code}, {0, 0x2070, 0x00},
                                                 {0, 0x20B0, 0x3E}, {0, 0x20B1, code}}));
}

TEST_P(TetrisPiece, IsNamedByTheNextPiecesCodeWhateverItsLowBits) {
    // The two lowest bits of the byte in memory don't belong to the code, so all four of their
    // values must name the same piece.
    for (uint8_t low : {0, 1, 2, 3}) {
        vostra->setitem(br::NEXT_TETROMINO_ADDR, uint8_t(GetParam().code | low));
        EXPECT_EQ(logic.next_tetromino(), GetParam().letter) << int(low);
    }
}

INSTANTIATE_TEST_SUITE_P(Pieces, TetrisPiece, testing::ValuesIn(br::TETROMINOES),
                         [](const testing::TestParamInfo<br::Tetromino> &info) {
                             // The piece's letter serves as the test name, which has to be unique
                             // within the suite.
                             return std::string(info.param.letter);
                         });

TEST_F(Tetris, AnUnknownLetterPatchesNothing) {
    // The letter must match whole and in upper case: "i" and "LL" are refused although "I" and "L"
    // are pieces.
    for (const char *letter : {"X", "", "i", "LL"})
        vostrakit::expect_error([&] { logic.set_tetromino(letter); }, ErrorType::Key, br::MSG_INVALID_SHAPE);
    EXPECT_TRUE(front.patches.empty());
}

TEST_F(Tetris, ACodeOfNoPieceIsAMissingKey) {
    vostra->setitem(br::NEXT_TETROMINO_ADDR, 0xFF);
    try {
        logic.next_tetromino();
        ADD_FAILURE() << "no error";
    } catch (const zemno::Error &e) {
        // The key is the code after the two low bits are dropped: 0xFF becomes 0xFC, which is 252.
        // An absent key turns into -1 and fails the comparison instead of throwing.
        EXPECT_EQ(e.key().value_or(-1), 252);
    }
}

// ---- text form --------------------------------------------------------------------------------

TEST_F(Tetris, TextFormShowsTheValuesAndThePlayfield) {
    logic.score = 42;
    logic.fitness = -5;
    // No sprites and one row of two tiles, so nothing but a blank line stands between the two
    // headings.
    const std::string text = logic.text_form({{}, {{"47", "129"}}});
    // Cut at the first run of five spaces, which leaves the lines above the playfield to be
    // compared exactly. The row itself is looked for further down.
    EXPECT_EQ(text.substr(0, text.find("     ")),
              "Tetris:\nScore: 42\nLevel: 0\nLines: 0\nFitness: -5\nSprites on screen:\n\nTiles on screen:\n");
    EXPECT_NE(text.find("\n" + std::string(br::SUMMARY_RULE, '_') + "\n0  | 47  129 "), std::string::npos);
    // The last row keeps its trailing space, and no line break follows it.
    EXPECT_EQ(text.back(), ' ');
}
