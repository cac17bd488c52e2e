/*
 * Carries out the start, wait and reset sequences that game wrappers share, and holds the
 * functions that read numbers and patterns from a tile map and lay out the text form. The
 * sequences run their frames through tick, whose QuitRequested unwinds through bounded_wait to the
 * catch block of the game's start, where end_sequence drops it; a timeout takes the same way and
 * is reported. reset_game relies on game_has_started, which a game's own start sets once its state
 * is saved.
 */
#include "plugins/gamewrapper/logic.hpp"

#include <array>
#include <cstdio>

#include "botsupport/mosaro.hpp"
#include "core/vostra.hpp"

namespace zemno::plugins {

namespace gamewrapper {

void end_sequence(const char *context) noexcept {
    try {
        // Rethrows the exception being handled so that it can be sorted by type; with none in
        // flight this would terminate the program.
        throw;
    } catch (const QuitRequested &) {
    } catch (...) {
        host::report_current_exception(context);
    }
}

int32_t int32_field(int64_t value) {
    if (value > INT32_MAX) raise(ErrorType::Overflow, MSG_INT32_TOO_LARGE);
    if (value < INT32_MIN) raise(ErrorType::Overflow, MSG_INT32_TOO_SMALL);
    return int32_t(value);
}

void raise_wait_gave_up(const char *what, int64_t limit) {
    char message[200];
    // Cuts a message longer than 199 characters rather than overrunning the buffer.
    std::snprintf(message, sizeof message, MSG_WAIT_GAVE_UP, what, static_cast<long long>(limit));
    raise(ErrorType::Timeout, message);
}

bool reads_number(const botsupport::Mosaro &view, int64_t x, int64_t length) noexcept {
    // The upper bound on length keeps number_shown within its fixed array, so this has to be asked
    // first.
    return !view.use_tile_objects() && x >= 0 && length >= 0 && length <= FAST_DIGITS;
}

int64_t number_shown(const botsupport::Mosaro &view, int64_t x, int64_t y, int64_t length, int64_t blank,
                     int64_t offset) {
    std::array<int32_t, FAST_DIGITS> tiles{};
    for (int64_t i = 0; i < length; ++i) tiles[size_t(i)] = view.tile_identifier(x + i, y);
    int64_t number = 0;
    for (int64_t i = 0; i < length; ++i)
        number = number * 10 + (tiles[size_t(i)] == blank ? 0 : tiles[size_t(i)] + offset);
    return number;
}

bool shows(const botsupport::Mosaro &view, int32_t x, int32_t y, std::span<const int32_t> expected) {
    bool equal = true;
    // &= does not short-circuit, so an early mismatch does not hide a later index outside the map;
    // an empty pattern counts as shown.
    for (size_t i = 0; i < expected.size(); ++i) equal &= view.tile_identifier(x + int64_t(i), y) == expected[i];
    return equal;
}

std::optional<std::pair<int64_t, int64_t>> sprite_cell(const Section &section, int64_t x, int64_t y) {
    // Flooring puts x = -3 in column -1, which a section starting at 0 refuses; truncation would
    // put it in column 0.
    const int64_t column = floor8(x) - section.x, row = floor8(y) - section.y;
    if (row < 0 || row >= section.height || column < 0 || column >= section.width) return std::nullopt;
    return std::pair{row, column};
}

namespace {
// `text` padded on the right with blanks to `width` (never cut).
void append_padded(std::string &out, const std::string &text, size_t width) {
    out += text;
    if (text.size() < width) out.append(width - text.size(), ' ');
}
} // namespace

std::string grid_text(const std::vector<std::vector<std::string>> &rows, int columns, int rule) {
    // As wide as the row number padded to 3 plus the bar and its blank, so the column numbers
    // stand over their cells.
    std::string text = "     ";
    for (int c = 0; c < columns; ++c) append_padded(text, std::to_string(c), 4);
    text += "\n";
    text.append(size_t(rule), '_');
    text += "\n";
    for (size_t r = 0; r < rows.size(); ++r) {
        if (r) text += "\n";
        append_padded(text, std::to_string(r), 3);
        text += "| ";
        for (const std::string &cell : rows[r]) append_padded(text, cell, 4);
    }
    return text;
}

std::string screen_text(const ScreenText &shown, int columns, int rule) {
    std::string text = "Sprites on screen:\n";
    for (size_t i = 0; i < shown.sprites.size(); ++i) {
        if (i) text += "\n";
        text += shown.sprites[i];
    }
    return text + "\nTiles on screen:\n" + grid_text(shown.tiles, columns, rule);
}

} // namespace gamewrapper

namespace gw = gamewrapper;

void GameWrapperLogic::post_tick() noexcept {
    host::report(gw::CONTEXT_POST_TICK, ErrorType::NotImplemented, gw::MSG_POST_TICK);
}

void GameWrapperLogic::start_game(const host::Ref &timer_div) noexcept {
    try {
        // Only a warning: the divider is seeded all the same.
        if (!front_.at_frame(0)) ostrade::logger.warning("%s", gw::LOG_RUNNING);
        front_.set_timer_div(timer_div);
    } catch (...) {
        host::report_current_exception(gw::CONTEXT_START_GAME);
    }
}

void GameWrapperLogic::reset_game(const host::Ref &timer_div) noexcept {
    try {
        if (wrapper_.game_has_started) {
            front_.load_state();
            // Called through the front, not on this object, so that a script's replacement runs.
            front_.post_tick();
        } else {
            ostrade::logger.error("%s", gw::LOG_NOT_STARTED);
        }
        // Reached with or without a started game, but not when the load or post_tick throws.
        front_.set_timer_div(timer_div);
    } catch (...) {
        host::report_current_exception(gw::CONTEXT_RESET_GAME);
    }
}

core::Motherboard &GameWrapperLogic::vostra() const {
    if (!wrapper_.vostra) raise(ErrorType::Type, gw::MSG_NO_MOTHERBOARD);
    return *wrapper_.vostra;
}

int32_t GameWrapperLogic::read_number(const gw::NumberField &field, int32_t blank, int32_t offset) {
    return gw::int32_field(front_.number(field, blank, offset));
}

void GameWrapperLogic::tick(int64_t frames) {
    for (int64_t i = 0; i < frames; ++i)
        if (front_.tick()) throw gw::QuitRequested{};
}

void GameWrapperLogic::press_start() {
    front_.send_input(utils::PRESS_BUTTON_START);
    tick();
    front_.send_input(utils::RELEASE_BUTTON_START);
}

void GameWrapperLogic::wait_for(const char *what, int64_t limit, const gw::ScreenKey &key, bool refresh) {
    gw::bounded_wait(what, limit, [&] {
        tick();
        if (refresh) front_.refresh_background();
        return shows(key);
    });
}

void GameWrapperLogic::start_from_menu(const gw::MenuStart &start, int64_t limit,
                                       const std::function<void()> &before_last_press) {
    wait_for(gw::WAIT_TITLE_MENU, limit, start.menu, start.refresh);
    // With 3 frames here, one press and 0 frames after it, four frames run once the menu shows,
    // the last inside press_start.
    tick(start.frames_after_menu);
    for (int press = 0; press < start.presses; ++press) {
        // With a single press the hook runs before that one; with no presses it does not run.
        if (press == start.presses - 1 && before_last_press) before_last_press();
        press_start();
        tick(start.frames_after_press);
    }
}

} // namespace zemno::plugins
