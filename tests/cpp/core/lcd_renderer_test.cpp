#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "case_names.hpp"
#include "core/lcd.hpp"
#include "core/lcd_renderer.hpp"
#include "errors.hpp"
#include "failing_stream.hpp"
#include "host_recorder.hpp"
#include "utils.hpp"

using namespace zemno::core;
using zemno::utils::MemoryIO;

namespace {

constexpr std::array<uint32_t, 4> DEFAULT_PALETTE{0xFFFFFF, 0x999999, 0x555555, 0x000000};
constexpr uint32_t W0 = 0xFFFFFFFF, W1 = 0x999999FF, W2 = 0x555555FF, W3 = 0x000000FF;
constexpr std::array<uint32_t, 4> WORDS{W0, W1, W2, W3};

constexpr uint16_t MAP0 = 0x9800, MAP1 = 0x9C00;

// An LCD and renderer with identity palettes (OBP1 reversed), display and background on,
// unsigned tile data, maps at 0x9800. Writes go through poke() like the bus's.
class Scene : public testing::Test {
  protected:
    LCD lcd;
    Renderer r{DEFAULT_PALETTE};

    Scene() {
        lcd.LCDC.set(0x91);
        lcd.BGP.set(0xE4);
        lcd.OBP0.set(0xE4);
        lcd.OBP1.set(0x1B);
    }

    void poke(uint16_t address, uint8_t value) {
        lcd.VRAM[address - 0x8000] = value;
        r.mark_tile_changed(address);
    }
    static uint16_t tile_address(int t) { return static_cast<uint16_t>(0x8000 + 16 * t); }

    void set_pixel(int t, int row, int col, int c) {
        const uint16_t a = static_cast<uint16_t>(tile_address(t) + 2 * row);
        const uint8_t bit = static_cast<uint8_t>(0x80 >> col);
        uint8_t lo = lcd.VRAM[a - 0x8000], hi = lcd.VRAM[a + 1 - 0x8000];
        poke(a, static_cast<uint8_t>((c & 1) ? lo | bit : lo & ~bit));
        poke(a + 1, static_cast<uint8_t>((c & 2) ? hi | bit : hi & ~bit));
    }
    void solid(int t, int c) {
        for (int row = 0; row < 8; ++row) {
            poke(static_cast<uint16_t>(tile_address(t) + 2 * row), (c & 1) ? 0xFF : 0);
            poke(static_cast<uint16_t>(tile_address(t) + 2 * row + 1), (c & 2) ? 0xFF : 0);
        }
    }
    void map_entry(uint16_t map, int col, int row, uint8_t tile) { poke(map + row * 32 + col, tile); }
    void fill_map(uint16_t map, uint8_t tile) {
        for (int i = 0; i < 1024; ++i) poke(map + i, tile);
    }
    void sprite(int i, int y, int x, int tile, int attr = 0) {
        lcd.OAM[4 * i] = static_cast<uint8_t>(y);
        lcd.OAM[4 * i + 1] = static_cast<uint8_t>(x);
        lcd.OAM[4 * i + 2] = static_cast<uint8_t>(tile);
        lcd.OAM[4 * i + 3] = static_cast<uint8_t>(attr);
    }
    void capture(int from = 0, int to = lcd::ROWS) {
        for (int y = from; y < to; ++y) r.scanline(y, lcd);
    }
    void frame() {
        capture();
        r.render_screen(lcd);
    }
    uint32_t at(int x, int y) const { return r._screenbuffer[y][x]; }
    struct Pixel {
        int x, y;
        uint32_t word;
    };
    void expect_pixels(std::initializer_list<Pixel> pixels) const {
        for (const Pixel &p : pixels) EXPECT_EQ(at(p.x, p.y), p.word) << "at " << p.x << "," << p.y;
    }
    int count_of(uint32_t word) const {
        int n = 0;
        for (int y = 0; y < lcd::ROWS; ++y)
            for (int x = 0; x < lcd::COLS; ++x) n += at(x, y) == word;
        return n;
    }
};

} // namespace

// ---- buffers, caches, blank_screen ---------------------------------------

