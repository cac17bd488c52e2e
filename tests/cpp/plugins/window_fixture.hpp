#pragma once
// Shared by the window tests: events spelled as text, so a failing list reads
// well, and a renderer holding a screen whose four quarters have known colours.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/lcd_renderer.hpp"
#include "utils_events.hpp"

namespace window_fixture {

inline std::string event_name(int32_t code) {
    static constexpr const char *NAMES[] = {
#define ZEMNO_EVENT_NAME(name, value) #name,
        ZEMNO_WINDOW_EVENTS(ZEMNO_EVENT_NAME)
#undef ZEMNO_EVENT_NAME
    };
    if (code < 0 || code >= zemno::utils::WINDOW_EVENT_COUNT) return "code " + std::to_string(code);
    return NAMES[code];
}

// "PRESS_ARROW_UP", or "_INTERNAL_MOUSE window 1 at 100,50 button -1".
inline std::string describe(const zemno::utils::WindowEvent &e) {
    std::string text = event_name(e.event);
    if (e.mouse)
        text += " window " + std::to_string(e.window_id) + " at " + std::to_string(e.mouse_x) + "," +
                std::to_string(e.mouse_y) + " button " + std::to_string(e.mouse_button);
    return text;
}

inline std::vector<std::string> describe(const zemno::utils::EventList &events) {
    std::vector<std::string> out;
    for (const auto &e : events) out.push_back(describe(e));
    return out;
}

inline std::vector<std::string> names(std::initializer_list<int32_t> codes) {
    std::vector<std::string> out;
    for (int32_t c : codes) out.push_back(event_name(c));
    return out;
}

// Colours 0xRRGGBB of the screen's quarters.
inline constexpr uint32_t TOP_LEFT = 0xE01020;
inline constexpr uint32_t TOP_RIGHT = 0x20C040;
inline constexpr uint32_t BOTTOM_LEFT = 0x3050F0;
inline constexpr uint32_t BOTTOM_RIGHT = 0xF0E070;

// The colour the pattern has at screen pixel (x, y).
inline uint32_t quarter_colour(int x, int y) {
    const bool right = x >= zemno::core::lcd::COLS / 2;
    if (y < zemno::core::lcd::ROWS / 2) return right ? TOP_RIGHT : TOP_LEFT;
    return right ? BOTTOM_RIGHT : BOTTOM_LEFT;
}

// A renderer whose screen buffer holds the four quarters, as pixel words.
struct QuarterScreen {
    zemno::core::Renderer renderer{std::array<uint32_t, 4>{0xFFFFFF, 0x999999, 0x555555, 0x000000}};
    QuarterScreen() {
        for (int y = 0; y < zemno::core::lcd::ROWS; ++y)
            for (int x = 0; x < zemno::core::lcd::COLS; ++x)
                renderer._screenbuffer[y][x] = (quarter_colour(x, y) << 8) | 0xFF;
    }
};

// Where to look in a window of w x h that shows the whole screen stretched
// over it: the middle and the outer corner of each quarter.
struct Probe {
    int x, y;
    uint32_t colour;
};
inline std::array<Probe, 8> quarter_probes(int w, int h) {
    return {{{w / 4, h / 4, TOP_LEFT},
             {3 * w / 4, h / 4, TOP_RIGHT},
             {w / 4, 3 * h / 4, BOTTOM_LEFT},
             {3 * w / 4, 3 * h / 4, BOTTOM_RIGHT},
             {0, 0, TOP_LEFT},
             {w - 1, 0, TOP_RIGHT},
             {0, h - 1, BOTTOM_LEFT},
             {w - 1, h - 1, BOTTOM_RIGHT}}};
}

} // namespace window_fixture
