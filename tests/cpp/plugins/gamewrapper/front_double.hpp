#pragma once
// A front double for the game wrappers' rules. A Motherboard holds the memory
// and the state (its program only loops; the double never runs it), the
// background map is read through an exact Mosaro view as the bindings read it,
// and each tick can write chosen bytes as a game would after that frame (a
// menu that shows, a score that changes). It records what the rules asked.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "botsupport/vostra_fixture.hpp"
#include "botsupport/mosaro.hpp"
#include "core/vostra.hpp"
#include "host_recorder.hpp"
#include "plugins/gamewrapper/front.hpp"
#include "plugins/gamewrapper/logic.hpp"
#include "plugins/ostrade.hpp"
#include "utils.hpp"

namespace wrapperkit {

namespace gw = zemno::plugins::gamewrapper;
namespace u = zemno::utils;
using zemno::botsupport::Mosaro;
using zemno::core::Motherboard;

inline constexpr uint16_t BACKGROUND_MAP = 0x9800;
inline constexpr uint16_t LCDC = 0xFF40;
inline constexpr uint16_t DIV = 0xFF04;
inline constexpr int PRESS = u::PRESS_BUTTON_START, RELEASE = u::RELEASE_BUTTON_START;

inline uint16_t map_address(int column, int row) { return uint16_t(BACKGROUND_MAP + 32 * row + column); }

struct Input {
    uint64_t frame;
    int event;
    bool operator==(const Input &) const = default;
};
struct Seed {
    const void *timer_div; // the host object the rules handed back (null: none given)
    bool own;
    uint64_t frame;
    bool operator==(const Seed &) const = default;
};
struct Patch {
    int32_t rom_bank;
    uint16_t address;
    uint8_t value;
    bool operator==(const Patch &) const = default;
};

class FrontDouble : public zemno::plugins::WrapperFront {
  public:
    FrontDouble(Motherboard &vostra, uint8_t lcdc) : vostra_(vostra) {
        vostra_.setitem(LCDC, lcdc);
        view_.emplace(zemno::host::Ref(), &vostra_, std::string(zemno::botsupport::mosaro::BACKGROUND));
    }

    bool tick() override {
        ++frame;
        for (const auto &[address, bytes] : writes[frame]) poke(address, bytes);
        return quit_at && frame == *quit_at;
    }
    void send_input(u::WindowEvent event) override { inputs.push_back({frame, event.event}); }
    bool at_frame(uint64_t f) override { return frame == f; }
    uint8_t get_memory_value(uint16_t address) override { return vostra_.getitem(address); }
    void set_memory_value(uint16_t address, uint8_t value) override { vostra_.setitem(address, value); }
    void override_memory_value(int32_t rom_bank, uint16_t address, uint8_t value) override {
        patches.push_back({rom_bank, address, value});
    }
    void save_state() override {
        if (save_fails) zemno::raise(zemno::ErrorType::OS, MSG_SAVE_FAILED);
        snapshots.push_back(frame);
        snapshot = zemno::utils::MemoryIO();
        vostra_.save_state(snapshot);
    }
    void load_state() override {
        snapshot.rewind();
        vostra_.load_state(snapshot);
        ++loads;
    }
    void post_tick() override {
        ++post_ticks;
        if (on_post_tick) on_post_tick();
    }
    void set_timer_div(const zemno::host::Ref &timer_div, bool own) override {
        seeds.push_back({timer_div.get(), own, frame});
    }
    int64_t start_wait_frames() override { return limit; }
    int64_t number(const gw::NumberField &field, int32_t blank, int32_t offset) override {
        return gw::number_shown(*view_, field.x, field.y, field.length, blank, offset);
    }
    bool background_shows(int32_t x, int32_t y, std::span<const int32_t> expected) override {
        return gw::shows(*view_, x, y, expected);
    }
    void refresh_background() override {
        ++refreshes;
        view_->refresh_lcdc();
    }
    std::pair<int64_t, int64_t> line_scroll(int64_t line) override {
        lines_asked.push_back(line);
        return scroll;
    }

    // Bytes written right after frame `at`.
    void after(uint64_t at, uint16_t address, std::vector<uint8_t> bytes) {
        writes[at].emplace_back(address, std::move(bytes));
    }
    void poke(uint16_t address, const std::vector<uint8_t> &bytes) {
        for (size_t i = 0; i < bytes.size(); ++i) vostra_.setitem(uint16_t(address + i), bytes[i]);
    }

    static constexpr const char *MSG_SAVE_FAILED = "no room";

    uint64_t frame = 0;
    std::optional<uint64_t> quit_at;
    int64_t limit = gw::START_WAIT_FRAMES;
    bool save_fails = false;
    std::pair<int64_t, int64_t> scroll{0, 0};
    std::function<void()> on_post_tick;

    std::map<uint64_t, std::vector<std::pair<uint16_t, std::vector<uint8_t>>>> writes;
    std::vector<Input> inputs;
    std::vector<Seed> seeds;
    std::vector<Patch> patches;
    std::vector<uint64_t> snapshots;
    std::vector<int64_t> lines_asked;
    int loads = 0;
    int post_ticks = 0;
    int refreshes = 0;

  private:
    Motherboard &vostra_;
    std::optional<Mosaro> view_;
    zemno::utils::MemoryIO snapshot;
};

// A wrapper of one game on a Motherboard, its front double and its rules.
template <class Logic> class Wrapped : public vostrakit::VostraFixture {
  protected:
    explicit Wrapped(uint8_t lcdc) : front(*vostra, lcdc), logic(wrapper, front) {
        wrapper.vostra = vostra.get();
        front.on_post_tick = [this] { logic.post_tick(); };
    }

    // The identifiers from (column, row) on, as the map holds them.
    void show(int column, int row, const std::vector<uint8_t> &entries) { front.poke(map_address(column, row), entries); }

    HostRecorder host;
    zemno::plugins::ZemnoGameWrapper wrapper;
    FrontDouble front;
    Logic logic;
};

inline std::vector<std::string> report_contexts(const HostRecorder &host) {
    std::vector<std::string> out;
    for (const auto &r : host.reports) out.push_back(r.context);
    return out;
}

} // namespace wrapperkit
