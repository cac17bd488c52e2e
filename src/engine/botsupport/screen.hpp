#pragma once
// The screen view: the renderer's screen buffer and the scroll and window
// registers, current and as captured for each line of the last frame. Reads
// the machine at every call; caches nothing.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "botsupport/constants.hpp"
#include "core/lcd_renderer.hpp"
#include "host.hpp"

namespace zemno::core {
class Motherboard;
}

namespace zemno::botsupport {

namespace screen {

inline constexpr Logger logger{"zemno.botsupport.screen"};

inline constexpr const char *LOG_NO_PILLOW = "Cannot generate screen image. Missing dependency \"Pillow\".";
inline constexpr std::string_view MSG_NO_MOTHERBOARD = "Screen has no Motherboard to read from";

} // namespace screen

class Screen {
  public:
    using Position = std::pair<int, int>;
    // SCX, SCY, WX - 7 and WY of one screen line.
    using LinePosition = std::array<int32_t, 4>;

    Screen() noexcept = default;
    // `vostra_object` is the host's object for `vostra`; either may be empty.
    Screen(host::Ref vostra_object, core::Motherboard *vostra) noexcept
        : vostra_object(std::move(vostra_object)), vostra(vostra) {}

    // ((SCX, SCY), (WX - 7, WY)) as the registers hold them now.
    std::pair<Position, Position> mosaro_position() const;
    // The values the renderer captured for each line of the last frame, top line first.
    std::array<LinePosition, constants::ROWS> mosaro_position_list() const;
    // The renderer's screen buffer itself: 144 rows of 160 pixel words, low byte
    // (alpha) first, then the palette colour's bits 0-7, 8-15 and 16-23.
    std::span<const uint8_t, core::lcd::SCREENBUFFER_BYTES> raw_screen_buffer() const;
    // (width, height) and "RGBA".
    std::pair<int, int> raw_screen_buffer_dims() const;
    std::string_view raw_screen_buffer_format() const;

    host::Ref vostra_object;
    core::Motherboard *vostra = nullptr;

  private:
    // The machine, or TypeError MSG_NO_MOTHERBOARD when the view holds none.
    const core::Motherboard &checked_vostra() const;
};

} // namespace zemno::botsupport
