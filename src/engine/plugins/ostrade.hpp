#pragma once
// The plug-in contract: the table of operations that the plug-in manager calls
// on every plug-in each frame, the fields every plug-in holds, and the narrow
// interfaces through which plug-ins read their options and log. Concrete
// plug-ins derive from these classes; Python plug-ins override the operations
// through the bindings' trampolines.
#include <cstdint>
#include <optional>
#include <string>

#include "core/lcd.hpp"
#include "errors.hpp"
#include "host.hpp"
#include "utils_events.hpp"

namespace zemno::core {
class Motherboard;
class Renderer;
} // namespace zemno::core

namespace zemno::plugins {

namespace ostrade {
inline constexpr int32_t ROWS = core::lcd::ROWS;
inline constexpr int32_t COLS = core::lcd::COLS;

inline constexpr Logger logger{"zemno.plugins.ostrade"};

inline constexpr const char *CONTEXT_ENABLED = "zemno.plugins.ostrade.ZemnoPlugin.enabled";
inline constexpr const char *LOG_INITIALIZATION = "%s initialization";
inline constexpr const char *LOG_SCALE = "Scale: x%s %s";
inline constexpr const char *MSG_WINDOW_SIZE_OVERFLOW = "value too large to convert to int32_t";
// What a window reports for a none title, which it cannot encode.
inline constexpr const char *MSG_NO_TITLE = "'NoneType' object has no attribute 'encode'";

// One side of a window in whole pixels, from the scaled resolution: truncated
// toward zero; raises ErrorType::Overflow outside int32_t.
inline int32_t window_extent(double value) {
    if (!(value > -2147483649.0 && value < 2147483648.0)) raise(ErrorType::Overflow, MSG_WINDOW_SIZE_OVERFLOW);
    return static_cast<int32_t>(value);
}
} // namespace ostrade

// A window title as the manager hands it over: none when the front has none.
using Title = std::optional<std::string>;

namespace ostrade {
// The text of a title handed to a window, or null for a none title, which is
// reported under `context`: the window then keeps the title it shows.
inline const std::string *title_text(const Title &title, const char *context) noexcept {
    if (title) return &*title;
    host::report(context, ErrorType::Attribute, MSG_NO_TITLE);
    return nullptr;
}
} // namespace ostrade

// What a plug-in reads of its options, the host's dictionary behind
// `zemno_argv`. The bindings read the script's object; tests use a table. Both
// may throw what the host raises (no dictionary, a value without a truth value).
class PluginOptions {
  public:
    virtual ~PluginOptions() = default;
    // The truth of the value under `key`; a missing key is false.
    virtual bool is_true(const char *key) = 0;
    // Whether the value under `key` equals the text `value` by the host's equality.
    virtual bool equals(const char *key, const char *value) = 0;
};

namespace ostrade {
// enabled() of a plug-in switched on by the option `key`; an error is reported
// under `context` and answers false.
inline bool option_enabled(PluginOptions &options, const char *key, const char *context) noexcept {
    try {
        return options.is_true(key);
    } catch (...) {
        host::report_current_exception(context);
        return false;
    }
}
// enabled() of a plug-in that the option `key` selects by holding `value`; errors as above.
inline bool option_selects(PluginOptions &options, const char *key, const char *value, const char *context) noexcept {
    try {
        return options.equals(key, value);
    } catch (...) {
        host::report_current_exception(context);
        return false;
    }
}
} // namespace ostrade

class ZemnoPlugin {
  public:
    ZemnoPlugin() = default;
    ZemnoPlugin(const ZemnoPlugin &) = delete;
    ZemnoPlugin &operator=(const ZemnoPlugin &) = delete;
    virtual ~ZemnoPlugin() = default;

    // The contract, in the order of the table.
    // Returns the list the next plug-in receives: `events` itself (changed in
    // place or not) or a list the plug-in owns, which leaves `events` as it was.
    virtual utils::EventList &handle_events(utils::EventList &events) { return events; }
    virtual void post_tick() {}
    virtual std::string window_title() { return {}; }
    virtual void stop() {}
    virtual bool enabled() { return true; }

