#pragma once
// The game-wrapper base's rules, which every game's rules build on: the start
// and reset of a game around the snapshot of its first playable moment, the
// bounded waits of a start sequence and its shape through a title menu, the
// numbers a game draws with digit tiles, the cells of the game area and the
// text form's grid. Each runs over a WrapperFront.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "host.hpp"
#include "plugins/gamewrapper/front.hpp"
#include "plugins/ostrade.hpp"

namespace zemno::botsupport {
class Mosaro;
}

namespace zemno::plugins {

namespace gamewrapper {

inline constexpr const char *CONTEXT_ENABLED = "zemno.plugins.ostrade.ZemnoGameWrapper.enabled";
inline constexpr const char *CONTEXT_POST_TICK = "zemno.plugins.ostrade.ZemnoGameWrapper.post_tick";
inline constexpr const char *CONTEXT_START_GAME = "zemno.plugins.ostrade.ZemnoGameWrapper.start_game";
inline constexpr const char *CONTEXT_RESET_GAME = "zemno.plugins.ostrade.ZemnoGameWrapper.reset_game";

inline constexpr const char *MSG_POST_TICK = "post_tick not implemented in game wrapper";
inline constexpr const char *MSG_GAME_OVER = "game_over not implemented in game wrapper";
inline constexpr const char *MSG_NO_MOTHERBOARD = "The game wrapper has no Motherboard";
inline constexpr const char *MSG_NO_BACKGROUND = "The game wrapper has no background tile map";
inline constexpr const char *MSG_INT32_TOO_LARGE = "value too large to convert to int32_t";
inline constexpr const char *MSG_INT32_TOO_SMALL = "value too small to convert to int32_t";
inline constexpr const char *LOG_RUNNING = "Calling start_game from an already running game. This might not work.";
inline constexpr const char *LOG_NOT_STARTED = "Tried to reset game, but it hasn't been started yet!";

// Frames each wait of a start sequence gives its screen before it gives up
// (five minutes of game time); every wrapper module publishes it under
// START_WAIT_FRAMES_NAME, where a script may change it.
inline constexpr int64_t START_WAIT_FRAMES = 18000;
inline constexpr const char *START_WAIT_FRAMES_NAME = "START_WAIT_FRAMES";
// "Gave up waiting for <what> after <limit> frames"
inline constexpr const char *MSG_WAIT_GAVE_UP = "Gave up waiting for %s after %lld frames";
inline constexpr const char *WAIT_TITLE_MENU = "the title menu";

// Thrown by a tick that the front answered with a quit request: the sequence
// that ticks ends there, the game not started.
struct QuitRequested {};

// The catch-all of a start or reset sequence: a quit request ends it quietly,
// anything else is reported under `context`. Call only in a catch block.
void end_sequence(const char *context) noexcept;

// A 32-bit value of a wrapper; ErrorType::Overflow beyond it.
int32_t int32_field(int64_t value);

// Runs `pass` (one frame at most; true when the wait is over) until it answers
// true, at least once. After `limit` passes (at least one) without it raises
// ErrorType::Timeout MSG_WAIT_GAVE_UP with `what`, so a start sequence ends
// (reported by its caller) instead of ticking for ever on a screen that never comes.
template <class Pass> void bounded_wait(const char *what, int64_t limit, Pass &&pass);
[[noreturn]] void raise_wait_gave_up(const char *what, int64_t limit);

// A pattern of tile identifiers in row `y` of the background map from column `x` on.
struct ScreenKey {
    int32_t x, y;
    std::span<const int32_t> tiles;
};

// The start of a game through its title menu: wait until `menu` shows (the
// view's LCDC taken again after each frame with `refresh`), then
// `frames_after_menu` frames, then `presses` presses of START, each followed
// by `frames_after_press` frames.
struct MenuStart {
    ScreenKey menu;
    bool refresh;
    int frames_after_menu;
    int presses;
    int frames_after_press;
};

// ---- the background map read in C++ (an exact view) ---------------------------------

// Numbers of at most this many digits are summed in 64 bits (with 32-bit digit values).
inline constexpr int64_t FAST_DIGITS = 9;
// Whether number_shown can read `length` places from column `x` of `view`.
bool reads_number(const botsupport::Mosaro &view, int64_t x, int64_t length) noexcept;
// The number of `length` tiles from (x, y) on, read left to right as the
// index operation reads them (every identifier first); IndexError outside the map.
int64_t number_shown(const botsupport::Mosaro &view, int64_t x, int64_t y, int64_t length, int64_t blank,
                     int64_t offset);
// Whether row `y` shows `expected` from column `x` on (every identifier read first).
bool shows(const botsupport::Mosaro &view, int32_t x, int32_t y, std::span<const int32_t> expected);

// ---- the game area ------------------------------------------------------------------

// (x, y, width, height) in tiles of the background map.
struct Section {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

// Floor division by 8, as the host's // does.
constexpr int64_t floor8(int64_t v) { return v >= 0 ? v / 8 : -((-v + 7) / 8); }

// The (row, column) of the game area under a sprite at screen pixel (x, y), if any.
std::optional<std::pair<int64_t, int64_t>> sprite_cell(const Section &section, int64_t x, int64_t y);

// Reads every cell of the section, row by row: `tile(column, row)` gives the
// map's identifier, `scroll(line)` the (SCX, SCY) of a screen line and
// `put(row, column, identifier)` takes the cell. With `wrap_around` each tile
// row follows the scroll of its top screen line, wrapping at the map's edges.
template <class Tile, class Scroll, class Put>
void read_section(const Section &section, bool wrap_around, Tile &&tile, Scroll &&scroll, Put &&put);

// The game area as a numbered grid: five blanks and the column numbers 0 to
// columns - 1 (each padded to 4), a line of `rule` underscores, then one line
// per row: its number padded to 3, "| " and each cell's text padded to 4. No
// line break after the last row.
std::string grid_text(const std::vector<std::vector<std::string>> &rows, int columns, int rule);

// What a wrapper's text form shows of the screen, as the host gives it: the
// text of each sprite on screen and of each cell of the game area.
struct ScreenText {
    std::vector<std::string> sprites;
    std::vector<std::vector<std::string>> tiles;
};
// "Sprites on screen:\n", the sprites a line each, "\nTiles on screen:\n" and the grid.
std::string screen_text(const ScreenText &shown, int columns, int rule);

} // namespace gamewrapper

// The base's rules for one wrapper and its front.
class GameWrapperLogic {
  public:
    GameWrapperLogic(ZemnoGameWrapper &wrapper, WrapperFront &front) : wrapper_(wrapper), front_(front) {}
    GameWrapperLogic(const GameWrapperLogic &) = delete;
    GameWrapperLogic &operator=(const GameWrapperLogic &) = delete;
    virtual ~GameWrapperLogic() = default;

