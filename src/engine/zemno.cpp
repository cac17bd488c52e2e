/*
 * Runs one video frame per tick: the queued events are handled, the machine advances unless
 * paused, and the plug-ins then do their work and wait out the frame. The queue in events is
 * filled before or during handling and is retired to old_events at the end of the tick. The time
 * each phase takes goes into running averages, from which the window title is built about once a
 * second. Exceptions from these steps are caught and reported in tick, while shutdown guards its
 * own steps so that the machine is still stopped.
 */
#include "zemno.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "core/vostra.hpp"
#include "errors.hpp"
#include "files.hpp"
#include "plugins/manager.hpp"

namespace zemno {

namespace {

// A steady clock does not jump when the system time is changed, so differences between two
// readings are never negative.
double now() noexcept {
    using clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(clock::now().time_since_epoch()).count();
}

} // namespace

bool Zemno::tick() noexcept {
    double t1, t2, t3, t4;
    try {
        t1 = now();
        _handle_events(events);
        t2 = now();
    } catch (...) {
        host::report_current_exception(zemno::CONTEXT_TICK);
        // Handled again next tick, a bad event would fail every tick and replay
        // the state keys queued before it: the failed queue is dropped.
        events.clear();
        // A quit handled before the failure stays in done, so the next tick that completes returns
        // it.
        return false;
    }
    try {
        // Paused frames count too, which keeps the title refreshing during a pause.
        ++frame_count;
        if (!paused) checked_vostra().tickframe();
        t3 = now();
        _post_tick();
        t4 = now();
    } catch (...) {
        host::report_current_exception(zemno::CONTEXT_TICK);
        return false;
    }
    // Each new frame weighs a tenth: from 0, steady 10 ms frames give 1 ms, then 1.9 ms,
    // approaching 10 ms.
    avg_pre = 0.9 * avg_pre + 0.1 * static_cast<float>(t2 - t1);
    avg_tick = 0.9 * avg_tick + 0.1 * static_cast<float>(t3 - t2);
    avg_post = 0.9 * avg_post + 0.1 * static_cast<float>(t4 - t3);
    return done;
}

void Zemno::_handle_events(utils::EventList &queue) {
    if (!plugin_manager) return handle_front_events(queue);
    handle_front_events(plugin_manager->handle_events(queue));
}

void Zemno::handle_front_events(const utils::EventList &list) {
    using namespace utils;
    // By index: a handler may let plug-ins run, and they may append to the list.
    for (size_t i = 0; i < list.size(); ++i) {
        // A copy, because an append during handling may reallocate the list and leave a reference
        // dangling.
        const WindowEvent event = list[i];
        switch (event.event) {
        case QUIT: done = true; break;
        case RELEASE_SPEED_UP:
            // Any non-zero speed becomes 0 and 0 becomes 1, so 5 goes to 0 and then to 1, not back
            // to 5.
            target_emulationspeed = target_emulationspeed == 0 ? 1 : 0;
            zemno::logger.info(zemno::LOG_SPEED_LIMIT, target_emulationspeed);
            break;
        case STATE_SAVE: save_state_file(); break;
        case STATE_LOAD: load_state_file(); break;
        case PASS: break;
        case PAUSE_TOGGLE: paused ? _unpause() : _pause(); break;
        case PAUSE: _pause(); break;
        case UNPAUSE: _unpause(); break;
        case _INTERNAL_RENDERER_FLUSH:
            if (plugin_manager) plugin_manager->_post_tick_windows();
            break;
        // Without a Motherboard this raises, and the rest of the list goes unhandled.
        default: checked_vostra().joypad_event(event.event); break;
        }
    }
}

core::Motherboard &Zemno::checked_vostra() const {
    if (!vostra) raise(ErrorType::Type, zemno::MSG_NO_MOTHERBOARD);
    return *vostra;
}

const std::string &Zemno::rom_path() const {
    if (!gamerom_file) raise(ErrorType::Type, "Expected str, got NoneType");
    return *gamerom_file;
}

void Zemno::save_state_file() {
    const std::string path = rom_path() + zemno::STATE_SUFFIX;
    core::Motherboard &saved = checked_vostra();
    // The Motherboard reports a failed save itself; the previous file then stays.
    struct SaveFailed {};
    try {
        files::replace_file(path, [&saved](utils::IntIOInterface &f) {
            // Throwing carries the failure out through replace_file; the local type lets the catch
            // below swallow only this case, while file errors still reach the caller.
            if (!saved.save_state(f)) throw SaveFailed{};
        });
    } catch (const SaveFailed &) {
    }
}

void Zemno::load_state_file() {
    const std::string path = rom_path() + zemno::STATE_SUFFIX;
    core::Motherboard &loaded = checked_vostra();
    if (!files::is_file(path)) {
        zemno::logger.error(zemno::LOG_STATE_NOT_FOUND, path.c_str());
        return;
    }
    // The whole file is in memory before loading starts, so a read that raises leaves the machine
    // untouched.
    utils::MemoryIO stream(files::read_file(path, zemno::STATE_FILE_LIMIT));
    loaded.load_state(stream);
}

void Zemno::_post_tick() {
    if (frame_count % 60 == 0) _update_window_title();
    if (plugin_manager) {
        plugin_manager->post_tick();
        plugin_manager->frame_limiter(target_emulationspeed);
    }
    // Swapping keeps both buffers' capacity for reuse; the clear then drops the events of the
    // frame before.
    std::swap(old_events, events);
    events.clear();
}

void Zemno::_update_window_title() {
    char buffer[96];
    // The post phase is left out because it includes the pacing wait: 2 ms + 3 ms of a 16.67 ms
    // frame shows 30.00%.
    std::snprintf(buffer, sizeof buffer, zemno::TITLE_CPU, (avg_pre + avg_tick) / zemno::SPF * 100);
    std::string title = buffer;
    // With the wait included this is the real frame time: 4 ms gives 4.17, shown as x4.
    const double avg_emu = avg_pre + avg_tick + avg_post;
    // Rounded half to even, as the title has always shown it.
    const long long factor = avg_emu == 0 ? 0 : static_cast<long long>(std::nearbyint(zemno::SPF / avg_emu));
    std::snprintf(buffer, sizeof buffer, zemno::TITLE_SPEED, factor);
    title += buffer;
    if (paused) title += zemno::TITLE_PAUSED;
    if (plugin_manager) title += plugin_manager->window_title();
    window_title = std::move(title);
    if (plugin_manager) plugin_manager->_set_title();
}

void Zemno::_pause() {
    // A second pause would otherwise overwrite the saved speed with the 1 set below.
    if (paused) return;
    save_target_emulationspeed = target_emulationspeed;
    paused = true;
    target_emulationspeed = 1;
    zemno::logger.info("%s", zemno::LOG_PAUSED);
    _update_window_title();
}

void Zemno::_unpause() {
    if (!paused) return;
    paused = false;
    // The speed from before the pause replaces any set during it.
    target_emulationspeed = save_target_emulationspeed;
    zemno::logger.info("%s", zemno::LOG_UNPAUSED);
    _update_window_title();
}

void Zemno::set_emulation_speed(int32_t target_speed) {
    if (target_speed > 5) zemno::logger.warning("%s", zemno::LOG_SPEED_WARNING);
    target_emulationspeed = target_speed;
}

void Zemno::stop(bool save) noexcept {
    stop_plugins();
    if (vostra) vostra->stop(save);
}

void Zemno::stop_plugins() noexcept {
    // A failing log call must not keep the plug-ins and the machine from stopping.
    try {
        zemno::logger.info("%s", zemno::BANNER_EDGE);
        zemno::logger.info("%s", zemno::BANNER_TEXT);
        zemno::logger.info("%s", zemno::BANNER_EDGE);
    } catch (...) {
        host::report_current_exception(zemno::CONTEXT_STOP);
    }
    try {
        if (plugin_manager) plugin_manager->stop();
    } catch (...) {
        // Reported here and not passed on, so stop still reaches the Motherboard.
        host::report_current_exception(zemno::CONTEXT_STOP);
    }
}

} // namespace zemno
