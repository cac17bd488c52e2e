/*
 * Turns Game Boy video memory into a 32-bit picture, one frame at a time. While the frame runs,
 * scanline() stores the scroll, window and tile-data settings of each line. render_screen() later
 * replays those records, but takes VRAM, OAM, palettes and enable bits as they stand at the call.
 * It refreshes three colour caches through update_cache(), paints background and window line by
 * line with draw_tiles(), then lays the sprites on top. Loading a state has two steps:
 * parse_state() fills pending_, and commit_state() moves it into the line records, so a failed
 * read leaves those untouched.
 */
#include "core/lcd_renderer.hpp"

#include <algorithm>
#include <cstring>

#include "host.hpp"

namespace zemno::core {

using lcd::COLS;
using lcd::ROWS;
using lcd::TILE_ROWS;

// One allocation holds the screen and the three caches, each starting on a 64-byte boundary. The
// word and byte pointers of Renderer point into it, so it has to live as long as they do.
struct Renderer::Storage {
    alignas(64) uint32_t screen[ROWS][COLS];
    alignas(64) uint32_t tilecache[TILE_ROWS][8];
    alignas(64) uint32_t spritecache0[TILE_ROWS][8];
    alignas(64) uint32_t spritecache1[TILE_ROWS][8];
};

namespace {

uint8_t *bytes_of(void *p) {
    return static_cast<uint8_t *>(p);
}

} // namespace

Renderer::Renderer(const std::array<uint32_t, 4> &palette)
    : storage_(new Storage), _screenbuffer(storage_->screen), _screenbuffer_raw(bytes_of(storage_->screen)),
      _tilecache(storage_->tilecache), _tilecache_raw(bytes_of(storage_->tilecache)),
      _spritecache0(storage_->spritecache0), _spritecache0_raw(bytes_of(storage_->spritecache0)),
      _spritecache1(storage_->spritecache1), _spritecache1_raw(bytes_of(storage_->spritecache1)) {
    std::memset(storage_.get(), 0xFF, sizeof(Storage));
    // The alpha byte goes into the low eight bits: 0x123456 becomes 0x123456FF.
    for (size_t i = 0; i < 4; ++i) color_palette[i] = ((palette[i] & 0xFFFFFFu) << 8) | alphamask;
    tiles_changed.add_all();
}

Renderer::~Renderer() = default;

void Renderer::scanline(int y, const LCD &lcd) noexcept {
    if (y < 0 || y >= ROWS) return;
    auto [sx, sy] = lcd.getviewport();
    auto [wx, wy] = lcd.getwindowpos();
    _scanlineparameters[y] = {sx, sy, wx, wy, lcd.LCDC.tiledata_select};
}

void Renderer::update_cache(const LCD &lcd) noexcept {
    // The caches hold finished colours, not colour numbers, so a change of BGP, OBP0 or OBP1 makes
    // even unmarked tiles stale. Setting clearcache asks for one full decode, and the flag drops
    // again here.
    if (clearcache) {
        tiles_changed.add_all();
        clearcache = false;
    }
    if (tiles_changed.empty()) return;

    // The palettes are fixed for the whole update: resolve each colour number once.
    const uint32_t transparent = ~uint32_t(alphamask);
    std::array<uint32_t, 4> bg, s0, s1;
    for (uint8_t c = 0; c < 4; ++c) {
        bg[c] = color_palette[lcd.BGP.getcolor(c)];
        s0[c] = color_palette[lcd.OBP0.getcolor(c)];
        s1[c] = color_palette[lcd.OBP1.getcolor(c)];
    }
    // Colour number 0 is see-through for sprites. Clearing its alpha here lets render_sprites()
    // skip such pixels with a single test, while another number that maps to the same shade stays
    // opaque.
    s0[0] &= transparent;
    s1[0] &= transparent;

    const uint8_t *vram = lcd.VRAM.data();
    uint32_t (*const tilecache)[8] = _tilecache;
    uint32_t (*const spritecache0)[8] = _spritecache0;
    uint32_t (*const spritecache1)[8] = _spritecache1;
    // Copies of the colour words, so the cache stores cannot alias them.
    tiles_changed.for_each([=](int t) {
        for (int r = 0; r < 8; ++r) {
            // A tile takes 16 bytes, two per row: tile 1, row 2 comes from bytes 20 and 21 and
            // lands in cache row 10.
            const uint8_t byte1 = vram[16 * t + 2 * r];
            const uint8_t byte2 = vram[16 * t + 2 * r + 1];
            const int row = 8 * t + r;
            for (int x = 0; x < 8; ++x) {
                // Bit 7 of both bytes is the leftmost pixel, hence 7 - x.
                const uint8_t c = utils::color_code(byte1, byte2, 7 - x) & 3u;
                tilecache[row][x] = bg[c];
                spritecache0[row][x] = s0[c];
                spritecache1[row][x] = s1[c];
            }
        }
    });
    tiles_changed.clear();
}

// Copies tile pixels for screen columns x0..x1-1 of one line: column x shows
// map pixel (x + x_offset) mod 256 of map pixel row map_y (0..255).
void Renderer::draw_tiles(uint32_t *line, int x0, int x1, const uint8_t *map, int map_y, int x_offset,
                          bool unsigned_tiles) const noexcept {
    const uint32_t (*const cache)[8] = _tilecache;
    const uint8_t *const map_row = map + (map_y >> 3) * 32;
    const int r = map_y & 7;
    auto tile_row = [&](unsigned u) {
        const uint8_t n = map_row[u >> 3];
        // Signed addressing: 0..127 are tiles 256..383 (0x9000), 128..255 stay 128..255.
        const int tile = unsigned_tiles ? n : 256 + int8_t(n);
        return cache[8 * tile + r];
    };

    int x = x0;
    // The mask wraps negative sums too. For a window at wx = -3 drawn from column 0, x_offset is
    // 3, so u starts at 3 and the window's first three pixels are cut off.
    unsigned u = unsigned(x0 + x_offset) & 0xFFu;
    // With u = 253 the first tile gives its pixels 5 to 7, and u then wraps to 0, the start of the
    // same map row. After this step u is a multiple of 8, which the whole-tile copies below rely
    // on.
    if (x < x1 && (u & 7)) { // leading part of a tile
        const uint32_t *src = tile_row(u);
        const int px = int(u & 7);
        const int count = std::min(8 - px, x1 - x);
        for (int i = 0; i < count; ++i) line[x + i] = src[px + i];
        x += count;
        u = (u + unsigned(count)) & 0xFFu;
    }
    for (; x + 8 <= x1; x += 8, u = (u + 8) & 0xFFu) std::memcpy(line + x, tile_row(u), 8 * sizeof(uint32_t));
    if (x < x1) { // trailing part
        const uint32_t *src = tile_row(u);
        for (int i = 0; x + i < x1; ++i) line[x + i] = src[i];
    }
}

void Renderer::render_screen(const LCD &lcd) noexcept {
    // Has to come first: background, window and sprites take their pixels from the caches, not
    // from VRAM.
    update_cache(lcd);

    const LCDCRegister &lcdc = lcd.LCDC;
    const uint8_t *background_map = lcd.VRAM.data() + (lcdc.backgroundmap_select ? 0x1C00 : 0x1800);
    const uint8_t *window_map = lcd.VRAM.data() + (lcdc.windowmap_select ? 0x1C00 : 0x1800);
    // The window reads the select bit as it is now; the background the one captured per line.
    const bool window_unsigned = lcdc.tiledata_select != 0;
    const uint32_t fill = color_palette[0];

    for (int y = 0; y < ROWS; ++y) {
        const auto &[sx, sy, wx, wy, td] = _scanlineparameters[y];
        uint32_t *line = _screenbuffer[y];

        // COLS stands for "no window on this line": the background then fills the full width and
        // the window call is skipped.
        int window_start = COLS;
        if (lcdc.window_enable && y >= wy && wx < COLS) window_start = std::max(wx, 0);

        if (lcdc.background_enable)
            draw_tiles(line, 0, window_start, background_map, (y + sy) & 0xFF, sx, td != 0);
        else
            std::fill(line, line + window_start, fill);

        // The window has no line counter of its own: its row is y - WY of this line.
        if (window_start < COLS)
            draw_tiles(line, window_start, COLS, window_map, (y - wy) & 0xFF, -wx, window_unsigned);
    }

    // Sprites come last because a sprite behind the background is tested against the pixels
    // already painted.
    if (lcdc.sprite_enable) render_sprites(lcd, _screenbuffer, false);
}

void Renderer::render_sprites(const LCD &lcd, uint32_t (*buffer)[COLS], bool ignore_priority) noexcept {
    const int height = lcd.LCDC.sprite_height ? 16 : 8;
    // Behind-background sprites show only where the picture holds BGP's colour 0.
    const uint32_t key = color_palette[lcd.BGP.getcolor(0)];
    const uint32_t transparent = ~uint32_t(alphamask);

    for (int i = 0; i < 40; ++i) {
        const uint8_t *entry = &lcd.OAM[4 * i];
        // OAM stores positions shifted by 16 and 8, so a sprite can slide in from the top or left
        // edge: a stored Y of 10 puts its top at line -6.
        const int top = entry[0] - 16;
        const int left = entry[1] - 8;
        if (top >= ROWS || top + height <= 0 || left >= COLS || left + 8 <= 0) continue;
        const int tile = entry[2];
        const uint8_t attr = entry[3];
        uint32_t (*cache)[8] = (attr & 0x10) ? _spritecache1 : _spritecache0;
        const bool xflip = attr & 0x20;
        const bool yflip = attr & 0x40;
        const bool behind = (attr & 0x80) && !ignore_priority;

        // 8x16 sprites use the tile number unchanged: rows 8..15 come from tile + 1.
        for (int d = 0; d < height; ++d) {
            const int y = top + d;
            if (y < 0 || y >= ROWS) continue;
            const uint32_t *src = cache[8 * tile + (yflip ? height - 1 - d : d)];
            uint32_t *dst = buffer[y];
            for (int e = 0; e < 8; ++e) {
                const int x = left + e;
                if (x < 0 || x >= COLS) continue;
                uint32_t p = src[xflip ? 7 - e : e];
                // Dropping the alpha makes the next test skip the pixel, so the background stays.
                if (behind && dst[x] != key) p &= transparent;
                if (p & alphamask) dst[x] = p;
            }
        }
    }
}

void Renderer::blank_screen() noexcept {
    std::fill(&_screenbuffer[0][0], &_screenbuffer[0][0] + ROWS * COLS, color_palette[0]);
}

bool Renderer::save_state(utils::IntIOInterface &f) noexcept {
    // The loop below fills the block completely, 5 bytes for each of 144 lines or 720 in all,
    // before a single write hands it over.
    std::array<uint8_t, lcd::RENDERER_STATE_BYTES> block;
    uint8_t *p = block.data();
    for (const auto &[sx, sy, wx, wy, td] : _scanlineparameters) {
        *p++ = uint8_t(sx);
        *p++ = uint8_t(sy);
        *p++ = uint8_t(wx + 7); // the WX register value
        *p++ = uint8_t(wy);
        *p++ = uint8_t(td);
    }
    return utils::save_block(f, lcd::CONTEXT_RENDERER_SAVE, [&] { f.write_bytes(block.data(), block.size()); });
}

namespace {
size_t renderer_line_bytes(int state_version) noexcept {
    return state_version >= lcd::RENDERER_TILEDATA_MIN_VERSION ? lcd::RENDERER_LINE_BYTES
                                                               : lcd::RENDERER_LINE_BYTES_V3;
}
} // namespace

bool Renderer::parse_state(utils::IntIOInterface &f, int state_version) noexcept {
    const size_t per_line = renderer_line_bytes(state_version);
    return utils::parse_block(f, lcd::CONTEXT_RENDERER_LOAD, [&] {
        for (auto &record : pending_)
            for (size_t i = 0; i < per_line; ++i)
                record[i] = f.read();
    });
}

// Call it after parse_state() has succeeded with the same version. For the 4-byte format b[4] was
// not read and may hold an older load's value, so p[4] is left alone.
void Renderer::commit_state(int state_version) noexcept {
    const bool tiledata = renderer_line_bytes(state_version) == lcd::RENDERER_LINE_BYTES;
    for (int y = 0; y < ROWS; ++y) {
        auto &p = _scanlineparameters[y];
        const auto &b = pending_[y];
        p[0] = b[0];
        p[1] = b[1];
        p[2] = int32_t(b[2]) - 7;
        p[3] = b[3];
        if (tiledata)
            p[4] = b[4];
    }
}

} // namespace zemno::core