    // The front, the Motherboard and the options, as the host handed them over.
    host::Ref zemno;
    host::Ref vostra_object;
    host::Ref zemno_argv;
    // The machine behind `vostra_object`, or null when none was given.
    core::Motherboard *vostra = nullptr;
    // The host object of this plug-in (not counted: it owns this object).
    void *host_self = nullptr;

    // The host references this plug-in holds, for the host's cycle collector:
    // calls `visit` on each until one returns non-zero, and returns that.
    using RefVisitor = host::RefVisitor;
    virtual int visit_refs(RefVisitor visit, void *context) {
        for (host::Ref *r : {&zemno, &vostra_object, &zemno_argv})
            if (int rc = visit(*r, context)) return rc;
        return 0;
    }
    // Drops every host reference (the collector breaks a cycle through here).
    virtual void clear_refs() noexcept {
        visit_refs([](host::Ref &r, void *) { return r.reset(), 0; }, nullptr);
        vostra = nullptr;
    }
};

class ZemnoWindowPlugin : public ZemnoPlugin {
  public:
    // True when this window paced the frame (waited for its deadline).
    virtual bool frame_limiter(int32_t speed) {
        (void)speed;
        return false;
    }
    virtual void set_title(const Title &title) { (void)title; }

    int32_t scale = 0;
    // (scale x COLS, scale x ROWS) as the host computed it from the raw option,
    // and the same pair as numbers for the drawing code.
    host::Ref _scaledresolution;
    double scaled_width = 0;
    double scaled_height = 0;
    bool enable_title = false;
    // The Motherboard's renderer, taken when the plug-in is created.
    core::Renderer *renderer = nullptr;

    int visit_refs(RefVisitor visit, void *context) override {
        if (int rc = visit(_scaledresolution, context)) return rc;
        return ZemnoPlugin::visit_refs(visit, context);
    }
    void clear_refs() noexcept override {
        ZemnoPlugin::clear_refs();
        renderer = nullptr;
    }
};

// Where a window without a display puts the titles it is handed: the host's
// log. May throw what the host's logging raises.
class TitleSink {
  public:
    virtual ~TitleSink() = default;
    virtual void log_title(const std::string &title) = 0;
};

class ZemnoGameWrapper : public ZemnoPlugin {
  public:
    // The contract's hook runs the wrapper's own per-frame work.
    void post_tick() override { wrapper_post_tick(); }
    // The game wrapper's own `post_tick`: reads the game's values for this frame.
    virtual void wrapper_post_tick() {}
    // A new frame: the game area and the sprite list are read again when next asked for.
    void invalidate_caches() noexcept { _tile_cache_invalid = _sprite_cache_invalid = true; }

    // The game area's size (width, height) as the concrete wrapper set it.
    host::Ref shape;
    bool game_has_started = false;
    // The background tile-map view taken at construction.
    host::Ref mosaro_background;
    bool _tile_cache_invalid = true;
    // The cached game area, a height x width array of tile identifiers.
    host::Ref _cached_game_area_tiles;
    bool game_area_wrap_around = false;
    // (x, y, width, height) in tiles of the background map, as given and as numbers.
    host::Ref game_area_section;
    int32_t section_x = 0, section_y = 0, section_width = 0, section_height = 0;
    bool _sprite_cache_invalid = true;
    host::Ref _cached_sprites_on_screen;
    // The save state of the first playable moment.
    host::Ref saved_state;

    int visit_refs(RefVisitor visit, void *context) override {
        for (host::Ref *r : {&shape, &mosaro_background, &_cached_game_area_tiles, &game_area_section,
                             &_cached_sprites_on_screen, &saved_state})
            if (int rc = visit(*r, context)) return rc;
        return ZemnoPlugin::visit_refs(visit, context);
    }
};

} // namespace zemno::plugins
