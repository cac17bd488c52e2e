/*
 * Compares the screen view with scroll and window registers written directly and with the
 * renderer's own buffer. Current positions come straight from the registers, whereas the per-line
 * list is filled only by running a frame with the display on. A view without a motherboard must
 * refuse each read.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "vostra_fixture.hpp"
#include "botsupport/screen.hpp"
#include "romkit.hpp"

using vostrakit::VostraFixture;
using vostrakit::expect_error;
using zemno::ErrorType;
using zemno::botsupport::Screen;
namespace sc = zemno::botsupport::screen;

class ScreenView : public VostraFixture {};

TEST_F(ScreenView, ShowsTheRegistersAndTheRenderersOwnBuffer) {
    const Screen s({}, vostra.get());
    // The view already exists here, so the positions must be read live and not captured by the
    // constructor.
    vostra->setitem(0xFF43, 12); // SCX
    vostra->setitem(0xFF42, 34); // SCY
    // WX is stored with an offset of 7, so 3 is reported as 3 - 7 = -4.
    vostra->setitem(0xFF4B, 3);  // WX
    vostra->setitem(0xFF4A, 56); // WY
    EXPECT_EQ(s.mosaro_position(), (std::pair<Screen::Position, Screen::Position>{{12, 34}, {-4, 56}}));
    // Nothing is captured before a frame with the display on runs.
    for (const auto &line : s.mosaro_position_list()) EXPECT_EQ(line, (Screen::LinePosition{0, 0, 0, 0}));
    vostra->setitem(0xFF40, 0x91);
    vostra->tickframe();
    for (const auto &line : s.mosaro_position_list()) EXPECT_EQ(line, (Screen::LinePosition{12, 34, -4, 56}));

    // Equal pointers show that the buffer is the renderer's memory and not a copy.
    EXPECT_EQ(s.raw_screen_buffer().data(), vostra->renderer.screenbuffer_raw());
    EXPECT_EQ(s.raw_screen_buffer_dims(), (std::pair<int, int>{160, 144}));
    EXPECT_EQ(s.raw_screen_buffer_format(), "RGBA");
}

TEST(Screen, WithoutMotherboardEveryReadRefuses) {
    const Screen s;
    const std::string message(sc::MSG_NO_MOTHERBOARD);
    expect_error([&] { s.mosaro_position(); }, ErrorType::Type, message);
    expect_error([&] { s.mosaro_position_list(); }, ErrorType::Type, message);
    expect_error([&] { s.raw_screen_buffer(); }, ErrorType::Type, message);
    expect_error([&] { s.raw_screen_buffer_dims(); }, ErrorType::Type, message);
    expect_error([&] { s.raw_screen_buffer_format(); }, ErrorType::Type, message);
}
