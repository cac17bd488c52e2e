/*
 * Checks how the LCD control and palette registers decode a byte, what a fresh LCD holds, and how
 * its state is saved and loaded. Register tests build a register from a raw value and compare the
 * decoded fields with hand-written tables. State tests fill an LCD through busy_lcd(), save it to
 * a stream and load it into a fresh LCD, so a field that fails to travel shows up as a default.
 * The last two tests cover loads that run out of bytes and streams that throw.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "case_names.hpp"
#include "core/lcd.hpp"
#include "errors.hpp"
#include "failing_stream.hpp"
#include "host_recorder.hpp"
#include "utils.hpp"

using namespace zemno::core;
using zemno::utils::MemoryIO;

namespace {

// A flag keeps its bit in place instead of becoming 0 or 1, so 0x91 expects 0x80, 0x10 and 0x01.
struct Flags {
    uint8_t value;
    std::array<uint8_t, 8> expected; // lcd_enable .. background_enable, as stored
};

void PrintTo(const Flags &c, std::ostream *os) {
    *os << "LCDC " << casenames::hex_literal(c.value) << " {expected=";
    for (size_t i = 0; i < c.expected.size(); ++i)
        *os << (i ? " " : "") << casenames::hex_literal(c.expected[i]);
    *os << "}";
}

std::array<uint8_t, 8> flags_of(const LCDCRegister &r) {
    // Runs from bit 7 down to bit 0. The order must match Flags::expected, because the two arrays
    // are compared by position.
    return {r.lcd_enable,           r.windowmap_select, r.window_enable, r.tiledata_select,
            r.backgroundmap_select, r.sprite_height,    r.sprite_enable, r.background_enable};
}

class LCDCDecoding : public testing::TestWithParam<Flags> {};

} // namespace

TEST_P(LCDCDecoding, FlagsHoldTheirMaskedBit) {
    const Flags &c = GetParam();
    LCDCRegister r(c.value);
    EXPECT_EQ(r.value, c.value);
    EXPECT_EQ(flags_of(r), c.expected);
    // set() redecodes every flag, also after an earlier value.
    LCDCRegister again(static_cast<uint8_t>(~c.value));
    // Starting from the complement gives each bit the opposite state, so a flag that set() skipped
    // would still hold a wrong value.
    again.set(c.value);
    EXPECT_EQ(flags_of(again), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Values, LCDCDecoding,
                         testing::Values(Flags{0x00, {0, 0, 0, 0, 0, 0, 0, 0}},
                                         Flags{0x91, {0x80, 0, 0, 0x10, 0, 0, 0, 0x01}},
                                         Flags{0xFF, {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01}},
                                         Flags{0x6A, {0, 0x40, 0x20, 0, 0x08, 0, 0x02, 0}},
                                         Flags{0x14, {0, 0, 0, 0x10, 0, 0x04, 0, 0}}),
                         [](const auto &info) { return "Lcdc" + casenames::hex(info.param.value); });

TEST(PaletteRegister, SetReportsChangeAndRebuildsLookup) {
    PaletteRegister zero(0);
    EXPECT_EQ(zero.value, 0);
    EXPECT_EQ(zero.lookup, (std::array<uint8_t, 4>{0, 0, 0, 0}));

    // 0xE4 is 11 10 01 00 in binary. Colour i takes bits 2i and 2i+1, so reading from the low end
    // gives 0, 1, 2, 3.
    PaletteRegister p(0xE4);
    EXPECT_EQ(p.lookup, (std::array<uint8_t, 4>{0, 1, 2, 3}));
    EXPECT_FALSE(p.set(0xE4));
    EXPECT_TRUE(p.set(0x1B));
    EXPECT_EQ(p.value, 0x1B);
    EXPECT_EQ(p.lookup, (std::array<uint8_t, 4>{3, 2, 1, 0}));
    // 0x93 is 10 01 00 11, giving 3, 0, 1, 2. Unlike the two values before it, this is neither
    // ascending nor descending.
    EXPECT_TRUE(p.set(0x93));
    EXPECT_EQ(p.lookup, (std::array<uint8_t, 4>{3, 0, 1, 2}));
    for (uint8_t i = 0; i < 4; ++i) EXPECT_EQ(p.getcolor(i), p.lookup[i]);
    // Out-of-range colour numbers never leave the table.
    EXPECT_EQ(p.getcolor(6), p.lookup[2]);
}

TEST(LCD, InitialState) {
    LCD lcd;
    for (uint8_t b : lcd.VRAM) ASSERT_EQ(b, 0);
    for (uint8_t b : lcd.OAM) ASSERT_EQ(b, 0);
    EXPECT_EQ(lcd.SCY + lcd.SCX + lcd.WY + lcd.WX, 0);
    EXPECT_EQ(lcd.LCDC.value, 0);
    EXPECT_EQ(flags_of(lcd.LCDC), (std::array<uint8_t, 8>{}));
    EXPECT_EQ(lcd.BGP.value, 0xFC);
    // 0xFC is 11 11 11 00, so colour 0 maps to 0 and the others to 3.
    EXPECT_EQ(lcd.BGP.lookup, (std::array<uint8_t, 4>{0, 3, 3, 3}));
    EXPECT_EQ(lcd.OBP0.lookup, (std::array<uint8_t, 4>{3, 3, 3, 3}));
    EXPECT_EQ(lcd.OBP1.value, 0xFF);
}

TEST(LCD, WindowPosAndViewport) {
    LCD lcd;
    lcd.WX = 0;
    lcd.WY = 5;
    lcd.SCX = 200;
    lcd.SCY = 17;
    // The window's x is WX - 7 and must stay signed: WX 0 gives -7 instead of wrapping to 249.
    EXPECT_EQ(lcd.getwindowpos(), (std::pair<int, int>{-7, 5}));
    lcd.WX = 255;
    EXPECT_EQ(lcd.getwindowpos().first, 248);
    EXPECT_EQ(lcd.getviewport(), (std::pair<int, int>{200, 17}));
}

namespace {

// The eight register values all differ, so a field stored in another's place is caught.
LCD busy_lcd() {
    LCD lcd;
    for (size_t i = 0; i < lcd.VRAM.size(); ++i) lcd.VRAM[i] = static_cast<uint8_t>(i * 7 + 3);
    for (size_t i = 0; i < lcd.OAM.size(); ++i) lcd.OAM[i] = static_cast<uint8_t>(i * 13 + 1);
    lcd.LCDC.set(0xD3);
    lcd.BGP.set(0xE4);
    lcd.OBP0.set(0x1B);
    lcd.OBP1.set(0x93);
    lcd.SCY = 0x12;
    lcd.SCX = 0x34;
    lcd.WY = 0x56;
    lcd.WX = 0x78;
    return lcd;
}

} // namespace

TEST(LCD, StateBlockLayoutAndRoundTrip) {
    LCD src = busy_lcd();
    MemoryIO io;
    ASSERT_TRUE(src.save_state(io));
    const auto &d = io.data();
    // 8192 bytes of VRAM, 160 of OAM and 8 registers make 8360.
    ASSERT_EQ(d.size(), 8360u);
    EXPECT_EQ(d[0], src.VRAM[0]);
    EXPECT_EQ(d[8191], src.VRAM[8191]);
    EXPECT_EQ(d[8192], src.OAM[0]);
    EXPECT_EQ(std::vector<uint8_t>(d.begin() + 8352, d.end()),
              (std::vector<uint8_t>{0xD3, 0xE4, 0x1B, 0x93, 0x12, 0x34, 0x56, 0x78}));

    // The end position shows that the block is read to the same length under each of these version
    // numbers.
    for (int version : {0, 3, 9}) {
        LCD dst;
        io.rewind();
        ASSERT_TRUE(dst.load_state(io, version));
        EXPECT_EQ(io.position(), 8360u);
        EXPECT_EQ(dst.VRAM, src.VRAM);
        EXPECT_EQ(dst.OAM, src.OAM);
        EXPECT_EQ(flags_of(dst.LCDC), flags_of(src.LCDC));
        EXPECT_EQ(dst.LCDC.value, 0xD3);
        // The block stores only the palette values, so equal lookups mean that loading rebuilt
        // them.
        EXPECT_EQ(dst.BGP.lookup, src.BGP.lookup);
        EXPECT_EQ(dst.OBP0.lookup, src.OBP0.lookup);
        EXPECT_EQ(dst.OBP1.lookup, src.OBP1.lookup);
        EXPECT_EQ((std::array<int, 4>{dst.SCY, dst.SCX, dst.WY, dst.WX}),
                  (std::array<int, 4>{0x12, 0x34, 0x56, 0x78}));
    }
}

TEST(LCD, TruncatedBlockChangesNothing) {
    LCD src = busy_lcd();
    MemoryIO full;
    src.save_state(full);
    // With just the last byte gone, VRAM and BGP could still be read in full. Finding them at
    // their defaults shows that nothing is applied until the whole block has arrived.
    std::vector<uint8_t> cut(full.data().begin(), full.data().end() - 1);
    MemoryIO io(cut);
    LCD dst;
    EXPECT_FALSE(dst.load_state(io, 9));
    for (uint8_t b : dst.VRAM) ASSERT_EQ(b, 0);
    EXPECT_EQ(dst.BGP.value, 0xFC);
}

TEST(LCD, StreamExceptionsAreReportedNotThrown) {
    HostRecorder rec;
    LCD lcd = busy_lcd();
    FailingStream io(0, FailingStream::RAISE);
    EXPECT_FALSE(lcd.save_state(io));
    EXPECT_FALSE(lcd.load_state(io, 9));
    ASSERT_EQ(rec.reports.size(), 2u);
    EXPECT_EQ(rec.reports[0].context, lcd::CONTEXT_LCD_SAVE);
    EXPECT_EQ(rec.reports[0].message, FailingStream::MSG_WRITE);
    EXPECT_EQ(rec.reports[1].context, lcd::CONTEXT_LCD_LOAD);
    // The failed load leaves the registers as they were.
    EXPECT_EQ(lcd.LCDC.value, 0xD3);
}
