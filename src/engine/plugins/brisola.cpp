/*
 * Reads Tetris's numbers off the screen after each tick, plays through the title menu, and patches
 * the ROM to fix which piece is dealt. start_game saves its snapshot from within the menu
 * sequence, and reset_game relies on that by pressing START once more after the base's reset. The
 * noexcept methods catch and report their own errors, while the piece methods raise to the caller.
 */
#include "plugins/brisola.hpp"

namespace zemno::plugins {

namespace gw = gamewrapper;

void TetrisLogic::post_tick() noexcept {
    try {
        wrapper_.invalidate_caches();
        front_.refresh_background();
        for (auto [field, where] : {std::pair{&score, brisola::SCORE}, {&level, brisola::LEVEL},
                                    {&lines, brisola::LINES}})
            *field = read_number(where, brisola::BLANK_TILE, 0);
        // Until the game has started, fitness keeps its earlier value even though the score is
        // read.
        if (wrapper_.game_has_started) fitness = score;
    } catch (...) {
        host::report_current_exception(brisola::CONTEXT_POST_TICK);
    }
}

void TetrisLogic::start_game(const host::Ref &timer_div) noexcept {
    GameWrapperLogic::start_game(host::Ref());
    try {
        start_from_menu(brisola::MENU_START, front_.start_wait_frames(), [&] {
            // The divider has to be set before the save, or the snapshot would not hold it.
            front_.set_timer_div(timer_div, true);
            front_.save_state();
        });
        wrapper_.game_has_started = true;
    } catch (...) {
        gw::end_sequence(brisola::CONTEXT_START_GAME);
    }
}

void TetrisLogic::reset_game(const host::Ref &timer_div) noexcept {
    GameWrapperLogic::reset_game(timer_div);
    // The last START press of the start, which the snapshot stands before.
    try {
        press_start();
        tick(brisola::MENU_START.frames_after_press);
    } catch (...) {
        gw::end_sequence(brisola::CONTEXT_RESET_GAME);
    }
}

// The letter must match exactly, and an unknown one raises before any byte is patched. For "T",
// code 24, the first place gets 0x3E 0x18 0x00 and the second only 0x3E 0x18.
void TetrisLogic::set_tetromino(std::string_view letter) {
    const brisola::Tetromino *piece = nullptr;
    for (const auto &t : brisola::TETROMINOES)
        if (letter == t.letter) piece = &t;
    if (!piece) raise(ErrorType::Key, brisola::MSG_INVALID_SHAPE);
    const uint8_t bytes[] = {brisola::OPCODE_LD_A, piece->code, brisola::OPCODE_NOP};
    for (uint16_t i = 0; i < 3; ++i)
        front_.override_memory_value(brisola::PATCH_ROM_BANK, brisola::PATCH_FIRST_ADDR + i, bytes[i]);
    for (uint16_t i = 0; i < 2; ++i)
        front_.override_memory_value(brisola::PATCH_ROM_BANK, brisola::PATCH_SECOND_ADDR + i, bytes[i]);
}

std::string_view TetrisLogic::next_tetromino() {
    // A byte of 0x1B is masked to 0x18, which is 24, "T"; 0x1C stays 28, matches no piece and
    // raises.
    const uint8_t code = front_.get_memory_value(brisola::NEXT_TETROMINO_ADDR) & brisola::NEXT_TETROMINO_MASK;
    for (const auto &t : brisola::TETROMINOES)
        if (code == t.code) return t.letter;
    raise_key_error(code);
}

bool TetrisLogic::game_over() {
    return shows(brisola::GAME_OVER);
}

std::string TetrisLogic::text_form(const gw::ScreenText &shown) const {
    // The parentheses make a std::string first; two plain literals could not be added.
    return brisola::SUMMARY_TITLE + ("Score: " + std::to_string(score) + "\nLevel: " + std::to_string(level) +
                                     "\nLines: " + std::to_string(lines) + "\nFitness: " + std::to_string(fitness) +
                                     "\n" + gw::screen_text(shown, brisola::PLAYFIELD_WIDTH, brisola::SUMMARY_RULE));
}

} // namespace zemno::plugins
