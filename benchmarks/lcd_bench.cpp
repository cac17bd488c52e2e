// Renderer micro-benchmark: a full frame of background and window with all 40
// sprites on screen and 16 tiles rewritten per frame (line capture included).
// Prints render_screen calls per second.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/lcd.hpp"
#include "core/lcd_renderer.hpp"

using namespace zemno::core;

namespace {

// Draws frames of a reproducible scene and times them in two modes. Scene owns the LCD and the
// renderer; its constructor fills video RAM, registers and sprites, and each frame alters some
// tiles, captures every line and only then draws. per_second sets clearcache before each frame, so
// one run redecodes just the marked tiles and the other all of them. main warms up first, then
// times both runs and prints a checksum of the last picture.
struct Scene {
    LCD lcd;
    Renderer renderer{{0xFFFFFF, 0x999999, 0x555555, 0x000000}};

    Scene() {
        uint32_t seed = 12345;
        auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return static_cast<uint8_t>(seed >> 16);
        };
        for (auto &b : lcd.VRAM) b = next();
        // Window map at 0x9C00, window on, signed tile data, background map at 0x9800, sprites on.
        lcd.LCDC.set(0xE3);
        lcd.BGP.set(0xE4);
        lcd.OBP0.set(0xD2);
        lcd.OBP1.set(0x1B);
        lcd.WX = 7 + 40;
        lcd.WY = 40;
        for (int i = 0; i < 40; ++i) {
            lcd.OAM[4 * i] = static_cast<uint8_t>(16 + (i * 29) % 140);
            lcd.OAM[4 * i + 1] = static_cast<uint8_t>(8 + (i * 37) % 156);
            lcd.OAM[4 * i + 2] = next();
            lcd.OAM[4 * i + 3] = static_cast<uint8_t>((i % 16) << 4); // palettes, flips, some behind
        }
    }

    void frame(int n) {
        for (int t = 0; t < 16; ++t) {
            uint16_t address = static_cast<uint16_t>(0x8000 + ((n * 16 + t) * 16 * 7) % 0x1800);
            lcd.VRAM[address - 0x8000] ^= 0x5A;
            renderer.mark_tile_changed(address);
        }
        for (int y = 0; y < lcd::ROWS; ++y) {
            lcd.SCX = static_cast<uint8_t>(n + y / 16);
            lcd.SCY = static_cast<uint8_t>(n);
            renderer.scanline(y, lcd);
        }
        renderer.render_screen(lcd);
    }
};

// The time covers the whole of frame, so the tile writes and line captures count as well as
// render_screen.
double per_second(Scene &scene, int frames, bool full_rebuild) {
    auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < frames; ++n) {
        scene.renderer.clearcache = full_rebuild;
        scene.frame(n);
    }
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return frames / took.count();
}

} // namespace

int main(int argc, char **argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 50000;
    Scene scene;
    per_second(scene, 1000, false); // warm up
    double steady = per_second(scene, frames, false);
    double rebuild = per_second(scene, frames / 10, true);
    // The checksum depends on the pixels of the last frame, so it is comparable only between runs
    // with the same frame count. It also keeps the drawing observable.
    uint32_t checksum = 0;
    for (int y = 0; y < lcd::ROWS; ++y)
        for (int x = 0; x < lcd::COLS; ++x) checksum = checksum * 31 + scene.renderer._screenbuffer[y][x];
    std::printf("render_screen, 16 tiles changed per frame: %.0f calls/s (%.2f us each)\n", steady,
                1e6 / steady);
    std::printf("render_screen, all 384 tiles decoded per frame: %.0f calls/s (%.2f us each)\n", rebuild,
                1e6 / rebuild);
    std::printf("(checksum %08x)\n", checksum);
    return 0;
}
