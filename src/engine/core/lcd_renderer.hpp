#pragma once
// The renderer: per-line capture of the scroll and window registers during a
// frame, and composition of the whole frame (background, window, 40 sprites)
// into the screen buffer at the vertical blank, from colour caches of
// decoded tiles.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include "core/lcd.hpp"
#include "utils.hpp"

namespace zemno::core {

namespace lcd {

inline constexpr int TILE_ROWS = TILES * 8; // rows of a colour cache: 8 per tile
inline constexpr size_t SCREENBUFFER_BYTES = size_t(ROWS) * COLS * 4;
inline constexpr size_t TILECACHE_BYTES = size_t(TILES) * 8 * 8 * 4;

// Renderer block: one record per line; the tile-data select byte exists from version 4 on.
inline constexpr size_t RENDERER_LINE_BYTES = 5;
inline constexpr size_t RENDERER_LINE_BYTES_V3 = 4;
inline constexpr int RENDERER_TILEDATA_MIN_VERSION = 4;
inline constexpr size_t RENDERER_STATE_BYTES = RENDERER_LINE_BYTES * ROWS;

inline constexpr const char *CONTEXT_RENDERER_SAVE = "zemno.core.lcd.Renderer.save_state";
inline constexpr const char *CONTEXT_RENDERER_LOAD = "zemno.core.lcd.Renderer.load_state";

// Renderer(color_palette) argument errors (IndexError), formatted with the count found.
inline constexpr std::string_view MSG_PALETTE_TOO_FEW =
    "not enough values found during array assignment, expected 4, got ";
inline constexpr std::string_view MSG_PALETTE_TOO_MANY =
    "too many values found during array assignment, expected 4";

} // namespace lcd

// Tiles of 0x8000..0x97FF whose bytes changed: one bit per tile, so marking
// from the bus is a shift and an OR.
class TileSet {
  public:
    static constexpr uint16_t FIRST_ADDRESS = 0x8000;
    static constexpr unsigned SPAN = lcd::TILES * 16;

    // Marks the tile holding `address`; addresses outside tile data are ignored.
    void add(uint16_t address) noexcept {
        unsigned offset = unsigned(address) - FIRST_ADDRESS;
        if (offset >= SPAN) return;
        unsigned t = offset >> 4;
        words_[t >> 6] |= uint64_t(1) << (t & 63);
    }
    bool contains(uint16_t address) const noexcept {
        unsigned offset = unsigned(address) - FIRST_ADDRESS;
        if (offset >= SPAN) return false;
        unsigned t = offset >> 4;
        return (words_[t >> 6] >> (t & 63)) & 1;
    }
    void add_all() noexcept { words_.fill(~uint64_t(0)); }
    void clear() noexcept { words_.fill(0); }
    bool empty() const noexcept {
        for (uint64_t w : words_)
            if (w) return false;
        return true;
    }
    int size() const noexcept {
        int n = 0;
        for (uint64_t w : words_) n += std::popcount(w);
        return n;
    }
    // Calls f(tile number) for every marked tile, lowest first.
    template <class F> void for_each(F &&f) const noexcept {
        for (unsigned i = 0; i < words_.size(); ++i) {
            for (uint64_t w = words_[i]; w; w &= w - 1) f(int(i * 64 + std::countr_zero(w)));
        }
    }

  private:
    std::array<uint64_t, lcd::TILES / 64> words_{};
};

class Renderer {
    struct Storage;
    std::unique_ptr<Storage> storage_; // first: the views below point into it

  public:
    // Colours are 0xRRGGBB; bits above 24 are dropped (the bindings reject them).
    explicit Renderer(const std::array<uint32_t, 4> &color_palette);
    ~Renderer();
    Renderer(const Renderer &) = delete;
    Renderer &operator=(const Renderer &) = delete;

    // Records line y's SCX, SCY, WX - 7, WY and tile-data select; y outside 0..143 is ignored.
    void scanline(int y, const LCD &lcd) noexcept;
    // Composes the frame from the line records and the LCD's current state.
    void render_screen(const LCD &lcd) noexcept;
    void render_sprites(const LCD &lcd, uint32_t (*buffer)[lcd::COLS], bool ignore_priority) noexcept;
    // Decodes the marked tiles (all of them when clearcache is set) into the three caches.
    void update_cache(const LCD &lcd) noexcept;
    // Fills the screen with the first configured colour.
    void blank_screen() noexcept;

    // Marks the tile that holds a written VRAM address (0x8000..0x97FF; others are ignored).
    void mark_tile_changed(uint16_t address) noexcept { tiles_changed.add(address); }

    // 5 bytes per line; 4 before version 4, where the tile-data select keeps its
    // value (the contract of utils.hpp).
    bool save_state(utils::IntIOInterface &f) noexcept;
    bool parse_state(utils::IntIOInterface &f, int state_version) noexcept;
    void commit_state(int state_version) noexcept;
    bool load_state(utils::IntIOInterface &f, int state_version) noexcept {
        return parse_state(f, state_version) && (commit_state(state_version), true);
    }

    uint8_t alphamask = 0xFF;
    std::array<uint32_t, 4> color_palette;
    static constexpr std::string_view color_format = "RGBA";
    static constexpr std::pair<int, int> buffer_dims{lcd::COLS, lcd::ROWS};
    bool clearcache = false;
    // Starts with every tile marked, so the first frame decodes real VRAM
    // instead of drawing never-decoded tiles as opaque white.
    TileSet tiles_changed;

    // Screen buffer and colour caches: each word view shares its byte array's
    // storage. Screen pixel (x, y) is _screenbuffer[y][x]; cache row 8t + r is
    // pixel row r of tile t. Made once, never replaced.
    uint32_t (*const _screenbuffer)[lcd::COLS];
    uint8_t *const _screenbuffer_raw;
    uint32_t (*const _tilecache)[8];
    uint8_t *const _tilecache_raw;
    uint32_t (*const _spritecache0)[8];
    uint8_t *const _spritecache0_raw;
    uint32_t (*const _spritecache1)[8];
    uint8_t *const _spritecache1_raw;

    // Per line: SCX, SCY, WX - 7, WY, tile-data select (0x10 or 0).
    std::array<std::array<int32_t, 5>, lcd::ROWS> _scanlineparameters{};

    // What the layers above the machine read.
    const uint8_t *screenbuffer_raw() const noexcept { return _screenbuffer_raw; }
    const std::array<std::array<int32_t, 5>, lcd::ROWS> &scanline_parameters() const noexcept {
        return _scanlineparameters;
    }

  private:
    std::array<std::array<uint8_t, lcd::RENDERER_LINE_BYTES>, lcd::ROWS> pending_{};

    void draw_tiles(uint32_t *line, int x0, int x1, const uint8_t *map, int map_y, int x_offset,
                    bool unsigned_tiles) const noexcept;
};

} // namespace zemno::core
