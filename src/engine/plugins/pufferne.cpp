/*
 * Reads the score, health and lives from game RAM each frame, walks the game through its title
 * menu and prints the values as text. start_game saves a state and then sets game_has_started, and
 * from then on post_tick also updates the fitness. text_form prints what the last frame left in
 * the fields.
 */
#include "plugins/pufferne.hpp"

#include "core/vostra.hpp"

namespace zemno::plugins {

namespace gw = gamewrapper;

void KirbyDreamLandLogic::post_tick() noexcept {
    try {
        wrapper_.invalidate_caches();
        core::Motherboard &vostra = this->vostra();
        score = 0;
        // The places are decimal although the bytes are whole: bytes 5, 2, 0 and 1 give 5 + 20 + 0
        // + 1000 = 1025.
        for (int i = 0, place = 1; i < pufferne::SCORE_BYTES; ++i, place *= 10)
            score += vostra.getitem(uint16_t(pufferne::SCORE_ADDR + i)) * place;
        health = vostra.getitem(pufferne::HEALTH_ADDR);
        // A stored 3 means 2 lives left, and a stored 0 gives -1.
        lives_left = vostra.getitem(pufferne::LIVES_ADDR) - 1;
        if (wrapper_.game_has_started) fitness = pufferne::fitness(score, health, lives_left);
    } catch (...) {
        host::report_current_exception(pufferne::CONTEXT_POST_TICK);
    }
}

void KirbyDreamLandLogic::start_game(const host::Ref &timer_div) noexcept {
    GameWrapperLogic::start_game(timer_div);
    try {
        start_from_menu(pufferne::MENU_START, front_.start_wait_frames());
        // The snapshot first: a failed save leaves the game not started, so
        // no reset loads a missing or stale state.
        front_.save_state();
        wrapper_.game_has_started = true;
    } catch (...) {
        gw::end_sequence(pufferne::CONTEXT_START_GAME);
    }
}

std::string KirbyDreamLandLogic::text_form(const gw::ScreenText &shown) const {
    return pufferne::SUMMARY_TITLE + ("Score: " + std::to_string(score) + "\nHealth: " + std::to_string(health) +
                                      "\nLives left: " + std::to_string(lives_left) +
                                      "\nFitness: " + std::to_string(fitness) + "\n" +
                                      gw::screen_text(shown, pufferne::AREA_WIDTH, pufferne::SUMMARY_RULE));
}

} // namespace zemno::plugins
