#pragma once
// The game-wrapper base as the wrapper modules bind it: the operations of the
// table that a script's subclass may replace (the game area, the sprites, the
// start and reset of a game), the NumPy caches behind them, and the
// construction with its options.
#include "botsupport.hpp"
#include "gamewrapper/script_front.hpp"
#include "plugins.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "plugins/gamewrapper/logic.hpp"

namespace zemno::bind {

namespace gamewrapper {
inline constexpr const char *GAME_AREA_DOC =
    "A cut-out of the screen as a simplified two-dimensional matrix of tile identifiers, with the sprites on "
    "screen written in, for use in machine learning.";
inline constexpr const char *BASE_POST_TICK_DOC =
    "The wrapper's per-frame update of the game's values. The base has none: it reports NotImplementedError "
    "through the unraisable hook and returns; each game's wrapper defines its own.";
inline constexpr const char *BASE_START_GAME_DOC =
    "Seeds the timer's divider DIV with timer_div & 0xFF (None: a random byte), after a warning when frames have "
    "already run. Each game's wrapper extends it: it plays to the game's first playable frame and saves that "
    "state for reset_game. Errors are reported through the unraisable hook, not raised.";
inline constexpr const char *BASE_RESET_GAME_DOC =
    "Loads the state start_game saved and runs post_tick, so that the values describe it at once (an error line "
    "instead when no game was started), then seeds DIV as start_game does. Errors are reported through the "
    "unraisable hook, not raised.";
inline constexpr const char *GAME_OVER_DOC = "True when the game shows that it is over.";
inline constexpr const char *SHAPE_DOC = "The game area's size in tiles, (width, height).";
inline constexpr const char *MSG_NONE_SECTION = "'NoneType' object is not subscriptable";
// Followed by the section's text.
inline constexpr const char *MSG_BAD_SECTION =
    "game_area_section must be four integers (x, y, width, height) with a width and a height above 0, got ";
inline constexpr const char *MSG_SMALL_AREA =
    "The game area must be a two-dimensional array of unsigned 32-bit integers with at least %d rows and %d "
    "columns";
inline constexpr const char *MSG_MISSING_TABLE = "Game wrapper miss the attribute %s for observation_type : ";
inline constexpr const char *MSG_INVALID_OBSERVATION = "Invalid observation_type : ";
// Followed by the keyword and "'".
inline constexpr const char *MSG_DUPLICATE_KEYWORD = "function() got multiple values for keyword argument '";
} // namespace gamewrapper

class GameWrapper : public plugins::ZemnoGameWrapper {
  public:
    bool enabled() override;
    void wrapper_post_tick() override { logic().post_tick(); }

    // The table from here on; a call through it honours a script's version.
    virtual nb::object _game_area_tiles();
    virtual nb::object game_area();
    virtual nb::object _sprites_on_screen();
    virtual void start_game(nb::handle timer_div) { logic().start_game(ref(timer_div)); }
    virtual void reset_game(nb::handle timer_div) { logic().reset_game(ref(timer_div)); }

    // Script methods outside the table.
    void _set_timer_div(nb::handle timer_div);
    nb::object _game_area_np(nb::handle observation_type);
    nb::object _sum_number_on_screen(nb::handle x, nb::handle y, nb::handle length, nb::handle blank_tile_identifier,
                                     nb::handle tile_identifier_offset);

    // The script object of this wrapper, and the front, for their methods by name.
    nb::handle self() const { return nb::handle(static_cast<PyObject *>(host_self)); }
    nb::handle front() const { return py(zemno); }

    // ---- for the concrete wrappers and the rules' front ------------------------------
    // The rules of this wrapper's game (the base's own for the base).
    virtual plugins::GameWrapperLogic &logic() { return logic_; }
    // `_sum_number_on_screen` with C++ numbers: read in C++ from an exact Mosaro
    // (no allocation, no call into the host), else through the script-level reading.
    int64_t number_on_screen(int32_t x, int32_t y, int32_t length, int32_t blank_tile_identifier,
                             int32_t tile_identifier_offset);
    // Whether row `y` of the background map holds `expected` from column `x` on,
    // compared as the host compares the list (one identifier: the number) the
    // view's index operation gives. TypeError MSG_NO_BACKGROUND without a view.
    bool background_shows(int32_t x, int32_t y, std::span<const int32_t> expected);
    // The background view's refresh_lcdc().
    void refresh_background();
    // The game area's tile cache, rebuilt from the section when it is invalid;
    // `wrap_around` decides whether each tile row follows the screen's scroll.
    nb::object cached_section_tiles(bool wrap_around);
    // The text of the sprites on screen (through the table; none gives none),
    // then of the cells of `rows`, taken from the game area when asked.
    template <class Rows> plugins::gamewrapper::ScreenText screen_text(Rows &&rows);