TEST(Renderer, ConstructionAndBufferLayout) {
    Renderer r(DEFAULT_PALETTE);
    EXPECT_EQ(r.color_palette, WORDS);
    EXPECT_FALSE(r.clearcache);
    EXPECT_EQ(r.tiles_changed.size(), lcd::TILES); // never-decoded tiles are stale
    EXPECT_EQ(Renderer::color_format, "RGBA");
    EXPECT_EQ(Renderer::buffer_dims, (std::pair<int, int>{160, 144}));
    for (size_t i = 0; i < lcd::SCREENBUFFER_BYTES; ++i) ASSERT_EQ(r._screenbuffer_raw[i], 0xFF);
    for (size_t i = 0; i < lcd::TILECACHE_BYTES; ++i) ASSERT_EQ(r._spritecache1_raw[i], 0xFF);
    for (const auto &line : r._scanlineparameters) ASSERT_EQ(line, (std::array<int32_t, 5>{}));

    // Words and bytes are one storage; a word's bytes lie in machine order (A, B, G, R here).
    EXPECT_EQ(static_cast<void *>(r._screenbuffer), static_cast<void *>(r._screenbuffer_raw));
    r._screenbuffer[1][2] = 0x11223344;
    const uint8_t *p = r._screenbuffer_raw + 4 * (1 * 160 + 2);
    if constexpr (std::endian::native == std::endian::little)
        EXPECT_EQ((std::array<uint8_t, 4>{p[0], p[1], p[2], p[3]}),
                  (std::array<uint8_t, 4>{0x44, 0x33, 0x22, 0x11}));
}

TEST_F(Scene, CachesColourEachTileThroughItsPalette) {
    // Row 0 holds colour numbers 0,1,2,3,0,1,2,3; row 1 is all colour 0.
    poke(0x8010, 0x55);
    poke(0x8011, 0x33);
    lcd.OBP1.set(0x93); // colour numbers 0..3 -> shades 3,0,1,2
    r.update_cache(lcd);
    EXPECT_TRUE(r.tiles_changed.empty());
    for (int x = 0; x < 8; ++x) {
        const int c = x & 3;
        EXPECT_EQ(r._tilecache[8][x], WORDS[c]) << x;
        const uint32_t s0 = WORDS[c], s1 = WORDS[std::array{3, 0, 1, 2}[c]];
        // Colour number 0 is transparent in the sprite caches only; its RGB stays.
        EXPECT_EQ(r._spritecache0[8][x], c ? s0 : s0 & 0xFFFFFF00) << x;
        EXPECT_EQ(r._spritecache1[8][x], c ? s1 : s1 & 0xFFFFFF00) << x;
        EXPECT_EQ(r._tilecache[9][x], W0);
        EXPECT_EQ(r._spritecache0[9][x], 0xFFFFFF00u);
    }
}

TEST_F(Scene, OnlyMarkedTilesAreDecodedAgain) {
    r.update_cache(lcd);
    lcd.VRAM[0x10] = 0xFF; // tile 1, unmarked
    lcd.VRAM[0x20] = 0xFF; // tile 2, marked through its last byte
    r.mark_tile_changed(0x802F);
    r.mark_tile_changed(0x9800); // tile maps are not tracked
    r.mark_tile_changed(0x7FFF);
    EXPECT_EQ(r.tiles_changed.size(), 1);
    EXPECT_TRUE(r.tiles_changed.contains(0x8020));
    r.update_cache(lcd);
    EXPECT_EQ(r._tilecache[8][0], W0);
    EXPECT_EQ(r._tilecache[16][0], W1);
    EXPECT_TRUE(r.tiles_changed.empty());
}

TEST_F(Scene, ClearcacheDecodesAllTilesAndResetsBothMarkers) {
    solid(383, 1);
    r.update_cache(lcd);
    EXPECT_EQ(r._tilecache[8 * 383 + 7][7], W1);
    lcd.BGP.set(0xE7); // colour 0 -> shade 3
    lcd.OBP0.set(0xE5);
    r.mark_tile_changed(0x8000);
    r.clearcache = true;
    r.update_cache(lcd);
    EXPECT_FALSE(r.clearcache);
    EXPECT_TRUE(r.tiles_changed.empty());
    EXPECT_EQ(r._tilecache[0][0], W3);
    EXPECT_EQ(r._tilecache[8 * 200][3], W3);
    EXPECT_EQ(r._tilecache[8 * 383 + 7][7], W1);
    EXPECT_EQ(r._spritecache0[8 * 100][0], W1 & 0xFFFFFF00);
}

