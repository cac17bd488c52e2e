#pragma once
// Super Mario Land: the game's memory addresses, the tile lists and the two
// tables that turn a game area into categories, the screen patterns its menus
// are recognised by, and the formulas of its progress and fitness.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "host.hpp"
#include "plugins/gamewrapper/logic.hpp"

namespace zemno::plugins::corvane {

inline constexpr Logger logger{"zemno.plugins.corvane"};

inline constexpr const char *CONTEXT_POST_TICK = "zemno.plugins.corvane.GameWrapperSuperMarioLand.post_tick";
inline constexpr const char *CONTEXT_START_GAME = "zemno.plugins.corvane.GameWrapperSuperMarioLand.start_game";
inline constexpr const char *CARTRIDGE_TITLE = "SUPER MARIOLAN";

// ---- memory ------------------------------------------------------------------------
inline constexpr uint16_t ADDR_LIVES_LEFT = 0xDA15;         // BCD
inline constexpr uint16_t ADDR_LIVES_LEFT_DISPLAY = 0x9806; // tens digit tile; the units digit follows
inline constexpr uint16_t ADDR_WORLD_LEVEL = 0xFFB4;        // world << 4 | level
inline constexpr uint16_t ADDR_WIN_COUNT = 0xFF9A;
inline constexpr uint16_t ADDR_GAME_STATE = 0xC0A4;
inline constexpr uint8_t GAME_STATE_OVER = 0x39;
inline constexpr uint16_t ADDR_LEVEL_BLOCK = 0xC0AB; // 16-pixel blocks scrolled through the level
inline constexpr uint16_t ADDR_MARIO_X = 0xC202;     // Mario's position on the screen

// ---- the status bar: digits in row 1 of the background map -------------------------
using gamewrapper::NumberField;
inline constexpr NumberField COINS{9, 1, 2};
inline constexpr NumberField SCORE{0, 1, 6};
inline constexpr NumberField TIME_LEFT{17, 1, 3};
inline constexpr int32_t BLANK_TILE = 300;
// Under signed tile data the digit tiles 0-9 read as 256-265.
inline constexpr int32_t DIGIT_OFFSET = -256;
// The screen line whose scroll tells the fine position within a block.
inline constexpr int32_t PROGRESS_LINE = 16;

// ---- the game area -----------------------------------------------------------------
inline constexpr int32_t AREA_X = 0, AREA_Y = 2, AREA_WIDTH = 20, AREA_HEIGHT = 16;
// Underscores under the column numbers of the text form's grid.
inline constexpr int TEXT_RULE = 84;

// ---- menus, start and patches ---------------------------------------------------------
inline constexpr std::array<int32_t, 5> TITLE_MENU_TILES{284, 285, 266, 283, 285};
inline constexpr std::array<int32_t, 5> STATUS_BAR_TILES{278, 266, 283, 274, 280};
inline constexpr std::array<int32_t, 1> SCORE_LAST_DIGIT_ZERO_TILES{256};
// Through the title menu: START once, three frames after the menu shows; then
// the status bar of a started game, whose score ends in 0.
inline constexpr gamewrapper::MenuStart MENU_START{{6, 13, TITLE_MENU_TILES}, false, 3, 1, 0};
inline constexpr gamewrapper::ScreenKey STATUS_BAR{0, 0, STATUS_BAR_TILES};
inline constexpr gamewrapper::ScreenKey SCORE_LAST_DIGIT_ZERO{5, 1, SCORE_LAST_DIGIT_ZERO_TILES};
inline constexpr uint64_t UNLOCK_FRAME = 71;
inline constexpr uint8_t UNLOCK_WIN_COUNT = 2;
// The handler for START in the menu, in ROM bank 0: cleared to NOPs, then
// `LD A, world_level` at its start.
inline constexpr uint16_t PATCH_FIRST = 0x450, PATCH_LAST = 0x460;
inline constexpr uint16_t PATCH_LD_ADDRESS = 0x451;
inline constexpr uint8_t PATCH_LD_A = 0x3E;
inline constexpr int32_t LIVES_MAX = 99;

inline constexpr const char *WAIT_STATUS_BAR = "the status bar of a started game";
inline constexpr const char *LOG_LIVES_BEFORE_START = "Please call set_lives_left after starting the game";
// Follows the amount's text.
inline constexpr const char *LOG_LIVES_OUT_OF_BOUNDS = " is out of bounds. Only values between 0 and 99 allowed.";

// ---- tile lists and tables --------------------------------------------------------------
inline constexpr int32_t TILES = core::lcd::TILES;

template <int From, int To> constexpr std::array<int16_t, To - From> tile_range() {
    std::array<int16_t, To - From> out{};
    for (int i = 0; i < To - From; ++i) out[size_t(i)] = int16_t(From + i);
    return out;
}

inline constexpr auto base_scripts = tile_range<0, 81>();
inline constexpr auto plane = tile_range<99, 110>();
inline constexpr auto submarine = tile_range<112, 122>();
inline constexpr std::array<int16_t, 3> shoots{96, 110, 122};
inline constexpr std::array<int16_t, 1> coin{244};
inline constexpr std::array<int16_t, 1> mushroom{131};
inline constexpr std::array<int16_t, 1> heart{132};
inline constexpr std::array<int16_t, 1> star{134};
inline constexpr std::array<int16_t, 2> flower{224, 229};
inline constexpr std::array<int16_t, 1> lever{255};
inline constexpr std::array<int16_t, 29> neutral_blocks{142, 143, 221, 222, 231, 232, 233, 234, 235, 236,
                                                         301, 302, 303, 304, 319, 340, 352, 353, 355, 356,
                                                         357, 358, 359, 360, 361, 362, 381, 382, 383};
inline constexpr std::array<int16_t, 3> moving_blocks{230, 238, 239};
inline constexpr std::array<int16_t, 3> pushable_blokcs{128, 130, 354};
inline constexpr std::array<int16_t, 1> question_block{129};
inline constexpr auto pipes = tile_range<368, 381>();
inline constexpr std::array<int16_t, 1> goomba{144};
inline constexpr std::array<int16_t, 4> koopa{150, 151, 152, 153};
inline constexpr std::array<int16_t, 4> plant{146, 147, 148, 149};
inline constexpr std::array<int16_t, 8> moth{160, 161, 162, 163, 176, 177, 178, 179};
inline constexpr std::array<int16_t, 8> flying_moth{192, 193, 194, 195, 208, 209, 210, 211};
inline constexpr std::array<int16_t, 8> sphinx{164, 165, 166, 167, 180, 181, 182, 183};
inline constexpr std::array<int16_t, 12> big_sphinx{198, 199, 201, 202, 203, 204, 205, 214, 215, 217, 218, 219};
inline constexpr std::array<int16_t, 4> fist{240, 241, 242, 243};
inline constexpr std::array<int16_t, 1> bill{249};
inline constexpr std::array<int16_t, 8> projectiles{172, 188, 196, 197, 212, 213, 226, 227};
inline constexpr std::array<int16_t, 2> shell{154, 155};
inline constexpr std::array<int16_t, 2> explosion{157, 158};
inline constexpr std::array<int16_t, 1> spike{237};

// A list with its category in each table (0: not in that table).
struct TileList {
    std::string_view name;
    std::span<const int16_t> tiles;
    uint8_t compressed;
    uint8_t minimal;
};

// In definition order; every list but `flower` is a category of its own in
// the compressed table, and the minimal table has four groups.
inline constexpr std::array<TileList, 28> TILE_LISTS{{
    {"base_scripts", base_scripts, 1, 1},  {"plane", plane, 2, 1},
    {"submarine", submarine, 3, 1},        {"shoots", shoots, 4, 0},
    {"coin", coin, 5, 2},                  {"mushroom", mushroom, 6, 2},
    {"heart", heart, 7, 2},                {"star", star, 8, 2},
    {"flower", flower, 0, 0},              {"lever", lever, 9, 2},
    {"neutral_blocks", neutral_blocks, 10, 3}, {"moving_blocks", moving_blocks, 11, 3},
    {"pushable_blokcs", pushable_blokcs, 12, 3}, {"question_block", question_block, 13, 3},
    {"pipes", pipes, 14, 3},               {"goomba", goomba, 15, 4},
    {"koopa", koopa, 16, 4},               {"plant", plant, 17, 4},
    {"moth", moth, 18, 4},                 {"flying_moth", flying_moth, 19, 4},
    {"sphinx", sphinx, 20, 4},             {"big_sphinx", big_sphinx, 21, 4},
    {"fist", fist, 22, 4},                 {"bill", bill, 23, 4},
    {"projectiles", projectiles, 24, 4},   {"shell", shell, 25, 4},
    {"explosion", explosion, 26, 4},       {"spike", spike, 27, 4},
}};
inline constexpr int MINIMAL_GROUPS = 4;

using TileTable = std::array<uint8_t, TILES>;
constexpr TileTable tile_table(uint8_t TileList::*category) {
    TileTable table{};
    for (const TileList &list : TILE_LISTS)
        for (int16_t tile : list.tiles) table[size_t(tile)] = list.*category;
    return table;
}
inline constexpr TileTable TILES_COMPRESSED = tile_table(&TileList::compressed);
inline constexpr TileTable TILES_MINIMAL = tile_table(&TileList::minimal);

// ---- readings -----------------------------------------------------------------------

// Two BCD digits; nibbles above 9 are not refused.
constexpr int32_t bcm_to_dec(uint8_t value) { return (value >> 4) * 10 + (value & 0x0F); }

// 16 pixels per block, the fine scroll within the block (SCX - 7, floor modulo
// 16) and Mario's place on the screen.
constexpr int64_t level_progress(uint8_t block, int64_t scx, uint8_t mario_x) {
    const int64_t fine = ((scx - 7) % 16 + 16) % 16;
    return 16 * block + fine + mario_x;
}

// Wraps around as 32-bit arithmetic does.
constexpr int32_t fitness(int32_t lives_left, int32_t score, int32_t time_left, int32_t level_progress_max) {
    const uint32_t sum = 10000u * uint32_t(lives_left) + uint32_t(score) + 10u * uint32_t(time_left) +
                         10u * uint32_t(level_progress_max);
    return int32_t(sum);
}

inline constexpr int32_t world_of(uint8_t world_level) { return world_level >> 4; }
inline constexpr int32_t level_of(uint8_t world_level) { return world_level & 0x0F; }

} // namespace zemno::plugins::corvane

