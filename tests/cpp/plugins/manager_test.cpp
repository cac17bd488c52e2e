/*
 * Tests how the plug-in manager spreads one call over its places: in which order, to which
 * plug-ins, and when it stops. Recording plug-ins write each call to a shared list, and a test
 * compares that list with one built from place names and an operation. The frame's title comes
 * from a replaceable function driven by three globals, so a test can change it, withhold it or
 * make it fail between frames.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "case_names.hpp"
#include "host_recorder.hpp"
#include "plugins/manager.hpp"
#include "plugins/ostrade.hpp"
#include "utils_events.hpp"

using zemno::plugins::PluginManager;
using zemno::plugins::Title;
using zemno::plugins::ZemnoGameWrapper;
using zemno::plugins::ZemnoPlugin;
using zemno::plugins::ZemnoWindowPlugin;
using zemno::utils::EventList;
namespace pm = zemno::plugins::manager;
namespace u = zemno::utils;

namespace {

using Calls = std::vector<std::string>;

// Notes every contract call as "<place> <operation>"; its title part is " <place>".
template <class Base> class Recording : public Base {
  public:
    // The list is shared by all plug-ins of a Places, which is what makes the order between them
    // visible.
    Recording(Calls &calls, std::string tag) : calls_(calls), tag_(std::move(tag)) {}
    EventList &handle_events(EventList &events) override {
        note("events");
        // Appends one event on request, to show that a plug-in's change reaches the caller's list.
        if (append) events.push_back(u::PASS);
        return events;
    }
    void post_tick() override { note("post_tick"); }
    std::string window_title() override { return " " + tag_; }
    void stop() override { note("stop"); }

    bool append = false;

  protected:
    void note(const std::string &what) { calls_.push_back(tag_ + " " + what); }

  private:
    Calls &calls_;
    std::string tag_;
};

class RecordingWindow : public Recording<ZemnoWindowPlugin> {
  public:
    using Recording::Recording;
    // The answer decides whether the manager goes on to the next window, so the test sets it
    // through paces.
    bool frame_limiter(int32_t speed) override {
        note("frame_limiter " + std::to_string(speed));
        return paces;
    }
    // A title begins with its own space, so " Zemno" is noted as "set_title Zemno" and no
    // separator is added.
    void set_title(const Title &title) override { note(title ? "set_title" + *title : "set_title none"); }

    bool paces = false;
};

class RecordingWrapper : public Recording<ZemnoGameWrapper> {
  public:
    using Recording::Recording;
    void wrapper_post_tick() override { note("wrapper_post_tick"); }
};

// Globals, because title_source is set to a plain function that can carry no state of its own.
std::string front_title = " Zemno";
bool title_fails = false;
bool title_none = false;

bool read_title(PluginManager &, std::string &title) {
    // Throws before the title is touched, as a front that cannot be read would.
    if (title_fails) throw std::runtime_error("no title");
    // Returning false means there is no title, which is not the same as an empty one.
    if (title_none) return false;
    title = front_title;
    return true;
}

// A manager with a recording plug-in of its place's role in each place, all enabled.
struct Places {
    Places() {
        // The globals outlive a test, so each new Places puts them back. A test must therefore
        // change them after building it.
        front_title = " Zemno";
        title_fails = false;
        title_none = false;
        manager.title_source = &read_title;
        for (int s = 0; s < pm::SLOTS; ++s) {
            const pm::Place &place = pm::PLACES[s];
            // The kind of plug-in follows the role, which is what makes the cast in window() valid
            // for window places.
            switch (place.role) {
            case pm::Role::WINDOW: plugins[s] = std::make_unique<RecordingWindow>(calls, place.name); break;
            case pm::Role::GAME_WRAPPER: plugins[s] = std::make_unique<RecordingWrapper>(calls, place.name); break;
            default: plugins[s] = std::make_unique<Recording<ZemnoPlugin>>(calls, place.name); break;
            }
            manager.place(s, plugins[s].get(), {});
            manager.set_enabled(s, true);
        }
    }
    // The cast is unchecked, so the slot has to be that of a window.
    RecordingWindow &window(int slot) { return static_cast<RecordingWindow &>(*plugins[slot]); }
    // The calls since the last take.
    Calls take() { return std::exchange(calls, {}); }

    // Declared first and the manager last, so the manager goes before the plug-ins it points to,
    // and those go before the list they write to.
    Calls calls;
    std::unique_ptr<ZemnoPlugin> plugins[pm::SLOTS];
    PluginManager manager;
};

// Lets tests name places instead of numbering them. An unknown name gives -1, which must not be
// used as an index.
constexpr int slot_of(std::string_view name) {
    for (int s = 0; s < pm::SLOTS; ++s)
        if (pm::PLACES[s].name == name) return s;
    return -1;
}

// In the order the manager walks the windows, which the comparisons depend on.
const Calls WINDOWS{"vindara", "lucerno", "quietta", "nullora", "debug"};

Calls each(const Calls &places, const std::string &what) {
    Calls out;
    for (const auto &p : places) out.push_back(p + " " + what);
    return out;
}

// Joins the expected parts of a frame, so that a test reads in the order of the calls.
Calls operator+(Calls a, const Calls &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST(PluginManager, PostTickRunsToolsThenGameWrappersThenWindowsThenTheNewTitle) {
    Places p;
    p.manager.post_tick();
    const Calls expected = each({"stolido", "lullen", "echoval", "rewind", "cinevel"}, "post_tick") +
                           each({"corvane", "brisola", "pufferne"}, "wrapper_post_tick") +
                           each(WINDOWS, "post_tick") + each(WINDOWS, "set_title Zemno");
    EXPECT_EQ(p.take(), expected);
    // An unchanged title is not handed over again; a new one is.
    const Calls without_title(expected.begin(), expected.end() - WINDOWS.size());
    // Same title as before, so the expected calls are those of the first frame without the five
    // set_title entries at the end.
    p.manager.post_tick();
    EXPECT_EQ(p.take(), without_title);
    front_title = " Other";
    p.manager.post_tick();
    EXPECT_EQ(p.take(), without_title + each(WINDOWS, "set_title Other"));
}

TEST(PluginManager, ANoneTitleIsHandedOverAsNone) {
    Places p;
    // Hands over " Zemno" first, so that the change to none is a change and is passed on in the
    // next frame.
    p.manager.post_tick();
    p.take();
    title_none = true;
    p.manager.post_tick();
    const Calls handed = p.take();
    // The hand-over ends the frame, so it is the last five entries.
    EXPECT_EQ(Calls(handed.end() - WINDOWS.size(), handed.end()), each(WINDOWS, "set_title none"));
    // Called directly, the hand-over happens although the title has not changed; the comparison
    // with the last title belongs to the frame.
    p.manager._set_title();
    EXPECT_EQ(p.take(), each(WINDOWS, "set_title none"));
}

// A manager whose hand-over is its own, as a script's subclass makes it: it
// notes the front's title without reading it through the manager.
class OwnHandOver : public PluginManager {
  public:
    void _set_title() override { hand_overs.push_back(front_title); }
    Calls hand_overs;
};

// Four frames with two titles must give two hand-overs. The override does nothing but note the
// title, so the frame itself has to remember which one it handed over last.
TEST(PluginManager, TheFrameHandsANewTitleOverThroughTheReplaceableOperationOnce) {
    // No Places here to reset the globals, so the test does it itself.
    front_title = " Zemno";
    title_fails = title_none = false;
    OwnHandOver manager;
    manager.title_source = &read_title;
    manager.post_tick();
    manager.post_tick();
    EXPECT_EQ(manager.hand_overs, Calls{" Zemno"});
    front_title = " Other";
    manager.post_tick();
    manager.post_tick();
    EXPECT_EQ(manager.hand_overs, (Calls{" Zemno", " Other"}));
}

TEST(PluginManager, EventsAndStopReachEveryPlaceInOrder) {
    Places p;
    // A window in the middle of the walk adds the event, and the places after it must still be
    // called.
    p.window(slot_of("quietta")).append = true;
    EventList events{u::PRESS_BUTTON_A};
    EventList &out = p.manager.handle_events(events);
    EXPECT_EQ(&out, &events);
    EXPECT_EQ(events, (EventList{u::PRESS_BUTTON_A, u::PASS}));
    Calls names;
    // Takes the names from the manager's own table, so this test covers all places, including the
    // one the title leaves out.
    for (const pm::Place &place : pm::PLACES) names.push_back(place.name);
    EXPECT_EQ(p.take(), each(names, "events"));
    p.manager.stop();
    EXPECT_EQ(p.take(), each(names, "stop"));
}

TEST(PluginManager, WindowTitleJoinsEveryPlaceButTheEventTool) {
    Places p;
    // The order is windows, tools, game wrappers, whereas a frame runs the windows last.
    EXPECT_EQ(p.manager.window_title(),
              " vindara lucerno quietta nullora debug stolido lullen echoval rewind cinevel corvane brisola pufferne");
}

TEST(PluginManager, DisabledAndEmptyPlacesAreSkipped) {
    Places p;
    // One window, one tool and one wrapper are switched off, and one of each is emptied below, so
    // both ways of skipping are tried in each group.
    for (const char *name : {"lucerno", "rewind", "brisola"}) p.manager.set_enabled(slot_of(name), false);
    for (const char *name : {"debug", "stolido", "corvane"}) p.manager.place(slot_of(name), nullptr, {});
    // Enabling a place without a plug-in must not make the manager call into it.
    p.manager.set_enabled(slot_of("debug"), true);
    p.manager.post_tick();
    EXPECT_EQ(p.take(), each({"lullen", "echoval", "cinevel"}, "post_tick") +
                            each({"pufferne"}, "wrapper_post_tick") +
                            each({"vindara", "quietta", "nullora"}, "post_tick") +
                            each({"vindara", "quietta", "nullora"}, "set_title Zemno"));
    // corvane is empty and brisola disabled, which leaves the third wrapper.
    EXPECT_EQ(p.manager.gamewrapper(), slot_of("pufferne"));
}

struct FrameLimiterCase {
    const char *name;
    int32_t speed;
    const char *pacing; // the window that paces the frame, or none
    // The windows asked up to and including the one that paces, or all of them when none does.
    Calls called;
};

class FrameLimiter : public testing::TestWithParam<FrameLimiterCase> {};

// Asking stops at the first true answer: with quietta pacing, nullora and debug are not called. A
// speed of 0 or below asks no window at all.
TEST_P(FrameLimiter, TheFirstWindowThatPacesEndsTheWalk) {
    const FrameLimiterCase &c = GetParam();
    Places p;
    if (c.pacing) p.window(slot_of(c.pacing)).paces = true;
    p.manager.frame_limiter(c.speed);
    EXPECT_EQ(p.take(), each(c.called, "frame_limiter " + std::to_string(c.speed)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameLimiter,
    testing::Values(FrameLimiterCase{"NoWindowPaces", 1, nullptr, WINDOWS},
                    FrameLimiterCase{"TheFirstPaces", 2, "vindara", {"vindara"}},
                    FrameLimiterCase{"TheHeadlessPaces", 1, "quietta", {"vindara", "lucerno", "quietta"}},
                    FrameLimiterCase{"TheDebugWindowPacesLast", 3, "debug", WINDOWS},
                    FrameLimiterCase{"UnlimitedSpeedAsksNone", 0, nullptr, {}},
                    FrameLimiterCase{"NegativeSpeedAsksNone", -3, nullptr, {}}),
    casenames::ByName());

struct GameWrapperCase {
    const char *name;
    Calls enabled;
    // Null stands for no active wrapper, for which the manager returns -1.
    const char *active; // or none
};

class ActiveGameWrapper : public testing::TestWithParam<GameWrapperCase> {};

TEST_P(ActiveGameWrapper, IsTheFirstEnabledOne) {
    const GameWrapperCase &c = GetParam();
    Places p;
    // Places enables everything, so the wrappers are switched off before the case picks its own.
    for (int s : pm::SLOTS_OF<pm::Role::GAME_WRAPPER>) p.manager.set_enabled(s, false);
    // The last case enables pufferne before corvane and still expects corvane: the order of places
    // decides, not that of enabling.
    for (const auto &name : c.enabled) p.manager.set_enabled(slot_of(name), true);
    EXPECT_EQ(p.manager.gamewrapper(), c.active ? slot_of(c.active) : -1);
}

INSTANTIATE_TEST_SUITE_P(Cases, ActiveGameWrapper,
                         testing::Values(GameWrapperCase{"None", {}, nullptr},
                                         GameWrapperCase{"One", {"brisola"}, "brisola"},
                                         GameWrapperCase{"TwoTakeTheFirst", {"pufferne", "corvane"}, "corvane"}),
                         casenames::ByName());

TEST(PluginManager, AFailingTitleIsReportedAndTheFrameWentOn) {
    HostRecorder host;
    Places p;
    // Set after Places was built, since its constructor resets the flag.
    title_fails = true;
    p.manager.post_tick();
    // All plug-ins have had their turn before the title is read, so the error costs nothing but
    // the set_title calls.
    EXPECT_EQ(p.take(), each({"stolido", "lullen", "echoval", "rewind", "cinevel"}, "post_tick") +
                            each({"corvane", "brisola", "pufferne"}, "wrapper_post_tick") +
                            each(WINDOWS, "post_tick"));
    // An ASSERT, because the lines below index the first report.
    ASSERT_EQ(host.reports.size(), 1u);
    EXPECT_EQ(host.reports[0].context, pm::CONTEXT_POST_TICK);
    EXPECT_EQ(host.reports[0].message, "no title");
}