TEST(Renderer, BlankScreenUsesFirstConfiguredColourNotBGP) {
    Renderer r({0x000000, 0x111111, 0x222222, 0x333333});
    LCD lcd;
    lcd.BGP.set(0xFF);
    r.blank_screen();
    for (int y = 0; y < lcd::ROWS; ++y)
        for (int x = 0; x < lcd::COLS; ++x) ASSERT_EQ(r._screenbuffer[y][x], 0x000000FFu);
}

// ---- background -----------------------------------------------------------

namespace {

struct ScrollCase {
    int scx, scy, x, y;                   // screen pixel under test
    int map_col, map_row, px_col, px_row; // where it must come from
};

void PrintTo(const ScrollCase &c, std::ostream *os) {
    *os << "scx=" << c.scx << " scy=" << c.scy << " pixel (" << c.x << "," << c.y << ") {map (" << c.map_col
        << "," << c.map_row << "), tile pixel (" << c.px_col << "," << c.px_row << ")}";
}

class BackgroundScroll : public Scene, public testing::WithParamInterface<ScrollCase> {};

} // namespace

TEST_P(BackgroundScroll, WrapsAroundTheMap) {
    const ScrollCase &c = GetParam();
    set_pixel(1, c.px_row, c.px_col, 3);
    map_entry(MAP0, c.map_col, c.map_row, 1);
    lcd.SCX = static_cast<uint8_t>(c.scx);
    lcd.SCY = static_cast<uint8_t>(c.scy);
    frame();
    EXPECT_EQ(at(c.x, c.y), W3);
    EXPECT_EQ(count_of(W3), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, BackgroundScroll,
                         testing::Values(ScrollCase{200, 0, 100, 0, 5, 0, 4, 0},
                                         ScrollCase{0, 250, 0, 10, 0, 0, 0, 4},
                                         ScrollCase{255, 255, 0, 0, 31, 31, 7, 7},
                                         ScrollCase{3, 0, 159, 143, 20, 17, 2, 7},
                                         ScrollCase{0, 0, 159, 143, 19, 17, 7, 7}),
                         [](const auto &info) {
                             const ScrollCase &c = info.param;
                             return "Scx" + std::to_string(c.scx) + "_Scy" + std::to_string(c.scy) +
                                    "_Pixel" + std::to_string(c.x) + "_" + std::to_string(c.y);
                         });

TEST_F(Scene, ScrollIsTakenFromEachCapturedLine) {
    solid(1, 3);
    solid(2, 1);
    map_entry(MAP0, 0, 0, 1);
    map_entry(MAP0, 1, 0, 2);
    capture(0, 60);
    lcd.SCX = 8;
    lcd.SCY = 0x100 - 60; // keeps map row 0 on line 60 and after
    capture(60, 144);
    lcd.SCX = 0; // too late for this frame
    r.render_screen(lcd);
    EXPECT_EQ(at(0, 0), W3);
    EXPECT_EQ(at(8, 0), W1);
    EXPECT_EQ(at(0, 8), W0); // map row 1
    EXPECT_EQ(at(0, 60), W1);
    EXPECT_EQ(at(0, 67), W1);
    EXPECT_EQ(at(0, 68), W0);
}

namespace {

struct TileDataCase {
    uint8_t select;
    uint8_t map_byte;
    int tile;
};

void PrintTo(const TileDataCase &c, std::ostream *os) {
    *os << (c.select ? "unsigned" : "signed") << " map byte " << casenames::hex_literal(c.map_byte)
        << " {lcdc_select=" << casenames::hex_literal(c.select) << ", tile=" << c.tile << "}";
}

class TileData : public Scene, public testing::WithParamInterface<TileDataCase> {};

} // namespace

TEST_P(TileData, MapByteAddressesTile) {
    const TileDataCase &c = GetParam();
    solid(c.tile, 2);
    fill_map(MAP0, 1); // tile 1 or 257: never one under test
    map_entry(MAP0, 0, 0, c.map_byte);
    lcd.LCDC.set(0x81 | c.select);
    frame();
    EXPECT_EQ(at(0, 0), W2);
    EXPECT_EQ(at(7, 7), W2);
    EXPECT_EQ(at(8, 0), W0);
}

INSTANTIATE_TEST_SUITE_P(Cases, TileData,
                         testing::Values(TileDataCase{0x10, 0x00, 0}, TileDataCase{0x10, 0x80, 128},
                                         TileDataCase{0x10, 0xFF, 255}, TileDataCase{0x00, 0x00, 256},
                                         TileDataCase{0x00, 0x7F, 383}, TileDataCase{0x00, 0x80, 128},
                                         TileDataCase{0x00, 0xFF, 255}),
                         [](const auto &info) {
                             const TileDataCase &c = info.param;
                             return std::string(c.select ? "Unsigned" : "Signed") + "Map" +
                                    casenames::hex(c.map_byte) + "_Tile" + std::to_string(c.tile);
                         });

TEST_F(Scene, BackgroundSelectPerLineWindowSelectAtComposition) {
    solid(0, 1);        // 0x8000: map byte 0, unsigned
    solid(256, 2);      // 0x9000: map byte 0, signed
    lcd.LCDC.set(0xB1); // window on, map 0x9800 for both, unsigned
    lcd.WX = 87;        // window from column 80
    capture(0, 72);
    lcd.LCDC.set(0xA1); // signed from line 72 on, and still at the vertical blank
    capture(72, 144);
    r.render_screen(lcd);
    EXPECT_EQ(at(0, 0), W1);
    EXPECT_EQ(at(79, 71), W1);
    EXPECT_EQ(at(0, 72), W2);
    EXPECT_EQ(at(80, 0), W2); // window: the select bit at composition time
    EXPECT_EQ(at(159, 143), W2);
}

// ---- window -----------------------------------------------------------------

TEST_F(Scene, WindowAtSevenZeroCoversTheScreenFromItsMap) {
    for (int t = 1; t <= 3; ++t) solid(t, t);
    for (int row = 0; row < 32; ++row)
        for (int col = 0; col < 32; ++col)
            map_entry(MAP1, col, row, static_cast<uint8_t>(1 + (col + 2 * row) % 3));
    lcd.LCDC.set(0xF1); // window on, window map 0x9C00
    lcd.WX = 7;
    lcd.WY = 0;
    frame();
    for (int y = 0; y < lcd::ROWS; ++y)
        for (int x = 0; x < lcd::COLS; ++x)
            ASSERT_EQ(at(x, y), WORDS[1 + (x / 8 + 2 * (y / 8)) % 3]) << x << "," << y;
}

TEST_F(Scene, WindowAtXZeroStartsWithPixelColumnSeven) {
    for (int row = 0; row < 8; ++row) set_pixel(4, row, 7, 3);
    fill_map(MAP1, 4);
    lcd.LCDC.set(0xF1);
    lcd.WX = 0;
    frame();
    EXPECT_EQ(at(0, 50), W3);
    for (int x = 1; x < 8; ++x) EXPECT_EQ(at(x, 50), W0);
    EXPECT_EQ(at(8, 50), W3);
}

namespace {

struct WindowCase {
    int wx, wy;
    int first_column; // first window column on line `line`, or 160 for none
    int line;
};

void PrintTo(const WindowCase &c, std::ostream *os) {
    *os << "wx=" << c.wx << " wy=" << c.wy << " {first_column=" << c.first_column << ", line=" << c.line
        << "}";
}

class WindowPosition : public Scene, public testing::WithParamInterface<WindowCase> {};

} // namespace

TEST_P(WindowPosition, DrawsFromItsCornerOnly) {
    const WindowCase &c = GetParam();
    solid(1, 3);
    fill_map(MAP1, 1);
    lcd.LCDC.set(0xF1);
    lcd.WX = static_cast<uint8_t>(c.wx);
    lcd.WY = static_cast<uint8_t>(c.wy);
    frame();
    for (int x = 0; x < lcd::COLS; ++x) ASSERT_EQ(at(x, c.line), x >= c.first_column ? W3 : W0) << x;
    if (c.line > 0) {
        for (int x = 0; x < lcd::COLS; ++x)
            ASSERT_EQ(at(x, c.line - 1), c.wy < c.line && x >= c.first_column ? W3 : W0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowPosition,
                         testing::Values(WindowCase{87, 30, 80, 30}, WindowCase{166, 0, 159, 10},
                                         WindowCase{167, 0, 160, 10}, WindowCase{255, 0, 160, 10},
                                         WindowCase{7, 143, 0, 143}, WindowCase{7, 144, 160, 143}),
                         [](const auto &info) {
                             return "Wx" + std::to_string(info.param.wx) + "_Wy" +
                                    std::to_string(info.param.wy);
                         });

TEST_F(Scene, WindowRowIsLineMinusThatLinesWY) {
    solid(2, 3);
    solid(3, 2);
    for (int col = 0; col < 32; ++col) {
        map_entry(MAP1, col, 2, 2); // window rows 16..23
        map_entry(MAP1, col, 7, 3); // window rows 56..63
    }
    lcd.LCDC.set(0xF1);
    lcd.WX = 7;
    capture(0, 60);
    lcd.WY = 40;
    capture(60, 144);
    r.render_screen(lcd);
    EXPECT_EQ(at(0, 59), W2); // row 59
    EXPECT_EQ(at(0, 60), W3); // row 20
}

TEST_F(Scene, WindowXIsTakenFromEachCapturedLine) {
    solid(1, 3);
    fill_map(MAP1, 1);
    lcd.LCDC.set(0xF1);
    lcd.WX = 7 + 80;
    capture(0, 60);
    lcd.WX = 7 + 40;
    capture(60, 144);
    lcd.WX = 7; // too late for this frame
    r.render_screen(lcd);
    expect_pixels({{79, 59, W0}, {80, 59, W3}, {39, 60, W0}, {40, 60, W3}, {0, 143, W0}});
}

TEST_F(Scene, MapSelectsAreIndependentForBackgroundAndWindow) {
    solid(1, 1);
    solid(2, 2);
    fill_map(MAP0, 2);
    fill_map(MAP1, 1);
    lcd.WX = 7 + 80;
    lcd.WY = 72;
    lcd.LCDC.set(0xB9); // background map 0x9C00, window map 0x9800
    frame();
    expect_pixels({{0, 0, W1}, {80, 71, W1}, {80, 72, W2}, {79, 143, W1}});
    lcd.LCDC.set(0xF1); // background map 0x9800, window map 0x9C00
    r.render_screen(lcd);
    expect_pixels({{0, 0, W2}, {80, 71, W2}, {80, 72, W1}, {79, 143, W2}});
}

TEST_F(Scene, WindowWithBackgroundOffFillsTheRestWithFirstColour) {
    solid(0, 2);
    solid(1, 3);
    fill_map(MAP1, 1);
    lcd.BGP.set(0xE7); // colour 0 -> shade 3: the fill does not go through BGP
    lcd.LCDC.set(0xF0);
    lcd.WX = 87;
    lcd.WY = 0;
    frame();
    EXPECT_EQ(at(0, 0), W0);
    EXPECT_EQ(at(79, 143), W0);
    EXPECT_EQ(at(80, 0), W3);

    lcd.LCDC.set(0x90); // both off
    r.render_screen(lcd);
    EXPECT_EQ(at(80, 0), W0);
}

// ---- sprites ------------------------------------------------------------------

TEST_F(Scene, SpritePositionAndClipping) {
    solid(1, 3);
    lcd.LCDC.set(0x93);
    sprite(0, 16, 8, 1);   // top-left at (0, 0)
    sprite(1, 0, 50, 1);   // Y 0: hidden
    sprite(2, 50, 0, 1);   // X 0: hidden
    sprite(3, 100, 4, 1);  // left edge: columns 0..3 only
    sprite(4, 12, 160, 1); // top and right edges: (152..159, 0..3)
    sprite(5, 159, 50, 1); // bottom edge: line 143 only
    sprite(6, 160, 50, 1); // Y 160 and X 168: below and right of the screen, no wrap-around
    sprite(7, 50, 168, 1);
    frame();
    EXPECT_EQ(count_of(W3), 64 + 32 + 32 + 8);
    expect_pixels({{0, 0, W3}, {7, 7, W3}, {8, 8, W0}, {3, 84, W3}, {4, 84, W0}, {159, 3, W3}, {159, 4, W0}});
    expect_pixels({{42, 143, W3}, {49, 143, W3}, {42, 142, W0}});
}

TEST_F(Scene, AllFortySpritesDrawOnOneLine) {
    // No per-line limit: 40 sprites side by side, 4 columns apart, cover the whole line.
    solid(1, 3);
    lcd.LCDC.set(0x93);
    for (int i = 0; i < 40; ++i) sprite(i, 16 + 50, 8 + 4 * i, 1);
    frame();
    for (int x = 0; x < lcd::COLS; ++x) ASSERT_EQ(at(x, 50), W3) << x;
    EXPECT_EQ(count_of(W3), 8 * lcd::COLS);
}

TEST_F(Scene, SpriteColourZeroIsTransparentAndHigherEntryWins) {
    solid(0, 2);
    set_pixel(1, 0, 0, 1); // colour 1 at (0,0), colour 0 elsewhere
    set_pixel(1, 0, 1, 1);
    solid(2, 3);
    lcd.LCDC.set(0x93);
    sprite(2, 16, 8, 2);
    sprite(5, 16, 9, 1);
    frame();
    EXPECT_EQ(at(0, 0), W3); // entry 2 only
    EXPECT_EQ(at(1, 0), W1); // entry 5 over entry 2
    EXPECT_EQ(at(2, 0), W1);
    EXPECT_EQ(at(3, 0), W3); // entry 5 transparent here
    EXPECT_EQ(at(8, 0), W2); // entry 5's transparent column 7 shows the background
}

namespace {

struct FlipCase {
    bool tall;
    int attr;
    int x, y; // where the single dot at sprite row 1, column 2 lands
};

void PrintTo(const FlipCase &c, std::ostream *os) {
    *os << (c.tall ? "tall" : "short") << " attr " << casenames::hex_literal(c.attr) << " {x=" << c.x
        << ", y=" << c.y << "}";
}

std::string flip_name(const testing::TestParamInfo<FlipCase> &info) {
    const FlipCase &c = info.param;
    std::string name = c.tall ? "Tall" : "Short";
    if (!(c.attr & 0x60))
        name += "_NoFlip";
    if (c.attr & 0x20)
        name += "_FlipX";
    if (c.attr & 0x40)
        name += "_FlipY";
    return name;
}

class SpriteFlip : public Scene, public testing::WithParamInterface<FlipCase> {};

} // namespace

TEST_P(SpriteFlip, MovesTheDot) {
    const FlipCase &c = GetParam();
    set_pixel(6, 1, 2, 3);
    lcd.LCDC.set(c.tall ? 0x97 : 0x93);
    sprite(0, 16 + 20, 8 + 30, 6, c.attr);
    frame();
    EXPECT_EQ(count_of(W3), 1);
    EXPECT_EQ(at(30 + c.x, 20 + c.y), W3);
}

INSTANTIATE_TEST_SUITE_P(Cases, SpriteFlip,
                         testing::Values(FlipCase{false, 0x00, 2, 1}, FlipCase{false, 0x20, 5, 1},
                                         FlipCase{false, 0x40, 2, 6}, FlipCase{false, 0x60, 5, 6},
                                         FlipCase{true, 0x00, 2, 1}, FlipCase{true, 0x40, 2, 14}),
                         flip_name);

TEST_F(Scene, TallSpriteTakesTileAndNext) {
    solid(3, 1);
    solid(4, 2);
    solid(255, 1);
    solid(256, 3);      // sprites address 0x8000 unsigned: tile 255's lower half is tile 256
    fill_map(MAP0, 1);  // background: tile 257, colour 0
    lcd.LCDC.set(0x87); // signed background data does not matter to sprites
    sprite(0, 16, 8, 3);
    sprite(1, 16, 40, 255);
    sprite(2, 16, 80, 3, 0x40);
    frame();
    expect_pixels({{0, 0, W1}, {0, 7, W1}, {0, 8, W2}, {0, 15, W2}, {32, 0, W1}, {32, 8, W3}});
    expect_pixels({{72, 0, W2}, {72, 15, W1}}); // y-flip swaps the halves
}

TEST_F(Scene, SpritePaletteFromAttributeBit) {
    solid(1, 1);
    lcd.LCDC.set(0x93);
    sprite(0, 16, 8, 1);
    sprite(1, 16, 16, 1, 0x10);
    frame();
    EXPECT_EQ(at(0, 0), W1); // OBP0: colour 1 -> shade 1
    EXPECT_EQ(at(8, 0), W2); // OBP1 0x1B: colour 1 -> shade 2
}

TEST_F(Scene, BehindBackgroundSpriteShowsOnlyOverKeyColour) {
    solid(1, 2); // background colour 2 on the right half
    for (int row = 0; row < 32; ++row)
        for (int col = 10; col < 32; ++col) map_entry(MAP0, col, row, 1);
    solid(2, 3);
    solid(3, 1);
    lcd.LCDC.set(0x93);
    sprite(0, 16, 8 + 76, 2, 0x80); // straddles columns 76..83
    sprite(1, 40, 8 + 76, 3);       // an earlier, normal sprite at rows 24..31
    sprite(2, 40, 8 + 72, 2, 0x80); // behind, over entry 1's pixels and background colour 0
    frame();
    EXPECT_EQ(at(76, 0), W3); // colour 0 background: drawn
    EXPECT_EQ(at(80, 0), W2); // colour 2 background: hidden
    EXPECT_EQ(at(72, 24), W3);
    EXPECT_EQ(at(76, 24), W1); // entry 1's colour blocks it

    // With BGP mapping colour 2 to colour 0's shade the sprite shows there too.
    lcd.BGP.set(0xC4);
    r.clearcache = true;
    r.render_screen(lcd);
    EXPECT_EQ(at(80, 0), W3);

    // Priority ignored: drawn everywhere.
    lcd.BGP.set(0xE4);
    r.clearcache = true;
    r.render_screen(lcd);
    r.render_sprites(lcd, r._screenbuffer, true);
    EXPECT_EQ(at(80, 0), W3);
    EXPECT_EQ(at(76, 24), W3);
}

TEST_F(Scene, BehindSpriteTreatsWindowAndDisabledBackgroundByColour) {
    solid(1, 2);
    solid(2, 1);
    map_entry(MAP1, 1, 0, 1); // window: colour 0 on columns 80..87, colour 2 on 88..95
    lcd.LCDC.set(0xF2);       // background off, window on (map 0x9C00), sprites on
    lcd.WX = 87;
    lcd.WY = 0;
    sprite(0, 16, 8 + 76, 2, 0x80); // over the fill (76..79) and window colour 0 (80..83)
    sprite(1, 16, 8 + 88, 2, 0x80); // over window colour 2
    frame();
    expect_pixels({{76, 0, W1}, {80, 0, W1}, {88, 0, W2}, {95, 7, W2}});

    // BGP maps colour 0 to shade 3: the key is no longer the fill, which now hides the sprite,
    // while the window's colour 0 pixels still let it through.
    lcd.BGP.set(0xE7);
    r.clearcache = true;
    r.render_screen(lcd);
    expect_pixels({{76, 0, W0}, {79, 7, W0}, {80, 0, W1}, {83, 7, W1}, {88, 0, W2}});
}

TEST_F(Scene, SpritesFollowEnableAtComposition) {
    solid(1, 3);
    lcd.LCDC.set(0x93);
    sprite(0, 16, 8, 1);
    capture();
    lcd.LCDC.set(0x91);
    r.render_screen(lcd);
    EXPECT_EQ(at(0, 0), W0);
}

TEST(Renderer, NeverDecodedTilesDoNotDrawAsOpaqueWhite) {
    LCD lcd;
    Renderer r(DEFAULT_PALETTE);
    lcd.LCDC.set(0x93);
    lcd.BGP.set(0xFF); // every background pixel black
    lcd.OAM[0] = 16;
    lcd.OAM[1] = 8; // tile 0, all colour 0: transparent
    for (int y = 0; y < lcd::ROWS; ++y) r.scanline(y, lcd);
    r.render_screen(lcd);
    EXPECT_EQ(r._screenbuffer[0][0], W3);
}

// ---- line capture and state block -------------------------------------------------

TEST_F(Scene, ScanlineRecordsTheLineAndIgnoresOthers) {
    lcd.SCX = 1;
    lcd.SCY = 2;
    lcd.WX = 0;
    lcd.WY = 4;
    r.scanline(143, lcd);
    EXPECT_EQ(r._scanlineparameters[143], (std::array<int32_t, 5>{1, 2, -7, 4, 0x10}));
    const auto before = r._scanlineparameters;
    r.scanline(144, lcd);
    r.scanline(-1, lcd);
    EXPECT_EQ(r._scanlineparameters, before);
}

TEST_F(Scene, StateBlockRoundTripByVersion) {
    for (int y = 0; y < lcd::ROWS; ++y) {
        lcd.SCX = static_cast<uint8_t>(y);
        lcd.SCY = static_cast<uint8_t>(255 - y);
        lcd.WX = static_cast<uint8_t>(y % 3 == 0 ? 0 : y + 7);
        lcd.WY = static_cast<uint8_t>(y / 2);
        lcd.LCDC.set(y % 2 ? 0x91 : 0x81);
        r.scanline(y, lcd);
    }
    MemoryIO io;
    ASSERT_TRUE(r.save_state(io));
    ASSERT_EQ(io.data().size(), 720u);
    EXPECT_EQ(std::vector<uint8_t>(io.data().begin(), io.data().begin() + 10),
              (std::vector<uint8_t>{0, 255, 0, 0, 0, 1, 254, 8, 0, 0x10}));

    Renderer v4(DEFAULT_PALETTE);
    ASSERT_TRUE(v4.load_state(io, 4));
    EXPECT_EQ(v4._scanlineparameters, r._scanlineparameters);
    EXPECT_EQ(v4._scanlineparameters[0][2], -7);

    // Version 3: four bytes per line; the select values stay as they were.
    std::vector<uint8_t> old;
    for (int y = 0; y < lcd::ROWS; ++y)
        for (int i = 0; i < 4; ++i) old.push_back(io.data()[5 * y + i]);
    old.push_back(0xAA); // the next block's first byte
    MemoryIO in3(old);
    Renderer v3(DEFAULT_PALETTE);
    v3._scanlineparameters[5][4] = 0x10;
    ASSERT_TRUE(v3.load_state(in3, 3));
    EXPECT_EQ(in3.position(), 576u);
    for (int y = 0; y < lcd::ROWS; ++y) {
        for (int i = 0; i < 4; ++i) ASSERT_EQ(v3._scanlineparameters[y][i], r._scanlineparameters[y][i]);
        ASSERT_EQ(v3._scanlineparameters[y][4], y == 5 ? 0x10 : 0);
    }
}

TEST(Renderer, StateBlockStreamFailures) {
    HostRecorder rec;
    Renderer r(DEFAULT_PALETTE);
    r._scanlineparameters[0] = {1, 2, 3, 4, 0x10};
    MemoryIO short_io(std::vector<uint8_t>(719, 9));
    EXPECT_FALSE(r.load_state(short_io, 9));
    EXPECT_EQ(r._scanlineparameters[0], (std::array<int32_t, 5>{1, 2, 3, 4, 0x10}));
    ASSERT_EQ(rec.reports.size(), 1u);
    EXPECT_EQ(rec.reports[0].context, lcd::CONTEXT_RENDERER_LOAD);
    EXPECT_EQ(rec.reports[0].message, zemno::utils::MSG_STATE_TRUNCATED);

    FailingStream broken(0, FailingStream::RAISE);
    EXPECT_FALSE(r.save_state(broken));
    EXPECT_FALSE(r.load_state(broken, 9));
    ASSERT_EQ(rec.reports.size(), 3u);
    EXPECT_EQ(rec.reports[1].context, lcd::CONTEXT_RENDERER_SAVE);
    EXPECT_EQ(rec.reports[2].context, lcd::CONTEXT_RENDERER_LOAD);
    EXPECT_EQ(r._scanlineparameters[0], (std::array<int32_t, 5>{1, 2, 3, 4, 0x10}));
}
