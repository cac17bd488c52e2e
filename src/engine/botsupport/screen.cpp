/*
 * Forwards each query to the LCD or the renderer of the machine behind the view. Every public call
 * passes through checked_vostra first, so an empty view raises instead of dereferencing null.
 */
#include "botsupport/screen.hpp"

#include <string>

#include "core/vostra.hpp"
#include "errors.hpp"

namespace zemno::botsupport {

const core::Motherboard &Screen::checked_vostra() const {
    if (!vostra) raise(ErrorType::Type, std::string(screen::MSG_NO_MOTHERBOARD));
    return *vostra;
}

std::pair<Screen::Position, Screen::Position> Screen::mosaro_position() const {
    const core::LCD &lcd = checked_vostra().lcd;
    return {lcd.getviewport(), lcd.getwindowpos()};
}

// Copies the values, so the result stays as it is when the renderer captures later lines.
std::array<Screen::LinePosition, constants::ROWS> Screen::mosaro_position_list() const {
    const auto &lines = checked_vostra().renderer.scanline_parameters();
    std::array<LinePosition, constants::ROWS> out;
    for (int y = 0; y < constants::ROWS; ++y) out[y] = {lines[y][0], lines[y][1], lines[y][2], lines[y][3]};
    return out;
}

// Nothing is copied: the span points into the renderer's memory and must not outlive it.
std::span<const uint8_t, core::lcd::SCREENBUFFER_BYTES> Screen::raw_screen_buffer() const {
    return std::span<const uint8_t, core::lcd::SCREENBUFFER_BYTES>(checked_vostra().renderer.screenbuffer_raw(),
                                                                   core::lcd::SCREENBUFFER_BYTES);
}

// The dimensions need no machine, but the check makes an empty view fail here as it does
// elsewhere.
std::pair<int, int> Screen::raw_screen_buffer_dims() const {
    (void)checked_vostra();
    return core::Renderer::buffer_dims;
}

std::string_view Screen::raw_screen_buffer_format() const {
    (void)checked_vostra();
    return core::Renderer::color_format;
}

} // namespace zemno::botsupport