    // The module of the wrapper's class, for the names scripts may change there.
    nb::handle wrapper_module;
    ScriptFront front_{*this};

  private:
    // The background view; TypeError MSG_NO_BACKGROUND when there is none.
    nb::handle background() const;
    plugins::GameWrapperLogic logic_{*this, front_};
};

// The base of a game's wrapper class: that game's rules over the wrapper's
// front; `module` is the game's module, set when it loads.
template <class Logic> class GameWrapperOf : public GameWrapper {
  public:
    GameWrapperOf() { wrapper_module = module; }
    Logic &logic() override { return logic_; }

    static inline nb::handle module;
    Logic logic_{*this, front_};
};

// The text of each sprite on screen (through the table), in order; none gives none.
std::vector<std::string> sprite_texts(GameWrapper &wrapper);
// The text of each cell of each row of a game area.
std::vector<std::vector<std::string>> cell_texts(nb::handle rows);

template <class Rows> plugins::gamewrapper::ScreenText GameWrapper::screen_text(Rows &&rows) {
    plugins::gamewrapper::ScreenText shown;
    shown.sprites = sprite_texts(*this);
    shown.tiles = cell_texts(rows());
    return shown;
}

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

// The docstrings of the methods that bind_game_wrapper_methods binds.
struct WrapperMethodDocs {
    const char *game_area = gamewrapper::GAME_AREA_DOC;
    const char *post_tick = gamewrapper::BASE_POST_TICK_DOC;
    const char *start_game = gamewrapper::BASE_START_GAME_DOC;
    const char *reset_game = gamewrapper::BASE_RESET_GAME_DOC;
};

// Binds the script methods of a concrete wrapper class T that replace the
// base's: each runs T's own body.
template <class T, class Cls> void bind_game_wrapper_methods(Cls &cls, const WrapperMethodDocs &docs = {}) {
    cls.def("_game_area_tiles", [](T &self) { return self.T::_game_area_tiles(); });
    cls.def("game_area", [](T &self) { return self.T::game_area(); }, docs.game_area);
    cls.def("post_tick", [](T &self) { self.T::wrapper_post_tick(); }, docs.post_tick);
    // Parsed by hand for the host's own messages on a wrong call.
    cls.def(
        "start_game",
        [](T &self, nb::args args, nb::kwargs kwargs) {
            nb::handle timer_div = optional_argument("start_game", args, kwargs, "timer_div");
            run_whole([&] { self.T::start_game(timer_div); });
        },
        nb::sig("def start_game(self, timer_div: int | None = None) -> None"), docs.start_game);
    cls.def(
        "reset_game",
        [](T &self, nb::args args, nb::kwargs kwargs) {
            nb::handle timer_div = optional_argument("reset_game", args, kwargs, "timer_div");
            run_whole([&] { self.T::reset_game(timer_div); });
        },
        nb::sig("def reset_game(self, timer_div: int | None = None) -> None"), docs.reset_game);
}

// A game's values, each a 32-bit field of its rules under a script-visible name, with its docstring.
template <class Logic> struct GameValues {
    const char *name;
    int32_t Logic::*field;
    const char *doc = nullptr;
};

// The values as properties of wrapper class W: truncating conversion on write,
// NotImplementedError "__del__" on delete.
template <class W, class Cls, class Logic, size_t N> void def_values(Cls &cls, const GameValues<Logic> (&values)[N]) {
    for (const auto &[name, field, doc] : values)
        def_numeric_field(
            cls, name, [field = field](W &w) { return w.logic_.*field; },
            [field = field](W &w, nb::handle v) { w.logic_.*field = to_int_trunc<int32_t>(v); }, doc);
}
// Every value back to 0, as a new wrapper's.
template <class Logic, size_t N> void clear_values(Logic &logic, const GameValues<Logic> (&values)[N]) {
    for (const auto &value : values) logic.*value.field = 0;
}

} // namespace zemno::bind
