/*
 * Drives the rewind logic on a machine whose memory changes every frame, and checks that stepping
 * back or forward loads exactly the states recorded earlier. Session plays the front: a tick
 * passes events to the logic, applies pause events, runs a frame unless paused, then calls the
 * recording hook. Tests keep the states that run() returns and compare them, newest first, with
 * what the presses load. A fresh history counts one section before anything is recorded, so n
 * recorded frames give a count of n + 1.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host_recorder.hpp"
#include "plugin_doubles.hpp"
#include "plugins/rewind.hpp"
#include "rewind_fixture.hpp"
#include "utils_events.hpp"

using zemno::plugins::DeltaFixedAllocBuffers;
using zemno::plugins::Rewind;
using zemno::plugins::RewindFront;
using zemno::plugins::RewindLogic;
using zemno::utils::EventList;
using zemno::utils::MemoryIO;
using namespace rewind_fixture;
namespace u = zemno::utils;
namespace rw = zemno::plugins::rewind;

namespace {

// ---- the plug-in's surroundings --------------------------------------------------------

class FrontDouble : public RewindFront {
  public:
    // Throws on request, so a test can see what becomes of the error in each caller that reads the
    // pause state.
    bool paused() override {
        if (paused_unreadable)
            throw std::runtime_error("paused unreadable");
        return is_paused;
    }
    // Takes effect at once, so a press handled early in a tick already holds back that tick's
    // frame, unless an unpause event in the same list undoes it. The counter also rises when the
    // front is paused already.
    void _pause() override {
        ++pauses;
        is_paused = true;
    }
    void set_emulation_speed(int target) override { speeds.push_back(target); }

    bool is_paused = false;
    bool paused_unreadable = false;
    int pauses = 0;
    std::vector<int> speeds;
};

// One front with the plug-in, ticking as the front does: the plug-in's
// events, then the front's own pause handling, the frame unless paused, and
// the per-frame hook.
struct Session {
    explicit Session(const romkit::RomLayout &layout = changing_rom(false))
        : vostra(make_vostra(dir, layout)), logic(vostra.get(), front) {}

    // The list is taken by value and returned with whatever the logic appended, so shared lists
    // such as BACK stay unchanged and a caller can compare input with output. The logic must see
    // the list before the pause flag changes, because a toggle means something different to it
    // when paused.
    EventList tick(EventList events = {}) {
        logic.handle_events(events);
        for (const auto &e : events) {
            if (e == u::UNPAUSE)
                front.is_paused = false;
            else if (e == u::PAUSE)
                front.is_paused = true;
            else if (e == u::PAUSE_TOGGLE)
                front.is_paused = !front.is_paused;
        }
        if (!front.is_paused)
            vostra->tickframe();
        // Runs on paused ticks too, so it is up to the logic to record nothing then.
        logic.post_tick();
        return events;
    }
    // Runs `n` frames and returns the state recorded after each.
    std::vector<Bytes> run(int n) {
        std::vector<Bytes> states;
        for (int i = 0; i < n; ++i) {
            tick();
            states.push_back(state_of(*vostra));
        }
        return states;
    }
    DeltaFixedAllocBuffers &buffer() { return *logic.rewind_buffer(); }

    // The order of these members matters. The folder must exist before the ROM is written into it,
    // and the logic is built from the machine and the front. Destruction runs the other way, so
    // the logic goes first and the folder is removed last.
    Folder dir;
    std::unique_ptr<Motherboard> vostra;
    FrontDouble front;
    RewindLogic logic;
};

const EventList BACK{u::PRESS_REWIND_BACK};
const EventList FORWARD{u::PRESS_REWIND_FORWARD};

} // namespace

// ---- the plug-in -----------------------------------------------------------------------

TEST(Rewind, RewindingThenResumingMatchesAMachineSavedAtThatFrame) {
    HostRecorder host;
    Session s;
    const auto recorded = s.run(30);
    EXPECT_EQ(s.buffer().section_count(), 31);

    // Press k loads recorded[30 - k], so seven presses end on recorded[23]. The first press loads
    // the newest frame, which is the state the machine is already in.
    constexpr int N = 7;
    for (int press = 1; press <= N; ++press) {
        const auto events = s.tick(BACK);
        EXPECT_EQ(events, (EventList{u::PRESS_REWIND_BACK, u::_INTERNAL_RENDERER_FLUSH}));
        ASSERT_EQ(state_of(*s.vostra), recorded[recorded.size() - press]) << press;
    }
    EXPECT_TRUE(s.front.is_paused);
    const Bytes chosen = recorded[recorded.size() - N];

    // A machine that was saved at that frame, loaded and run alongside.
    Folder dir;
    auto twin = make_vostra(dir, changing_rom(false));
    MemoryIO saved(chosen);
    ASSERT_TRUE(twin->load_state(saved));
    EXPECT_TRUE(same_screen(*s.vostra, *twin));
    twin->cycles_remaining = s.vostra->cycles_remaining; // not part of a state

    s.tick({u::UNPAUSE});
    twin->tickframe();
    std::vector<Bytes> resumed{state_of(*twin)};
    // One resumed frame has run before the loop, so `resumed` ends with 11 states. Comparing
    // screen and memory in each round makes a failure name the first frame that differs.
    for (int f = 0; f < 10; ++f) {
        ASSERT_TRUE(same_screen(*s.vostra, *twin)) << f;
        ASSERT_EQ(s.vostra->ram.internal_ram0, twin->ram.internal_ram0) << f;
        ASSERT_EQ(s.vostra->lcd.VRAM, twin->lcd.VRAM) << f;
        s.tick();
        twin->tickframe();
        resumed.push_back(state_of(*twin));
    }
    EXPECT_EQ(state_of(*s.vostra), resumed.back());

    // The history now runs from the resumed frames into the older ones.
    std::vector<Bytes> expected(resumed.rbegin(), resumed.rend());
    // After the 11 resumed states come recorded[23], then 22, 21 and 20, which makes 15 presses.
    // recorded[24] to recorded[29] no longer appear: resuming dropped what was newer than the
    // chosen frame.
    expected.push_back(chosen);
    for (int k = 1; k <= 3; ++k)
        expected.push_back(recorded[recorded.size() - N - k]);
    for (size_t press = 0; press < expected.size(); ++press) {
        s.tick(BACK);
        ASSERT_EQ(state_of(*s.vostra), expected[press]) << press;
    }
    EXPECT_TRUE(host.reports.empty());
}

// The first two presses load recorded[9] and recorded[8]. The mixed list commits there and steps
// on to recorded[7]. That press pauses the front from inside the logic, but the front applies the
// unpause afterwards, so the tick ends running.
TEST(Rewind, UnpauseBeforeAStepInOneListStillResumesFromTheLoadedState) {
    HostRecorder host;
    Session s;
    const auto recorded = s.run(10);
    s.tick(BACK);
    s.tick(BACK);
    const int32_t budget = s.vostra->cycles_remaining; // not part of a state
    // Commit at the second newest state, then step to the third: the front
    // unpauses after the plug-in chain and the frame runs from that state.
    s.tick({u::UNPAUSE, u::PRESS_REWIND_BACK});
    EXPECT_FALSE(s.front.is_paused);

    Folder dir;
    auto twin = make_vostra(dir, changing_rom(false));
    MemoryIO third(recorded[7]);
    ASSERT_TRUE(twin->load_state(third));
    twin->cycles_remaining = budget;
    twin->tickframe();
    EXPECT_EQ(state_of(*s.vostra), state_of(*twin));

    // recorded[8] is absent: the new frame follows recorded[7], the state it was run from, and not
    // the state where the commit took place.
    const std::vector<Bytes> expected{state_of(*twin), recorded[7], recorded[6], recorded[5]};
    for (size_t press = 0; press < expected.size(); ++press) {
        s.tick(BACK);
        ASSERT_EQ(state_of(*s.vostra), expected[press]) << press;
    }
    EXPECT_TRUE(host.reports.empty());
}

TEST(Rewind, SpeedRisesWithEachStepUpToFive) {
    Session s;
    s.run(20);
    for (int press = 0; press < 18; ++press)
        s.tick(BACK);
    // Eighteen presses give 17 speeds, because the first press from rest sends none. The front
    // gets whole numbers while rewind_speed grows in fractions, hence the repeated values, and the
    // growth stops at 5.
    EXPECT_EQ(s.front.speeds, (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 4, 4, 5}));
    EXPECT_EQ(s.logic.rewind_speed, 5.0f);
    EXPECT_EQ(s.front.pauses, 18);
    s.tick({u::RELEASE_REWIND_BACK});
    EXPECT_EQ(s.front.speeds.back(), 1);
    EXPECT_EQ(s.logic.rewind_speed, 1.0f);
}

TEST(Rewind, ReleasesAtRestLeaveTheSpeedAlone) {
    Session s;
    s.run(3);
    s.tick({u::RELEASE_REWIND_BACK, u::RELEASE_REWIND_FORWARD});
    EXPECT_TRUE(s.front.speeds.empty());
    // A press and its release in one list load one state and end at rest.
    const auto events = s.tick({u::PRESS_REWIND_BACK, u::RELEASE_REWIND_BACK});
    EXPECT_EQ(events, (EventList{u::PRESS_REWIND_BACK, u::RELEASE_REWIND_BACK, u::_INTERNAL_RENDERER_FLUSH}));
    EXPECT_TRUE(s.front.speeds.empty());
    s.tick(BACK);
    s.tick({u::PRESS_REWIND_BACK, u::RELEASE_REWIND_BACK});
    // The press from rest sent nothing. The first 1 comes from the next press, the second from the
    // release that ends the movement.
    EXPECT_EQ(s.front.speeds, (std::vector<int>{1, 1}));
    EXPECT_EQ(s.logic.rewind_speed, 1.0f);
}

TEST(Rewind, LimitsOfTheHistory) {
    HostRecorder host;
    Session s;
    // Nothing recorded yet: the press pauses and is refused.
    s.front.is_paused = true;
    EXPECT_EQ(s.tick(BACK), BACK);
    EXPECT_EQ(s.front.pauses, 1);
    EXPECT_TRUE(s.front.speeds.empty());
    EXPECT_TRUE(host.logged(rw::LOG_LIMIT_REACHED));
    EXPECT_EQ(host.logs.back().logger, rw::logger.name());
    EXPECT_EQ(host.logs.back().level, zemno::host::INFO);

    s.tick({u::UNPAUSE});
    const auto recorded = s.run(5);
    // True needs both the limit message and an unchanged event list, since a loaded state would
    // append a flush. Clearing the logs keeps an earlier refusal from counting.
    auto limit_logged = [&](const EventList &events) {
        host.logs.clear();
        const auto out = s.tick(events);
        return host.logged(rw::LOG_LIMIT_REACHED) && out == events;
    };
    EXPECT_TRUE(limit_logged(FORWARD)); // while recording
    // The refused press has still paused the front, so without this no further frame would be run
    // or recorded.
    s.tick({u::UNPAUSE});
    s.tick();
    EXPECT_FALSE(limit_logged(BACK));
    EXPECT_TRUE(limit_logged(FORWARD)); // the newest state is loaded
    // Steps to the second newest state and forward to the newest again, after which one more press
    // must leave the machine as it is.
    EXPECT_FALSE(limit_logged(BACK));
    EXPECT_FALSE(limit_logged(FORWARD));
    const auto newest = state_of(*s.vostra);
    EXPECT_TRUE(limit_logged(FORWARD));
    EXPECT_EQ(state_of(*s.vostra), newest);
}

TEST(Rewind, EntriesAreKeptAndOneFlushFollowsPerLoadedState) {
    Session s;
    s.run(5);
    const auto events = s.tick({u::PRESS_REWIND_BACK, u::PASS, u::PRESS_REWIND_BACK, u::PRESS_ARROW_UP});
    EXPECT_EQ(events, (EventList{u::PRESS_REWIND_BACK, u::PASS, u::PRESS_REWIND_BACK, u::PRESS_ARROW_UP,
                                 u::_INTERNAL_RENDERER_FLUSH, u::_INTERNAL_RENDERER_FLUSH}));
}

TEST(Rewind, PauseToggleCommitsOnlyWhenPaused) {
    Session s;
    s.run(5);
    s.tick(BACK);
    ASSERT_TRUE(s.buffer().positioned());
    // Running (a script unpaused the front directly): the toggle is about to pause.
    s.front.is_paused = false;
    // Calls the logic directly, because tick() would also flip the flag and run a frame, and the
    // logic's own reaction could not be told apart.
    EventList toggle{u::PAUSE_TOGGLE};
    s.logic.handle_events(toggle);
    EXPECT_TRUE(s.buffer().positioned());
    s.front.is_paused = true;
    // Now the toggle is about to unpause, so the logic commits at the loaded state before the
    // front flips the flag.
    s.tick({u::PAUSE_TOGGLE});
    EXPECT_FALSE(s.buffer().positioned());
    EXPECT_FALSE(s.front.is_paused);
}

TEST(Rewind, RecordsOneStatePerUnpausedFrame) {
    Session s;
    s.run(4);
    EXPECT_EQ(s.buffer().section_count(), 5);
    s.front.is_paused = true;
    s.tick();
    s.tick();
    EXPECT_EQ(s.buffer().section_count(), 5);
    s.front.is_paused = false;
    s.tick();
    EXPECT_EQ(s.buffer().section_count(), 6);
}

TEST(Rewind, WindowTitleShowsTheCodedRate) {
    Session s;
    EXPECT_EQ(s.logic.window_title(), " Rewind: 0.00KB/s");
    // One section of 10240 coded bytes makes the average 1024.
    DeltaFixedAllocBuffers &b = s.buffer();
    // The average takes a tenth of the new section: starting from 0, 10240 bytes give 1024. The
    // title reckons with 60 sections a second, and 1024 * 60 / 1024 is 60.00KB/s.
    const Bytes ones(10240, 1);
    b.write_bytes(ones.data(), ones.size());
    b.new_();
    EXPECT_EQ(b.avg_section_size(), 1024.0f);
    EXPECT_EQ(s.logic.window_title(), " Rewind: 60.00KB/s");
}

TEST(Rewind, FrontErrorsAreReportedInPostTickAndRaisedFromEvents) {
    HostRecorder host;
    Session s;
    s.run(2);
    s.front.paused_unreadable = true;
    // The hook catches the error and reports it, and the count stays at 3, two frames plus one, so
    // nothing was recorded. handle_events() lets the same error through to its caller.
    s.logic.post_tick();
    ASSERT_EQ(host.reports.size(), 1u);
    EXPECT_EQ(host.reports[0].context, rw::CONTEXT_POST_TICK);
    EXPECT_EQ(s.buffer().section_count(), 3);
    EventList toggle{u::PAUSE_TOGGLE};
    EXPECT_THROW(s.logic.handle_events(toggle), std::runtime_error);
}

TEST(Rewind, StoppedBufferIsNeitherWrittenNorRead) {
    HostRecorder host;
    Session s;
    s.run(3);
    s.buffer().stop();
    const Bytes before = state_of(*s.vostra);
    // With the buffer stopped, the hook must skip recording without a report, and the press after
    // it is refused like one at the end of the history.
    s.tick();
    EXPECT_TRUE(host.reports.empty());
    EXPECT_EQ(s.tick(BACK), BACK);
    EXPECT_TRUE(host.logged(rw::LOG_LIMIT_REACHED));
    EXPECT_TRUE(host.reports.empty());
    EXPECT_NE(state_of(*s.vostra), before); // the frame still ran
}

// A null machine is accepted at construction, and the buffer then gets its minimum size. Recording
// is reported as an error, while a press is merely refused with the limit message.
TEST(Rewind, WithoutAMotherboardNothingIsRecorded) {
    HostRecorder host;
    FrontDouble front;
    RewindLogic logic(nullptr, front);
    EXPECT_EQ(logic.rewind_buffer()->reference_size(), rw::FIXED_BUFFER_MIN_ALLOC);
    logic.post_tick();
    ASSERT_EQ(host.reports.size(), 1u);
    EXPECT_EQ(host.reports[0].context, rw::CONTEXT_POST_TICK);
    EXPECT_EQ(host.reports[0].message, rw::MSG_NO_MOTHERBOARD);
    EventList events = BACK;
    logic.handle_events(events);
    EXPECT_EQ(events, BACK);
    EXPECT_TRUE(host.logged(rw::LOG_LIMIT_REACHED));
}

// ---- a cartridge with 16 RAM banks -----------------------------------------------------

TEST(Rewind, SixteenBankCartridgeStatesFitTheReference) {
    HostRecorder host;
    Session s(changing_rom(true));
    // The 16 banks take 16 * 8192 = 131072 bytes, so a state has to be longer than that to hold
    // them all. The reference must match one state exactly.
    const int64_t length = zemno::plugins::state_length(*s.vostra);
    EXPECT_GT(length, 16 * 8192);
    EXPECT_LT(length, 160 * 1024);
    EXPECT_EQ(s.buffer().reference_size(), length);

    const auto recorded = s.run(40);
    // The program spreads its counter over the banks.
    int banks_written = 0;
    // The program writes to 0xA134, which is offset 0x134 in a bank mapped at 0xA000. A bank
    // receives the counter values whose low four bits equal its number, such as 3, 19 and 35 for
    // bank 3, so banks 1 to 15 are nonzero once written.
    for (int bank = 0; bank < 16; ++bank)
        banks_written += s.vostra->cartridge->rambanks[bank][0x134] != 0;
    EXPECT_GE(banks_written, 15); // bank 0 may hold a counter value of 0
    for (int press = 1; press <= 20; ++press) {
        s.tick(BACK);
        ASSERT_EQ(state_of(*s.vostra), recorded[recorded.size() - press]) << press;
    }
    // Twenty presses ended on recorded[20]. Unpausing records one new frame after it, so the next
    // press loads that frame and the one after returns to recorded[20].
    s.tick({u::UNPAUSE});
    s.tick(BACK);
    s.tick(BACK);
    EXPECT_EQ(state_of(*s.vostra), recorded[recorded.size() - 20]);
    EXPECT_TRUE(host.reports.empty());
}

TEST(Rewind, ThePlugInBuildsItsHistoryAtFirstUseAndStopHandsItBack) {
    HostRecorder host;
    Folder dir;
    auto vostra = make_vostra(dir, changing_rom(false));
    FrontDouble front;
    plugin_doubles::OptionsDouble options;
    Rewind plugin(options, front);
    // Must be set before the first post_tick(), which builds the history for this machine.
    plugin.vostra = vostra.get();
    for (int f = 0; f < 3; ++f) {
        vostra->tickframe();
        plugin.post_tick();
    }
    // Held in a local so the old history can still be examined after stop() and compared with the
    // one built next.
    const auto history = plugin.logic().rewind_buffer();
    EXPECT_EQ(history->section_count(), 4);
    EventList events = BACK;
    plugin.handle_events(events);
    EXPECT_GT(plugin.logic().rewind_speed, 1.0f);

    plugin.stop();
    EXPECT_TRUE(history->stopped());
    // A later use starts afresh: a new history at speed 1.
    EXPECT_NE(plugin.logic().rewind_buffer(), history);
    EXPECT_EQ(plugin.logic().rewind_speed, 1.0f);
    EXPECT_EQ(plugin.logic().rewind_buffer()->section_count(), 1);
    EXPECT_TRUE(host.reports.empty());
    EXPECT_TRUE(options.asked.empty());
}
