#pragma once
// The front: the object scripts hold. One tick is one video frame: the events
// pass through the plug-ins and the front's own handling, the machine runs its
// frame unless paused, the plug-ins do their per-frame work and pace it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "host.hpp"
#include "utils_events.hpp"

namespace zemno::core {
class Motherboard;
}
namespace zemno::plugins {
class PluginManager;
}

namespace zemno {

namespace zemno {
// Seconds per frame, in single precision (0x3C888889).
inline constexpr float SPF = 1.0f / 60.0f;

inline constexpr Logger logger{"zemno.zemno"};

inline constexpr const char *CONTEXT_TICK = "zemno.zemno.Zemno.tick";
inline constexpr const char *CONTEXT_STOP = "zemno.zemno.Zemno.stop";
inline constexpr const char *MSG_NO_MOTHERBOARD = "The front has no Motherboard";

inline constexpr const char *STATE_SUFFIX = ".state";
// A state file holds one machine state (150 KB with 16 RAM banks); larger ones are refused.
inline constexpr size_t STATE_FILE_LIMIT = 16 << 20;
inline constexpr const char *TITLE = "Zemno";
inline constexpr const char *BANNER_EDGE = "###########################";
inline constexpr const char *BANNER_TEXT = "# Emulator is turning off #";
inline constexpr const char *LOG_SPEED_LIMIT = "Speed limit: %d";
inline constexpr const char *LOG_STATE_NOT_FOUND = "State file not found: %s";
inline constexpr const char *LOG_PAUSED = "Emulation paused!";
inline constexpr const char *LOG_UNPAUSED = "Emulation unpaused!";
inline constexpr const char *LOG_SPEED_WARNING =
    "The emulation speed might not be accurate when speed-target is higher than 5";
inline constexpr const char *TITLE_CPU = "CPU/frame: %0.2f%%";
inline constexpr const char *TITLE_SPEED = " Emulation: x%lld";
inline constexpr const char *TITLE_PAUSED = "[PAUSED]";
} // namespace zemno

class Zemno {
  public:
    Zemno() = default;
    Zemno(const Zemno &) = delete;
    Zemno &operator=(const Zemno &) = delete;
    virtual ~Zemno() = default;

    // The table: one frame; whether a quit was requested. Never throws.
    virtual bool tick() noexcept;
    // Stops the plug-ins, then the Motherboard (which writes the save files
    // when `save`). Never throws; harmless when repeated.
    virtual void stop(bool save) noexcept;
    // The steps of `stop` before the Motherboard's: the banner and the plug-ins' stop.
    void stop_plugins() noexcept;

    // The steps of a tick, which a script's subclass may replace.
    virtual void _handle_events(utils::EventList &events);
    virtual void _post_tick();
    virtual void _update_window_title();
    virtual void _pause();
    virtual void _unpause();
    virtual void set_emulation_speed(int32_t target_speed);

    // The front-level events of one list; every other event goes to the joypad.
    void handle_front_events(const utils::EventList &events);
    // The Motherboard; TypeError MSG_NO_MOTHERBOARD on a front whose
    // construction never ran or failed before it.
    core::Motherboard &checked_vostra() const;
    // Writes and reads `gamerom_file` + ".state". Saving goes through a
    // temporary file, so a failed save keeps the previous state file.
    void save_state_file();
    void load_state_file();

    // The machine and the plug-in manager: the host objects and what is behind them.
    host::Ref vostra_object;
    core::Motherboard *vostra = nullptr;
    host::Ref plugin_manager_object;
    plugins::PluginManager *plugin_manager = nullptr;

    uint64_t frame_count = 0;
    std::optional<std::string> gamerom_file;
    bool paused = false;
    double avg_pre = 0;
    double avg_tick = 0;
    double avg_post = 0;
    utils::EventList old_events;
    utils::EventList events;
    bool done = false;
    std::optional<std::string> window_title;
    int32_t target_emulationspeed = 0;
    int32_t save_target_emulationspeed = 0;

    // For the host's cycle collector: the Motherboard and the plug-in manager.
    int visit_refs(host::RefVisitor visit, void *context) {
        for (host::Ref *r : {&vostra_object, &plugin_manager_object})
            if (int rc = visit(*r, context)) return rc;
        return 0;
    }
    void clear_refs() noexcept {
        plugin_manager = nullptr;
        vostra = nullptr;
        plugin_manager_object.reset();
        vostra_object.reset();
    }

  private:
    const std::string &rom_path() const;
};

} // namespace zemno