    // The game's values for the frame that has just run; the base has none to
    // read and reports so. Errors are reported.
    virtual void post_tick() noexcept;
    // Logs when the front has run frames already, then seeds the divider;
    // errors are reported under the base's context.
    virtual void start_game(const host::Ref &timer_div) noexcept;
    // Back to the snapshot of a started game (its values read at once), or an
    // error line when none was started; then seeds the divider. Errors are
    // reported under the base's context.
    virtual void reset_game(const host::Ref &timer_div) noexcept;

  protected:
    // The Motherboard; ErrorType::Type MSG_NO_MOTHERBOARD without one.
    core::Motherboard &vostra() const;
    // The number `field` shows, as a wrapper's 32-bit value.
    int32_t read_number(const gamewrapper::NumberField &field, int32_t blank, int32_t offset);
    // `frames` frames; QuitRequested when the front asks to quit.
    void tick(int64_t frames = 1);
    // START down for exactly the next frame: the front hands queued input over
    // at the start of a tick, so press, one tick, release.
    void press_start();
    // Whether the background shows `key` now.
    bool shows(const gamewrapper::ScreenKey &key) { return front_.background_shows(key.x, key.y, key.tiles); }
    // Ticks until `key` shows (checked after each tick, so at least one frame
    // runs); with `refresh` the view's LCDC is taken again after each tick.
    void wait_for(const char *what, int64_t limit, const gamewrapper::ScreenKey &key, bool refresh);
    // The shape of a start through a title menu, each wait bounded by `limit`
    // frames; `before_last_press` runs just before the last press.
    void start_from_menu(const gamewrapper::MenuStart &start, int64_t limit,
                         const std::function<void()> &before_last_press = {});

    ZemnoGameWrapper &wrapper_;
    WrapperFront &front_;
};

// ---- template definitions -----------------------------------------------------

namespace gamewrapper {

template <class Pass> void bounded_wait(const char *what, int64_t limit, Pass &&pass) {
    if (limit < 1) limit = 1;
    for (int64_t i = 0; i < limit; ++i)
        if (pass()) return;
    raise_wait_gave_up(what, limit);
}

template <class Tile, class Scroll, class Put>
void read_section(const Section &section, bool wrap_around, Tile &&tile, Scroll &&scroll, Put &&put) {
    constexpr int64_t side = 32;
    auto wrap = [](int64_t v) { return (v % side + side) % side; };
    for (int64_t r = 0; r < section.height; ++r) {
        int64_t sx = 0, sy = 0;
        if (wrap_around) {
            // The scroll of the top line of this tile row on the screen.
            const auto [scx, scy] = scroll((section.y + r) * 8);
            sx = floor8(scx);
            sy = floor8(scy);
        }
        for (int64_t c = 0; c < section.width; ++c) {
            const int64_t column = section.x + c, row = section.y + r;
            put(r, c, wrap_around ? tile(wrap(column + sx), wrap(row + sy)) : tile(column, row));
        }
    }
}

} // namespace gamewrapper

} // namespace zemno::plugins