namespace zemno::plugins {

// Super Mario Land's rules: the values of each frame, the start through the
// menus (at a chosen world and level, or to the unlocked level selector), the
// patches and the text form.
class SuperMarioLandLogic : public GameWrapperLogic {
  public:
    using GameWrapperLogic::GameWrapperLogic;

    void post_tick() noexcept override;
    // The base's start, the game's from its menus: the state is saved on the
    // first frame on which the game can be played, or with `unlock_level_select`
    // on the frame the level selector unlocks (no game started then). The
    // caller runs the base's start and the world-level patch before this.
    void start_from_menus(bool unlock_level_select) noexcept;
    bool game_over() const;
    // The START handler of the menu continues from `world_level` (world << 4 | level).
    void set_world_level(uint8_t world_level);
    // Writes the lives left, 0 to 99.
    void set_lives_left(int32_t amount);
    // Warns unless a game has started.
    void warn_lives_before_start() const;
    // The text form, with the world as the host shows it.
    std::string text_form(const std::string &world, const gamewrapper::ScreenText &shown) const;

    int32_t coins = 0;
    int32_t lives_left = 0;
    int32_t score = 0;
    int32_t time_left = 0;
    int32_t level_progress = 0;
    int32_t _level_progress_max = 0;
    int32_t fitness = 0;
    // The world byte of the last frame, and whether it is newer than what the host holds.
    uint8_t world_level = 0;
    bool world_level_read = false;
};

} // namespace zemno::plugins
