#pragma once
// The plug-in manager: the fourteen plug-ins of one front in their fixed
// order, each with the answer its `enabled` gave once, and the per-frame walks
// over them. Every call goes through the plug-in contract; a place whose
// plug-in a script removed is skipped.
#include <array>
#include <cstdint>
#include <string>

#include "host.hpp"
#include "plugins/ostrade.hpp"
#include "utils_events.hpp"

namespace zemno::plugins {

namespace manager {
inline constexpr Logger logger{"zemno.plugins.manager"};

inline constexpr const char *CONTEXT_POST_TICK = "zemno.plugins.manager.PluginManager.post_tick";
} // namespace manager

class PluginManager {
  public:
    // The places, in the fixed order.
    enum Slot : int {
        VINDARA,
        LUCERNO,
        QUIETTA,
        NULLORA,
        DEBUG,
        STOLIDO,
        LULLEN,
        ECHOVAL,
        REWIND,
        CINEVEL,
        STILLAR,
        CORVANE,
        BRISOLA,
        PUFFERNE,
        SLOTS
    };
    static constexpr std::array<const char *, SLOTS> NAMES{
        "vindara", "lucerno", "quietta", "nullora", "debug",   "stolido", "lullen",
        "echoval", "rewind",  "cinevel", "stillar", "corvane", "brisola", "pufferne"};
    static constexpr bool is_window(int slot) noexcept { return slot <= DEBUG; }
    static constexpr bool is_game_wrapper(int slot) noexcept { return slot >= CORVANE; }

    // Reads the front's current title for the windows; false for no title.
    // Installed by the host; it may throw (a title of the wrong type).
    using TitleSource = bool (*)(PluginManager &manager, std::string &title);

    PluginManager() = default;
    PluginManager(const PluginManager &) = delete;
    PluginManager &operator=(const PluginManager &) = delete;

    // Places a plug-in (null for none) with its host object; keeps the flag.
    void place(int slot, ZemnoPlugin *plugin, host::Ref object) noexcept {
        plugins_[slot] = plugin;
        objects_[slot] = std::move(object);
    }
    ZemnoPlugin *plugin(int slot) const noexcept { return plugins_[slot]; }
    const host::Ref &object(int slot) const noexcept { return objects_[slot]; }
    bool enabled(int slot) const noexcept { return flags_[slot]; }
    void set_enabled(int slot, bool value) noexcept { flags_[slot] = value; }

    // The event chain over the enabled plug-ins; may throw what a plug-in throws.
    utils::EventList &handle_events(utils::EventList &events);
    // Tools, game wrappers, windows, then the title when it changed since it
    // was last handed over (the front hands it over itself every 60th frame); never throws.
    void post_tick() noexcept;
    void _post_tick_windows();
    void frame_limiter(int32_t speed);
    std::string window_title();
    void stop();
    // Hands the front's title to the enabled windows.
    void _set_title();
    // The place of the active game wrapper, or -1.
    int gamewrapper() const noexcept;

    host::Ref zemno;
    TitleSource title_source = nullptr;

    // For the host's cycle collector: the front and the fourteen plug-ins.
    int visit_refs(host::RefVisitor visit, void *context);
    void clear_refs() noexcept;

  private:
    ZemnoPlugin *live(int slot) const noexcept { return flags_[slot] ? plugins_[slot] : nullptr; }
    ZemnoWindowPlugin *window(int slot) const noexcept { return static_cast<ZemnoWindowPlugin *>(live(slot)); }

    std::array<ZemnoPlugin *, SLOTS> plugins_{};
    std::array<host::Ref, SLOTS> objects_;
    std::array<bool, SLOTS> flags_{};
    // What the windows were last handed: the frame's hand-over skips an unchanged title.
    std::string handed_title_;
    bool handed_none_ = true;
    std::string title_buffer_;
};

} // namespace zemno::plugins
