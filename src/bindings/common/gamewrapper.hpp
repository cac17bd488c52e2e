#pragma once
// The game-wrapper base as the wrapper modules build on it: the operations
// that work on the game area, the sprites and the start and reset of a game,
// each a virtual that a concrete wrapper or a script's subclass may replace.
#include "plugins.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <utility>

namespace zemno::core {
class Renderer;
}

namespace zemno::bind {

namespace gamewrapper {
inline constexpr const char *CONTEXT_ENABLED = "zemno.plugins.ostrade.ZemnoGameWrapper.enabled";
inline constexpr const char *CONTEXT_POST_TICK = "zemno.plugins.ostrade.ZemnoGameWrapper.post_tick";
inline constexpr const char *CONTEXT_START_GAME = "zemno.plugins.ostrade.ZemnoGameWrapper.start_game";
inline constexpr const char *CONTEXT_RESET_GAME = "zemno.plugins.ostrade.ZemnoGameWrapper.reset_game";

inline constexpr const char *GAME_AREA_DOC =
    "A cut-out of the screen as a simplified two-dimensional matrix of tile identifiers, with the sprites on "
    "screen written in, for use in machine learning.";
inline constexpr const char *MSG_POST_TICK = "post_tick not implemented in game wrapper";
inline constexpr const char *MSG_GAME_OVER = "game_over not implemented in game wrapper";
inline constexpr const char *MSG_NONE_SECTION = "'NoneType' object is not subscriptable";
// Followed by the section's text.
inline constexpr const char *MSG_BAD_SECTION =
    "game_area_section must be four integers (x, y, width, height) with a width and a height above 0, got ";
inline constexpr const char *MSG_SMALL_AREA =
    "The game area must be a two-dimensional array of unsigned 32-bit integers with at least %d rows and %d "
    "columns";
inline constexpr const char *MSG_MISSING_TABLE = "Game wrapper miss the attribute %s for observation_type : ";
inline constexpr const char *MSG_INVALID_OBSERVATION = "Invalid observation_type : ";
inline constexpr const char *MSG_NO_MOTHERBOARD = "The game wrapper has no Motherboard";
inline constexpr const char *MSG_NO_BACKGROUND = "The game wrapper has no background tile map";
inline constexpr const char *MSG_LINE_OUT_OF_RANGE = "list index out of range";
// Followed by the keyword and "'".
inline constexpr const char *MSG_DUPLICATE_KEYWORD = "function() got multiple values for keyword argument '";

// Frames each wait of a start sequence gives its screen before it gives up
// (five minutes of game time); every wrapper module publishes it under
// START_WAIT_FRAMES_NAME, where a script may change it.
inline constexpr int64_t START_WAIT_FRAMES = 18000;
inline constexpr const char *START_WAIT_FRAMES_NAME = "START_WAIT_FRAMES";
// "Gave up waiting for <what> after <limit> frames"
inline constexpr const char *MSG_WAIT_GAVE_UP = "Gave up waiting for %s after %lld frames";
inline constexpr const char *WAIT_TITLE_MENU = "the title menu";
inline constexpr const char *LOG_RUNNING = "Calling start_game from an already running game. This might not work.";
inline constexpr const char *LOG_NOT_STARTED = "Tried to reset game, but it hasn't been started yet!";
} // namespace gamewrapper

class GameWrapper : public plugins::ZemnoGameWrapper {
  public:
    bool enabled() override;
    // The base's per-frame work: reports that a wrapper must bring its own.
    void wrapper_post_tick() override;

    // The table from here on; a call through it honours a script's version.
    virtual nb::object _game_area_tiles();
    virtual nb::object game_area();
    virtual nb::object _sprites_on_screen();
    virtual void start_game(nb::handle timer_div);
    virtual void reset_game(nb::handle timer_div);

    // Script methods outside the table.
    void _set_timer_div(nb::handle timer_div);
    nb::object _game_area_np(nb::handle observation_type);
    nb::object _sum_number_on_screen(nb::handle x, nb::handle y, nb::handle length, nb::handle blank_tile_identifier,
                                     nb::handle tile_identifier_offset);

    // The script object of this wrapper.
    nb::handle self() const { return nb::handle(static_cast<PyObject *>(host_self)); }
    // The front, for its methods by name.
    nb::handle front() const { return py(zemno); }

