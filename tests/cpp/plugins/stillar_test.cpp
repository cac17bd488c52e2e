/*
 * Checks that the screenshot recorder turns the screenshot events of one list into at most one
 * request to its sink, and passes the list on unchanged. A counting sink takes the place of a real
 * one and can raise an error, which must reach the caller.
 */
#include <gtest/gtest.h>

#include <string>

#include "case_names.hpp"
#include "errors.hpp"
#include "plugins/stillar.hpp"
#include "window_fixture.hpp"

using zemno::plugins::ScreenshotRecorder;
using zemno::plugins::ScreenshotSink;
using zemno::utils::EventList;
using window_fixture::describe;
namespace u = zemno::utils;

namespace {

class ScreenshotDouble : public ScreenshotSink {
  public:
    // Counts before raising, so a failed request still shows that the sink was called.
    void screenshot_requested() override {
        ++requests;
        if (fails) zemno::raise(zemno::ErrorType::OS, "full");
    }
    int requests = 0;
    bool fails = false;
};

struct ShotCase {
    std::string name;
    EventList events;
    int requests;
};

class ScreenshotRequests : public testing::TestWithParam<ShotCase> {};

} // namespace

TEST_P(ScreenshotRequests, OneShotPerFrameAndEveryEventPassesOn) {
    const ShotCase &c = GetParam();
    ScreenshotDouble sink;
    ScreenshotRecorder recorder(sink);
    EventList events = c.events;
    // Compares addresses: the recorder must return the very list it was given, not a copy. The
    // contents are then checked against the untouched list of the case.
    EXPECT_EQ(&recorder.handle_events(events), &events);
    EXPECT_EQ(describe(events), describe(c.events));
    EXPECT_EQ(sink.requests, c.requests);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenshotRequests,
    testing::Values(ShotCase{"None", {u::PRESS_BUTTON_A, u::PASS}, 0}, ShotCase{"Empty", {}, 0},
                    ShotCase{"One", {u::PASS, u::SCREENSHOT_RECORD}, 1},
                    ShotCase{"ThreeInOneFrame",
                             {u::SCREENSHOT_RECORD, u::PRESS_BUTTON_A, u::SCREENSHOT_RECORD, u::SCREENSHOT_RECORD},
                             1}),
    casenames::ByName());

TEST(ScreenshotRecorder, WhatTheSinkRaisesPassesOn) {
    ScreenshotDouble sink;
    sink.fails = true;
    ScreenshotRecorder recorder(sink);
    EventList events{u::SCREENSHOT_RECORD};
    EXPECT_THROW(recorder.handle_events(events), zemno::Error);
    EXPECT_EQ(sink.requests, 1);
}
