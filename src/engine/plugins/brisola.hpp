#pragma once
// Tetris: the piece codes and the patch that deals one kind of piece, the
// playfield, the numbers the game draws, the tile categories, the start through
// the title menu and the values of each frame.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "host.hpp"
#include "plugins/gamewrapper/logic.hpp"

namespace zemno::plugins {

namespace brisola {

inline constexpr const char *CONTEXT_POST_TICK = "zemno.plugins.brisola.GameWrapperTetris.post_tick";
inline constexpr const char *CONTEXT_START_GAME = "zemno.plugins.brisola.GameWrapperTetris.start_game";
inline constexpr const char *CONTEXT_RESET_GAME = "zemno.plugins.brisola.GameWrapperTetris.reset_game";
inline constexpr const char *CARTRIDGE_TITLE = "TETRIS";
inline constexpr const char *MSG_INVALID_SHAPE = "Invalid Tetromino shape!";

// RAM byte of the next piece's code; its two low bits are not part of the code.
inline constexpr uint16_t NEXT_TETROMINO_ADDR = 0xC213;
inline constexpr uint8_t NEXT_TETROMINO_MASK = 0xFC;
inline constexpr int32_t TILES = core::lcd::TILES;

struct Tetromino {
    std::string_view letter;
    uint8_t code;
};
// In the order scripts see them.
inline constexpr std::array<Tetromino, 7> TETROMINOES{
    {{"L", 0}, {"J", 4}, {"I", 8}, {"O", 12}, {"Z", 16}, {"S", 20}, {"T", 24}}};

// The piece patch in ROM bank 0: the game's random-piece routine loads the
// chosen code into A (opcode LD A,n) in both places where it draws one.
inline constexpr int32_t PATCH_ROM_BANK = 0;
inline constexpr uint16_t PATCH_FIRST_ADDR = 0x206E;  // LD A,code; NOP
inline constexpr uint16_t PATCH_SECOND_ADDR = 0x20B0; // LD A,code
inline constexpr uint8_t OPCODE_LD_A = 0x3E;
inline constexpr uint8_t OPCODE_NOP = 0x00;

// The playfield: tile-map columns 2 to 11, rows 0 to 17.
inline constexpr int32_t PLAYFIELD_X = 2, PLAYFIELD_Y = 0, PLAYFIELD_WIDTH = 10, PLAYFIELD_HEIGHT = 18;

inline constexpr int32_t BLANK_TILE = 47;      // an empty cell, and the padding of numbers
inline constexpr int32_t GAME_OVER_TILE = 135; // fills the playfield from the top when the game is lost
inline constexpr std::array<int32_t, 1> GAME_OVER_TILES{GAME_OVER_TILE};
inline constexpr gamewrapper::ScreenKey GAME_OVER{PLAYFIELD_X, PLAYFIELD_Y, GAME_OVER_TILES}; // the top-left cell

// Where the game draws its numbers.
using gamewrapper::NumberField;
inline constexpr NumberField SCORE{13, 3, 6};
inline constexpr NumberField LEVEL{14, 7, 4};
inline constexpr NumberField LINES{14, 10, 4};

// The tile categories for the compressed observation: category n is TILES_TYPES[n].
inline constexpr std::array<int32_t, 6> CATEGORY_BORDER{128, 136, 137, 138, 139, 143};
inline constexpr int32_t FIRST_PIECE_TILE = 129; // 129 to 134, one category each
inline constexpr int32_t PIECE_TILES = 6;
inline constexpr uint8_t MINIMAL_BLANK = 0, MINIMAL_TILE = 1, MINIMAL_GAME_OVER = 2;

// The title menu shows these in row 14 from column 2. START is pressed three
// times from it, each followed by six frames.
inline constexpr std::array<int32_t, 7> MENU_TILES{89, 25, 21, 10, 34, 14, 27};
inline constexpr gamewrapper::MenuStart MENU_START{{2, 14, MENU_TILES}, true, 0, 3, 6};

inline constexpr const char *SUMMARY_TITLE = "Tetris:\n";
inline constexpr int SUMMARY_RULE = 44;

} // namespace brisola

// Tetris's rules. The snapshot stands before the last START press of the
// start, so that a reset replays that press with the caller's divider.
class TetrisLogic : public GameWrapperLogic {
  public:
    using GameWrapperLogic::GameWrapperLogic;

    void post_tick() noexcept override;
    // The base's start with a random divider; the caller's goes into the snapshot.
    void start_game(const host::Ref &timer_div) noexcept override;
    void reset_game(const host::Ref &timer_div) noexcept override;
    // Patches the game to deal only the piece of `letter`; ErrorType::Key MSG_INVALID_SHAPE for another letter.
    void set_tetromino(std::string_view letter);
    // The letter of the next piece; KeyError(code) for a code of no piece.
    std::string_view next_tetromino();
    bool game_over();
    std::string text_form(const gamewrapper::ScreenText &shown) const;

    int32_t score = 0;
    int32_t level = 0;
    int32_t lines = 0;
    int32_t fitness = 0;
};

} // namespace zemno::plugins
