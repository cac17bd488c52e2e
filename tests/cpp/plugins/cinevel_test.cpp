/*
 * Drives a screen recorder through frames of window events and checks what its sink is asked to
 * do. A test passes an event list to handle_events, where a toggle flips the recording and calls
 * the sink, then usually calls post_tick, which adds a screen while recording is on. The sink
 * double keeps the calls in order and can raise at a chosen one, and a HostRecorder shows whether
 * an error was reported or passed on to the caller.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_names.hpp"
#include "errors.hpp"
#include "host_recorder.hpp"
#include "plugins/cinevel.hpp"

using zemno::plugins::RecordingSink;
using zemno::plugins::ScreenRecorder;
using zemno::utils::EventList;
namespace u = zemno::utils;
namespace cv = zemno::plugins::cinevel;

namespace {

using Calls = std::vector<std::string>;

inline constexpr const char *MSG_NO_ROOM = "no room";

// Notes each call; `failing` names the call that raises.
class RecordingDouble : public RecordingSink {
  public:
    void recording_started() override { note("started"); }
    void add_screen() override { note("add_screen"); }
    void recording_stopped() override { note("stopped"); }

    Calls calls;
    std::string failing;

  private:
    void note(const std::string &call) {
        // Noted before the raise, so a failing call still appears in `calls`.
        calls.push_back(call);
        if (call == failing) zemno::raise(zemno::ErrorType::Value, MSG_NO_ROOM);
    }
};

// Ticks as the manager does: the frame's events, then the per-frame hook.
void tick(ScreenRecorder &recorder, EventList events) {
    // handle_events takes the list by reference and must hand the same object back. `events` is
    // this function's own copy, so TOGGLE and the frames of a case stay unchanged.
    EventList &out = recorder.handle_events(events);
    EXPECT_EQ(&out, &events);
    recorder.post_tick();
}

const EventList TOGGLE{u::SCREEN_RECORDING_TOGGLE};

struct RecordingCase {
    std::string name;
    std::vector<EventList> frames;
    Calls calls;
    bool recording;
};

class ScreenRecorderFrames : public testing::TestWithParam<RecordingCase> {};

} // namespace

TEST_P(ScreenRecorderFrames, TheToggleStartsAndStopsAndEachRecordedTickAddsTheScreen) {
    HostRecorder host;
    const RecordingCase &c = GetParam();
    RecordingDouble sink;
    ScreenRecorder recorder(sink);
    for (const EventList &frame : c.frames) tick(recorder, frame);
    EXPECT_EQ(sink.calls, c.calls);
    EXPECT_EQ(recorder.recording, c.recording);
    EXPECT_TRUE(host.reports.empty());
}

// The toggle takes effect before the hook of its own tick: the starting frame already adds a
// screen, the stopping one adds none. Two toggles in one list count as a single flip, so that case
// ends with recording on.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenRecorderFrames,
    testing::Values(
        RecordingCase{"NoToggleReachesNoHost", {{u::PRESS_BUTTON_A}, {}, {u::PASS}}, {}, false},
        RecordingCase{"StartedThenEveryTick", {TOGGLE, {}, {u::PAUSE}}, {"started", "add_screen", "add_screen",
                                                                         "add_screen"}, true},
        RecordingCase{"StoppingTickAddsNoScreen", {TOGGLE, {}, TOGGLE, {}}, {"started", "add_screen", "add_screen",
                                                                             "stopped"}, false},
        RecordingCase{"TwoTogglesInOneListFlipOnce",
                      {{u::SCREEN_RECORDING_TOGGLE, u::PASS, u::SCREEN_RECORDING_TOGGLE}},
                      {"started", "add_screen"},
                      true},
        RecordingCase{"RestartAfterAStop", {TOGGLE, TOGGLE, TOGGLE}, {"started", "add_screen", "stopped", "started",
                                                                      "add_screen"}, true}),
    casenames::ByName());

TEST(ScreenRecorder, AFailingCaptureIsReportedAndTheRecordingGoesOn) {
    HostRecorder host;
    RecordingDouble sink;
    sink.failing = "add_screen";
    ScreenRecorder recorder(sink);
    tick(recorder, TOGGLE);
    tick(recorder, {});
    EXPECT_TRUE(recorder.recording);
    // One report per tick: the first failure neither stops the recording nor keeps the second tick
    // from trying again.
    ASSERT_EQ(host.reports.size(), 2u);
    for (const Report &r : host.reports) {
        EXPECT_EQ(r.context, cv::CONTEXT_POST_TICK);
        EXPECT_EQ(r.message, MSG_NO_ROOM);
    }
}

TEST(ScreenRecorder, WhatTheSinkRaisesAtTheTogglePassesOnWithTheRecordingFlipped) {
    HostRecorder host;
    RecordingDouble sink;
    ScreenRecorder recorder(sink);
    sink.failing = "started";
    EventList events = TOGGLE;
    EXPECT_THROW(recorder.handle_events(events), zemno::Error);
    // The flag has changed even though the sink raised, so the next toggle is a stop and not a
    // second start.
    EXPECT_TRUE(recorder.recording);
    sink.failing = "stopped";
    // The same list is passed again, so the toggle must still be in it after the first call.
    EXPECT_THROW(recorder.handle_events(events), zemno::Error);
    EXPECT_FALSE(recorder.recording);
    EXPECT_TRUE(host.reports.empty());
}
