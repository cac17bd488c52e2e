#pragma once
// Kirby's Dream Land: where the game keeps its score, health and lives, the
// game area, the start through the title menu and the values of each frame.
#include <array>
#include <cstdint>
#include <string>

#include "host.hpp"
#include "plugins/gamewrapper/logic.hpp"

namespace zemno::plugins {

namespace pufferne {

inline constexpr const char *CONTEXT_POST_TICK = "zemno.plugins.pufferne.GameWrapperKirbyDreamLand.post_tick";
inline constexpr const char *CONTEXT_START_GAME = "zemno.plugins.pufferne.GameWrapperKirbyDreamLand.start_game";
inline constexpr const char *CARTRIDGE_TITLE = "KIRBY DREAM LA";

// Game RAM: the score as four bytes, lowest place first (each byte whole, not
// a digit), the health, and the lives counted one higher than those left.
inline constexpr uint16_t SCORE_ADDR = 0xD070;
inline constexpr int SCORE_BYTES = 4;
inline constexpr uint16_t HEALTH_ADDR = 0xD086;
inline constexpr uint16_t LIVES_ADDR = 0xD089;

// The game area: the top 16 of the 18 tile rows the screen shows.
inline constexpr int32_t AREA_X = 0, AREA_Y = 0, AREA_WIDTH = 20, AREA_HEIGHT = 16;

// The title menu shows these in row 16 from column 0; 25 frames later START is
// pressed twice, each followed by 60 frames.
inline constexpr std::array<int32_t, 3> MENU_TILES{231, 224, 235};
inline constexpr gamewrapper::MenuStart MENU_START{{0, 16, MENU_TILES}, true, 25, 2, 60};

inline constexpr const char *SUMMARY_TITLE = "Kirby Dream Land:\n";
inline constexpr int SUMMARY_RULE = 84;

// Score x health x lives left, wrapping at 32 bits.
constexpr int32_t fitness(int32_t score, int32_t health, int32_t lives_left) {
    return int32_t(uint32_t(score) * uint32_t(health) * uint32_t(lives_left));
}

} // namespace pufferne

class KirbyDreamLandLogic : public GameWrapperLogic {
  public:
    using GameWrapperLogic::GameWrapperLogic;

    void post_tick() noexcept override;
    void start_game(const host::Ref &timer_div) noexcept override;
    // The health read in the last frame is 0.
    bool game_over() const { return health == 0; }
    std::string text_form(const gamewrapper::ScreenText &shown) const;

    int32_t score = 0;
    int32_t health = 0;
    int32_t lives_left = 0;
    int32_t fitness = 0;
};

} // namespace zemno::plugins
