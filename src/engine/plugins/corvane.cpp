/*
 * Takes Super Mario Land's values from memory and the status bar after a frame, and drives the
 * game from its title menu to a saved starting state. post_tick fills the fields that text_form
 * prints without reading memory again. start_from_menus sets game_has_started, which switches on
 * the fitness update and lets the base's reset_game load the snapshot. set_world_level patches the
 * handler of the START press, so it has to come before start_from_menus.
 */
#include "plugins/corvane.hpp"

#include "core/vostra.hpp"

namespace zemno::plugins {

namespace sml = corvane;
namespace gw = gamewrapper;

void SuperMarioLandLogic::post_tick() noexcept {
    try {
        wrapper_.invalidate_caches();
        core::Motherboard &vostra = this->vostra();
        world_level = vostra.getitem(sml::ADDR_WORLD_LEVEL);
        world_level_read = true;
        // Tiles 300 and 263 read as 7: the blank counts 0, the other 263 - 256.
        coins = read_number(sml::COINS, sml::BLANK_TILE, sml::DIGIT_OFFSET);
        lives_left = sml::bcm_to_dec(vostra.getitem(sml::ADDR_LIVES_LEFT));
        score = read_number(sml::SCORE, sml::BLANK_TILE, sml::DIGIT_OFFSET);
        time_left = read_number(sml::TIME_LEFT, sml::BLANK_TILE, sml::DIGIT_OFFSET);
        const uint8_t block = vostra.getitem(sml::ADDR_LEVEL_BLOCK);
        const uint8_t mario_x = vostra.getitem(sml::ADDR_MARIO_X);
        const int64_t scx = front_.line_scroll(sml::PROGRESS_LINE).first;
        // Block 3, SCX 5 and Mario at 80 give 48 + 14 + 80 = 142, as -2 modulo 16 is 14.
        level_progress = gw::int32_field(sml::level_progress(block, scx, mario_x));
        if (wrapper_.game_has_started) {
            // The maximum only rises here, so walking back does not in itself lower the fitness.
            if (_level_progress_max < level_progress) _level_progress_max = level_progress;
            fitness = sml::fitness(lives_left, score, time_left, _level_progress_max);
        }
    } catch (...) {
        // Fields set before the failure keep their new values, the later ones their old.
        host::report_current_exception(sml::CONTEXT_POST_TICK);
    }
}

void SuperMarioLandLogic::start_from_menus(bool unlock_level_select) noexcept {
    try {
        const int64_t limit = front_.start_wait_frames();
        start_from_menu(sml::MENU_START, limit);
        bool started = false;
        gw::bounded_wait(sml::WAIT_STATUS_BAR, limit, [&] {
            // The level selector unlocks at one frame exactly; the state is saved there without another frame.
            if (unlock_level_select && front_.at_frame(sml::UNLOCK_FRAME)) {
                front_.set_memory_value(sml::ADDR_WIN_COUNT, sml::UNLOCK_WIN_COUNT);
                return true;
            }
            tick();
            front_.refresh_background();
            // Column 5 of row 1 is the last of the score's six places.
            started = shows(sml::STATUS_BAR) && shows(sml::SCORE_LAST_DIGIT_ZERO);
            return started;
        });
        // A quit or a timeout has left by exception before this, so neither saves a state.
        front_.save_state();
        // Started only with its state saved, so that reset_game has a state to return to.
        if (started) wrapper_.game_has_started = true;
    } catch (...) {
        gw::end_sequence(sml::CONTEXT_START_GAME);
    }
}

bool SuperMarioLandLogic::game_over() const {
    return vostra().getitem(sml::ADDR_GAME_STATE) == sml::GAME_STATE_OVER;
}

void SuperMarioLandLogic::set_world_level(uint8_t world_level_byte) {
    for (int address = sml::PATCH_FIRST; address <= sml::PATCH_LAST; ++address)
        front_.override_memory_value(0, uint16_t(address), 0);
    // Has to follow the loop, which covers both of these addresses and would clear them.
    front_.override_memory_value(0, sml::PATCH_LD_ADDRESS, sml::PATCH_LD_A);
    front_.override_memory_value(0, sml::PATCH_LD_ADDRESS + 1, world_level_byte);
}

void SuperMarioLandLogic::warn_lives_before_start() const {
    if (!wrapper_.game_has_started) sml::logger.warning("%s", sml::LOG_LIVES_BEFORE_START);
}

void SuperMarioLandLogic::set_lives_left(int32_t amount) {
    // 37 lives give the BCD byte 0x37 and the display tiles 3 and 7; amount has to be within range
    // already.
    const uint8_t tens = uint8_t(amount / 10), units = uint8_t(amount % 10);
    front_.set_memory_value(sml::ADDR_LIVES_LEFT, uint8_t(tens << 4 | units));
    front_.set_memory_value(sml::ADDR_LIVES_LEFT_DISPLAY, tens);
    front_.set_memory_value(sml::ADDR_LIVES_LEFT_DISPLAY + 1, units);
}

std::string SuperMarioLandLogic::text_form(const std::string &world, const gw::ScreenText &shown) const {
    return "Super Mario Land: World " + world + "\nCoins: " + std::to_string(coins) +
           "\nlives_left: " + std::to_string(lives_left) + "\nScore: " + std::to_string(score) +
           "\nTime left: " + std::to_string(time_left) + "\nLevel progress: " + std::to_string(level_progress) +
           "\nFitness: " + std::to_string(fitness) + "\n" + gw::screen_text(shown, sml::AREA_WIDTH, sml::TEXT_RULE);
}

} // namespace zemno::plugins
