/*
 * Checks that AutoPause answers window focus changes in the event list itself: PAUSE for losing
 * focus, UNPAUSE for gaining it, appended behind the events already there. One parameterised test
 * runs all cases, from an empty list to one long enough to force the list to grow.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_names.hpp"
#include "plugin_doubles.hpp"
#include "plugins/lullen.hpp"
#include "window_fixture.hpp"

using zemno::plugins::AutoPause;
using zemno::utils::EventList;
using window_fixture::describe;
namespace u = zemno::utils;

namespace {

struct FocusCase {
    std::string name;
    EventList sent;
    // Just the additions; the test puts them behind sent to form the full expected list.
    EventList appended;
};

class AutoPauseEvents : public testing::TestWithParam<FocusCase> {};

// Enough focus changes that the list grows past its first storage while it is walked.
FocusCase many_changes() {
    FocusCase c{"ManyChanges", {}, {}};
    for (int i = 0; i < 40; ++i) {
        // Even turns lose focus and odd ones regain it, so 40 events go in and 80 must come out.
        c.sent.push_back(i % 2 ? u::WINDOW_FOCUS : u::WINDOW_UNFOCUS);
        c.appended.push_back(i % 2 ? u::UNPAUSE : u::PAUSE);
    }
    return c;
}

} // namespace

TEST_P(AutoPauseEvents, EachFocusChangeAppendsItsCommandInOrder) {
    const FocusCase &c = GetParam();
    plugin_doubles::OptionsDouble options;
    AutoPause plugin(options);
    EventList events = c.sent;
    // Asks to drop spare capacity, so that the first append is likely to move the storage. A walk
    // that held on to iterators would then break.
    events.shrink_to_fit();
    EventList &out = plugin.handle_events(events);
    EXPECT_EQ(&out, &events); // the same list goes on
    EventList expected = c.sent;
    expected.insert(expected.end(), c.appended.begin(), c.appended.end());
    EXPECT_EQ(describe(events), describe(expected));
    // The plug-in must not have consulted the options.
    EXPECT_TRUE(options.asked.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AutoPauseEvents,
    testing::Values(FocusCase{"Empty", {}, {}}, FocusCase{"Unfocus", {u::WINDOW_UNFOCUS}, {u::PAUSE}},
                    FocusCase{"UnfocusBetweenKeys",
                              {u::PRESS_BUTTON_A, u::WINDOW_UNFOCUS, u::RELEASE_BUTTON_A},
                              {u::PAUSE}},
                    FocusCase{"UnfocusThenFocus", {u::WINDOW_UNFOCUS, u::WINDOW_FOCUS}, {u::PAUSE, u::UNPAUSE}},
                    FocusCase{"FocusThenUnfocus", {u::WINDOW_FOCUS, u::WINDOW_UNFOCUS}, {u::UNPAUSE, u::PAUSE}},
                    FocusCase{"OtherEvents", {u::PASS, u::PAUSE, u::UNPAUSE, u::_INTERNAL_MARK_TILE}, {}},
                    many_changes()),
    casenames::ByName());