    // ---- for the concrete wrappers ----------------------------------------------
    // A new frame: the game area and the sprite list are read again when next asked for.
    void invalidate_caches() { _tile_cache_invalid = _sprite_cache_invalid = true; }
    // The Motherboard; TypeError MSG_NO_MOTHERBOARD without one.
    core::Motherboard &machine() const;
    // The background reads below raise TypeError MSG_NO_BACKGROUND when the
    // wrapper holds no background view.
    // `_sum_number_on_screen` with C++ numbers: read in C++ from an exact Mosaro
    // (no allocation, no call into the host), else through the script-level reading.
    int64_t number_on_screen(int32_t x, int32_t y, int32_t length, int32_t blank_tile_identifier,
                             int32_t tile_identifier_offset);
    // The number `field` shows, as a wrapper's 32-bit value (OverflowError beyond it).
    int32_t read_number(const plugins::ostrade::NumberField &field, int32_t blank_tile_identifier,
                        int32_t tile_identifier_offset);
    // Whether row `y` of the background map holds `expected` from column `x` on,
    // compared as the host compares the list (one identifier: the number) the
    // view's index operation gives.
    bool background_shows(int32_t x, int32_t y, std::span<const int32_t> expected);
    // The background view's refresh_lcdc().
    void refresh_background();
    // The game area's tile cache, rebuilt from the section when it is invalid;
    // `wrap_around` decides whether each tile row follows the screen's scroll.
    nb::object cached_section_tiles(bool wrap_around);
    // `frames` frames: the front's `tick`, by its script-level name. Pending
    // signals are checked before each frame (check_interrupts), and a tick that
    // reports a quit request throws QuitRequested: the sequence that ticks ends there.
    void tick_front(int64_t frames = 1);
    // START down for exactly the next frame: the front hands queued input over
    // at the start of a tick, so press, one tick, release.
    void press_start();
    // Rewinds `saved_state` and has the front write the machine's state into it.
    void save_snapshot();

  private:
    // The background view; TypeError MSG_NO_BACKGROUND when there is none.
    nb::handle background() const;
};

// Thrown by tick_front when the front was asked to quit (a closed window, a
// quit key): a start or reset sequence ends at once, the game not started.
struct QuitRequested {};

// The catch-all of a start or reset sequence: a quit request ends it quietly,
// anything else is reported under `context`. Call only in a catch block.
void end_sequence(const char *context) noexcept;

// A 32-bit field from a C++ number, with the host's overflow messages.
int32_t int32_field(int64_t value);

// The text forms of the sprites on screen (through the table), joined with
// "\n"; none gives no sprites.
std::string sprites_text(GameWrapper &wrapper);
// The game area as a numbered grid: five blanks and the column numbers 0 to
// columns - 1 (each padded to 4), a line of `rule` underscores, then one line
// per row of `rows`: its number padded to 3, "| " and each cell padded to 4.
// No line break after the last row.
std::string grid_text(nb::handle rows, int columns, int rule);

// The scroll (SCX, SCY) of each screen line of the last frame, as the screen
// view of a new bot-support manager of the front lists them: read from the
// renderer when the front is a Zemno with its own botsupport_manager, else
// through that list, fetched once.
class LineScrolls {
  public:
    explicit LineScrolls(const GameWrapper &wrapper);
    // Line `line` with the host's list indexing (negative lines count from the
    // bottom); IndexError MSG_LINE_OUT_OF_RANGE outside.
    std::pair<int64_t, int64_t> operator[](int64_t line) const;

