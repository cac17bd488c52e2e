#pragma once
// The plug-in manager: the fourteen plug-ins of one front in their fixed
// order (the table PLACES), each with the answer its `enabled` gave once, and
// the per-frame walks over them. Every call goes through the plug-in
// contract; a place whose plug-in a script removed is skipped.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "host.hpp"
#include "plugins/ostrade.hpp"
#include "utils_events.hpp"

namespace zemno::plugins {

namespace manager {
inline constexpr Logger logger{"zemno.plugins.manager"};

inline constexpr const char *CONTEXT_POST_TICK = "zemno.plugins.manager.PluginManager.post_tick";

// What the manager calls on the plug-in of a place besides handle_events and
// stop, which every place gets in the places' order.
enum class Role {
    // post_tick after the others, frame_limiter, set_title; a part of the title.
    WINDOW,
    // post_tick before the game wrappers and the windows; a part of the title.
    TOOL,
    // A tool that acts on events alone: no post_tick, no part of the title.
    EVENT_TOOL,
    // Its own per-frame step between the tools and the windows; a part of the title.
    GAME_WRAPPER,
};

// One place: the manager's attribute, the module and class of its plug-in, its role.
struct Place {
    const char *name;
    const char *module;
    const char *cls;
    Role role;
};

// The places in their fixed order, which every walk over them keeps.
inline constexpr std::array<Place, 14> PLACES{{
    {"vindara", "zemno.plugins.vindara", "WindowSDL2", Role::WINDOW},
    {"lucerno", "zemno.plugins.lucerno", "WindowOpenGL", Role::WINDOW},
    {"quietta", "zemno.plugins.quietta", "WindowHeadless", Role::WINDOW},
    {"nullora", "zemno.plugins.nullora", "WindowDummy", Role::WINDOW},
    {"debug", "zemno.plugins.debug", "Debug", Role::WINDOW},
    {"stolido", "zemno.plugins.stolido", "DisableInput", Role::TOOL},
    {"lullen", "zemno.plugins.lullen", "AutoPause", Role::TOOL},
    {"echoval", "zemno.plugins.echoval", "RecordReplay", Role::TOOL},
    {"rewind", "zemno.plugins.rewind", "Rewind", Role::TOOL},
    {"cinevel", "zemno.plugins.cinevel", "ScreenRecorder", Role::TOOL},
    {"stillar", "zemno.plugins.stillar", "ScreenshotRecorder", Role::EVENT_TOOL},
    {"corvane", "zemno.plugins.corvane", "GameWrapperSuperMarioLand", Role::GAME_WRAPPER},
    {"brisola", "zemno.plugins.brisola", "GameWrapperTetris", Role::GAME_WRAPPER},
    {"pufferne", "zemno.plugins.pufferne", "GameWrapperKirbyDreamLand", Role::GAME_WRAPPER},
}};
inline constexpr int SLOTS = int(PLACES.size());

constexpr size_t count_of(Role role) {
    size_t n = 0;
    for (const Place &p : PLACES) n += p.role == role;
    return n;
}
// The places of one role, in order.
template <Role R>
inline constexpr auto SLOTS_OF = [] {
    std::array<int, count_of(R)> slots{};
    size_t n = 0;
    for (int s = 0; s < SLOTS; ++s)
        if (PLACES[s].role == R) slots[n++] = s;
    return slots;
}();
} // namespace manager

class PluginManager {
  public:
    // Reads the front's current title for the windows; false for no title.
    // Installed by the host; it may throw (a title of the wrong type).
    using TitleSource = bool (*)(PluginManager &manager, std::string &title);

    PluginManager() = default;
    virtual ~PluginManager() = default;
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
    // Hands the front's title to the enabled windows, reading it anew for each;
    // a script's subclass may replace it.
    virtual void _set_title();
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
    // Reads the front's title into `title`, reusing its buffer.
    void read_title(Title &title);

    std::array<ZemnoPlugin *, manager::SLOTS> plugins_{};
    std::array<host::Ref, manager::SLOTS> objects_;
    std::array<bool, manager::SLOTS> flags_{};
    // What the windows were last handed: the frame's hand-over skips an unchanged title.
    Title handed_title_;
    Title title_buffer_;
};

} // namespace zemno::plugins
