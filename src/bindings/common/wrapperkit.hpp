#pragma once
// What the concrete game wrappers share beyond the base: the background view
// and the machine as engine objects for the per-frame reads, numbers drawn
// with digit tiles, the front driven frame by frame (ticks, button taps, a
// bounded wait for a menu screen, the start snapshot) and the pieces of the
// wrappers' text forms.
#include "gamewrapper.hpp"

#include <cstdint>
#include <span>
#include <string>

#include "botsupport/mosaro.hpp"

namespace zemno::bind::wrapperkit {

// Frames a start waits for its menu screen before it gives up (five minutes of
// game time); each wrapper module publishes it as START_WAIT_FRAMES, which a
// script may change.
inline constexpr int64_t START_WAIT_FRAMES = 18000;
inline constexpr const char *START_WAIT_FRAMES_NAME = "START_WAIT_FRAMES";

// Followed by the number of frames waited.
inline constexpr const char *MSG_NO_MENU = "The game's menu screen did not show within %lld frames";
inline constexpr const char *MSG_NO_MOTHERBOARD = "The game wrapper has no Motherboard";
inline constexpr const char *MSG_NO_BACKGROUND = "The game wrapper has no background tile map";
// Followed by the keyword and "'".
inline constexpr const char *MSG_DUPLICATE_KEYWORD = "__init__() got multiple values for keyword argument '";

// A concrete wrapper's construction after its own fields: `shape` becomes
// (width, height), then the base's with the section (x, y, width, height),
// wrap-around on and the caller's arguments; a caller that passes the section
// or the wrap-around itself gets TypeError.
void wrapper_init(nb::handle self, nb::args args, nb::kwargs kwargs, int32_t x, int32_t y, int32_t width,
                  int32_t height);

// The engine's view behind `mosaro_background`; TypeError when it holds none.
botsupport::Mosaro &background(const GameWrapper &w);
// The Motherboard the wrapper was built with; TypeError when it has none.
core::Motherboard &machine(const GameWrapper &w);

// The number that `length` digit tiles from (x, y) rightwards show: a tile t
// other than `blank` at place i adds (t + offset) x 10^(length - 1 - i).
// For numbers of at most 18 places.
int64_t sum_number(const botsupport::Mosaro &map, int32_t x, int32_t y, int32_t length, int32_t blank,
                   int32_t offset);
// True when the cells from (column, row) rightwards hold `identifiers`.
bool row_reads(const botsupport::Mosaro &map, int32_t column, int32_t row, std::span<const int32_t> identifiers);

// `frames` calls of the front's tick().
void tick(const GameWrapper &w, int64_t frames = 1);
// The button down for exactly one frame: send_input(press), tick(), send_input(release).
void tap(const GameWrapper &w, int32_t press, int32_t release);
// Ticks the front, taking up the game's LCDC into the background view after
// each frame, until the cells from (column, row) hold `identifiers`; at least
// one frame runs. After `max_frames` frames (at least one) without them it raises
// RuntimeError (MSG_NO_MENU), so that a start on a game that never shows the
// screen ends.
void wait_for_row(GameWrapper &w, int32_t column, int32_t row, std::span<const int32_t> identifiers,
                  int64_t max_frames);
// The module's START_WAIT_FRAMES as it is now.
int64_t start_wait_frames(nb::handle module);

// Rewinds `saved_state` and has the front write the machine's state into it.
void save_snapshot(const GameWrapper &w);

// The text forms of the sprites on the screen (through the table), joined with "\n".
std::string sprites_text(GameWrapper &w);
// The game area as a numbered grid: five blanks and the column numbers 0 to
// columns - 1 (each padded to 4), a line of `rule` underscores, then one line
// per row of `rows`: its number padded to 3, "| " and each cell padded to 4.
// No line break after the last row.
std::string grid_text(nb::handle rows, int columns, int rule);

} // namespace zemno::bind::wrapperkit