  private:
    const core::Renderer *renderer_ = nullptr;
    nb::object lines_;
};

// ---- waits of the start sequences ----------------------------------------------------

// The START_WAIT_FRAMES of a wrapper's `module`: the frames a start sequence
// waits for one screen, read at every start so that scripts and tests can change it.
int64_t frame_limit(nb::handle module);

[[noreturn]] void raise_wait_gave_up(const char *what, int64_t limit);

// Runs `pass` (one frame at most; true when the wait is over) until it answers
// true, at least once. After `limit` passes (at least one) without it raises
// TimeoutError MSG_WAIT_GAVE_UP with `what`, so a start sequence ends (reported
// by its caller) instead of ticking for ever on a screen that never comes.
template <class Pass> void bounded_wait(const char *what, int64_t limit, Pass &&pass) {
    if (limit < 1) limit = 1;
    for (int64_t i = 0; i < limit; ++i)
        if (pass()) return;
    raise_wait_gave_up(what, limit);
}

// Ticks the front until the background map's row `y` shows `expected` from
// column `x` on (checked after each tick, so at least one frame runs); with
// `refresh`, the view's LCDC snapshot is taken again after each tick.
// TimeoutError as bounded_wait.
void wait_for_background(GameWrapper &wrapper, const char *what, int64_t limit, int32_t x, int32_t y,
                         std::span<const int32_t> expected, bool refresh = false);

// The base's __init__: (zemno, vostra, zemno_argv, *, game_area_section=(0, 0, 32, 32),
// game_area_wrap_around=False).
void game_wrapper_init(nb::handle self, nb::args args, nb::kwargs kwargs);
// A concrete wrapper's construction after its own fields: `shape` becomes
// (width, height), then the base's with the section (x, y, width, height),
// wrap-around on and the caller's arguments; a caller that passes the section
// or the wrap-around itself gets TypeError MSG_DUPLICATE_KEYWORD.
void game_wrapper_init_section(nb::handle self, nb::args args, nb::kwargs kwargs, int32_t x, int32_t y,
                               int32_t width, int32_t height);

// The trampoline of a game wrapper class: a script's subclass replaces the
// table's operations by methods of the same names (the wrapper's own
// `post_tick` included); results are checked before they are used.
template <class Base> class PyGameWrapper : public PyPlugin<Base> {
  public:
    using PyPlugin<Base>::PyPlugin;
    using PyPlugin<Base>::script_override;
    using PyPlugin<Base>::self;
    // A wrapper's own further start_game entries stay visible beside the base's.
    using Base::start_game;

    void wrapper_post_tick() override {
        if (Override method = script_override("post_tick")) return call_reported(self(), method, "post_tick");
        Base::wrapper_post_tick();
    }
    nb::object _game_area_tiles() override {
        if (Override method = script_override("_game_area_tiles")) return method();
        return Base::_game_area_tiles();
    }
    nb::object game_area() override {
        if (Override method = script_override("game_area")) return method();
        return Base::game_area();
    }
    nb::object _sprites_on_screen() override {
        Override method = script_override("_sprites_on_screen");
        if (!method) return Base::_sprites_on_screen();
        nb::object sprites = method();
        if (!sprites.is_none() && !PyList_Check(sprites.ptr()))
            raise(PyExc_TypeError, "Expected list, got " + obj_type_name(sprites));
        return sprites;
    }
    void start_game(nb::handle timer_div) override {
        if (Override method = script_override("start_game")) return call_reported_with(method, "start_game", timer_div);
        Base::start_game(timer_div);
    }
    void reset_game(nb::handle timer_div) override {
        if (Override method = script_override("reset_game")) return call_reported_with(method, "reset_game", timer_div);
        Base::reset_game(timer_div);
    }

  private:
    void call_reported_with(const Override &method, const char *operation, nb::handle arg) noexcept {
        try {
            method(arg);
        } catch (...) {
            report_plugin_error(self(), operation);
        }
    }
};

template <class T> struct trampoline_for<T, std::enable_if_t<std::is_base_of_v<GameWrapper, T>>> {
    using type = PyGameWrapper<T>;
};

// Binds the script methods of a concrete wrapper class T that replace the
// base's: each runs T's own body.
template <class T, class Cls> void bind_game_wrapper_methods(Cls &cls) {
    cls.def("_game_area_tiles", [](T &self) { return self.T::_game_area_tiles(); });
    if constexpr (std::is_same_v<T, GameWrapper>)
        cls.def("game_area", [](T &self) { return self.T::game_area(); }, gamewrapper::GAME_AREA_DOC);
    else
        cls.def("game_area", [](T &self) { return self.T::game_area(); });
    cls.def("post_tick", [](T &self) { self.T::wrapper_post_tick(); });
    cls.def(
        "start_game",
        [](T &self, nb::handle timer_div) { run_whole([&] { self.T::start_game(timer_div); }); },
        nb::arg("timer_div").none() = nb::none());
    cls.def(
        "reset_game",
        [](T &self, nb::handle timer_div) { run_whole([&] { self.T::reset_game(timer_div); }); },
        nb::arg("timer_div").none() = nb::none());
}

} // namespace zemno::bind
