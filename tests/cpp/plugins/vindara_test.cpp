/*
 * Tests how SDL's queue becomes the emulator's event list, how a window paces and shows frames,
 * and how it takes and releases SDL's video. The event tests push hand-built SDL events into the
 * real queue under the dummy driver, pump them and compare the result as text. The pacing tests
 * give the window a sink that logs calls and reads a clock set by the test, so no time really
 * passes. The last groups open SDL windows and read their pixels back. SDL's video count is shared
 * by the whole process, so a test that raises it must lower it: others assert that it starts at
 * zero.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "case_names.hpp"
#include "errors.hpp"
#include "host_recorder.hpp"
#include "plugins/vindara.hpp"
#include "plugins/window_fixture.hpp"
#include "utils_events.hpp"
#include "xvfb.hpp"

using namespace zemno::plugins;
using namespace zemno::utils;
using window_fixture::describe;
using window_fixture::names;

namespace {

// ---- SDL events, pushed into SDL's own queue ----------------------------------

SDL_Event key(Uint32 type, SDL_Keycode sym, Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
    // Fields not set below stay zero. SDL_Event is a union whose members all begin with the type,
    // so e.type and e.key.type are the same storage.
    SDL_Event e{};
    e.type = type;
    e.key.type = type;
    e.key.windowID = 1;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    return e;
}

SDL_Event window_event(Uint32 window_id, Uint8 event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = window_id;
    e.window.event = event;
    return e;
}

SDL_Event motion(Uint32 window_id, Sint32 x, Sint32 y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = window_id;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

SDL_Event button(Uint32 type, Uint32 window_id, Uint8 which, Sint32 x, Sint32 y) {
    SDL_Event e{};
    e.type = type;
    e.button.windowID = window_id;
    e.button.button = which;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    return e;
}

// For events whose type alone matters; window id and payload stay zero unless the test fills them
// in.
SDL_Event of_type(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    return e;
}

// Holds SDL's dummy video (and with it the event queue) for the test.
class DummyEvents : public ::testing::Test {
  protected:
    // The driver must be named before SDL starts video, since SDL reads the variable at that
    // moment. Pumping first moves whatever the start-up caused into the queue, and the flush then
    // drops it, so a test sees only what it pushed.
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    // Undoes the one start in SetUp. SDL counts starts per subsystem, and a hold left here would
    // break the tests that assert that video is not running.
    void TearDown() override { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

    // Copies each event because SDL_PushEvent takes a non-const pointer and list elements are
    // const. A result of 1 means queued; 0 would mean a filter dropped it. A failed assertion
    // leaves only this helper, so the test itself runs on.
    static void push(std::initializer_list<SDL_Event> events) {
        for (SDL_Event e : events) ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    // Starts from an empty list and uses the pump's own key tables, so the text returned is
    // exactly what the queued events became.
    static std::vector<std::string> pump() {
        EventList events;
        sdl2_event_pump(events);
        return describe(events);
    }
};

// ---- the key tables -----------------------------------------------------------

struct KeyCase {
    // Also becomes the test's name suffix, so it has to be unique and made of letters, digits and
    // underscores.
    const char *name;
    SDL_Keycode key;
    // PASS in this column or the next means that the key has no binding for that direction.
    int32_t press;
    int32_t release;
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure output; without it the
// case would be printed as raw bytes.
void PrintTo(const KeyCase &c, std::ostream *os) {
    *os << c.name << " {key=" << casenames::hex_literal(uint32_t(c.key), 2)
        << ", press=" << window_fixture::event_name(c.press)
        << ", release=" << window_fixture::event_name(c.release) << "}";
}

// Written apart from the tables: what each key gives on the way down and up.
constexpr KeyCase KEY_CASES[] = {
    {"up", SDLK_UP, PRESS_ARROW_UP, RELEASE_ARROW_UP},
    {"down", SDLK_DOWN, PRESS_ARROW_DOWN, RELEASE_ARROW_DOWN},
    {"right", SDLK_RIGHT, PRESS_ARROW_RIGHT, RELEASE_ARROW_RIGHT},
    {"left", SDLK_LEFT, PRESS_ARROW_LEFT, RELEASE_ARROW_LEFT},
    {"a", SDLK_a, PRESS_BUTTON_A, RELEASE_BUTTON_A},
    {"s", SDLK_s, PRESS_BUTTON_B, RELEASE_BUTTON_B},
    {"return", SDLK_RETURN, PRESS_BUTTON_START, RELEASE_BUTTON_START},
    {"backspace", SDLK_BACKSPACE, PRESS_BUTTON_SELECT, RELEASE_BUTTON_SELECT},
    {"space", SDLK_SPACE, PRESS_SPEED_UP, RELEASE_SPEED_UP},
    {"comma", SDLK_COMMA, PRESS_REWIND_BACK, RELEASE_REWIND_BACK},
    {"period", SDLK_PERIOD, PRESS_REWIND_FORWARD, RELEASE_REWIND_FORWARD},
    {"z", SDLK_z, PASS, STATE_SAVE},
    {"x", SDLK_x, PASS, STATE_LOAD},
    {"p", SDLK_p, PASS, PAUSE_TOGGLE},
    {"i", SDLK_i, PASS, SCREEN_RECORDING_TOGGLE},
    {"o", SDLK_o, PASS, SCREENSHOT_RECORD},
    {"escape", SDLK_ESCAPE, PASS, QUIT},
    {"q", SDLK_q, PASS, PASS},
    {"f1", SDLK_F1, PASS, PASS},
    {"lshift", SDLK_LSHIFT, PASS, PASS},
    {"keypad_enter", SDLK_KP_ENTER, PASS, PASS},
};

class KeyTables : public DummyEvents, public ::testing::WithParamInterface<KeyCase> {};

// Two SDL events go in and two events must come out, bound or not: q gives PASS, PASS, not an
// empty list.
TEST_P(KeyTables, PressAndReleaseGiveTheirEvents) {
    const KeyCase &c = GetParam();
    push({key(SDL_KEYDOWN, c.key), key(SDL_KEYUP, c.key)});
    EXPECT_EQ(pump(), names({c.press, c.release}));
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyTables, ::testing::ValuesIn(KEY_CASES), casenames::ByName());

// A plain TEST, so SDL is not started; only the tables are read. The parameterised tests run as
// suite Keys/KeyTables, which keeps the two apart despite the shared name.
TEST(KeyTables, HoldNoKeyBeyondTheCases) {
    // Every table entry has its case above, so the cases cover the whole tables.
    auto in_cases = [](int32_t k, int32_t code, bool press) {
        // Each key has one row in KEY_CASES, so the first match decides and the search can stop
        // there.
        for (const KeyCase &c : KEY_CASES)
            if (c.key == k) return (press ? c.press : c.release) == code;
        return false;
    };
    // Eleven rows above have a press event other than PASS. Those eleven plus the six that act
    // only on release (z, x, p, i, o, escape) make the 17 of KEY_UP. A new binding needs a new row
    // and a new count here.
    EXPECT_EQ(vindara::KEY_DOWN.size(), 11u);
    EXPECT_EQ(vindara::KEY_UP.size(), 17u);
    for (const auto &b : vindara::KEY_DOWN) EXPECT_TRUE(in_cases(b.key, b.event, true)) << b.key;
    for (const auto &b : vindara::KEY_UP) EXPECT_TRUE(in_cases(b.key, b.event, false)) << b.key;
}

TEST_F(DummyEvents, ModifiersAndKeyRepeatAreNotRead) {
    // A held key arrives as further key-down events with repeat set to 1, and each gives another
    // press. Shift, caps lock and control change nothing either.
    push({key(SDL_KEYDOWN, SDLK_a, KMOD_LSHIFT), key(SDL_KEYDOWN, SDLK_a, KMOD_CAPS, 1),
          key(SDL_KEYDOWN, SDLK_a, KMOD_NONE, 1), key(SDL_KEYUP, SDLK_z, KMOD_LCTRL)});
    EXPECT_EQ(pump(), names({PRESS_BUTTON_A, PRESS_BUTTON_A, PRESS_BUTTON_A, STATE_SAVE}));
}

TEST_F(DummyEvents, NewEventsFollowTheListsOwnInSdlOrder) {
    push({key(SDL_KEYDOWN, SDLK_UP), key(SDL_KEYUP, SDLK_UP), of_type(SDL_QUIT)});
    // Already in the list before the pump runs, to show that it appends and neither clears nor
    // reorders. The arguments after the code are window, x, y and button, as the expected text
    // shows.
    EventList events{PAUSE, WindowEvent::mouse_event(_INTERNAL_MOUSE, 3, 1, 2, 0)};
    sdl2_event_pump(events);
    EXPECT_EQ(describe(events), (std::vector<std::string>{"PAUSE", "_INTERNAL_MOUSE window 3 at 1,2 button 0",
                                                          "PRESS_ARROW_UP", "RELEASE_ARROW_UP", "QUIT"}));
}

TEST_F(DummyEvents, AnEmptyQueueLeavesTheListAsItWas) {
    EventList events{PASS, QUIT};
    sdl2_event_pump(events);
    EXPECT_EQ(describe(events), names({PASS, QUIT}));
    // A second pump, this time with a fresh list, shows that the first left nothing behind in the
    // queue.
    EXPECT_TRUE(pump().empty());
}

TEST(EventPump, WithoutSdlVideoFindsNothing) {
    // This test has no fixture, so it relies on earlier tests having given back their holds. The
    // pump must cope with a queue that does not exist, keeping the list as it is.
    ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0u);
    EventList events{PASS};
    sdl2_event_pump(events);
    EXPECT_EQ(describe(events), names({PASS}));
}

TEST_F(DummyEvents, FocusCountsOnlyForTheFirstWindow) {
    // Nine events go in and two come out. Resize, move, expose and close of window 1 add nothing,
    // and neither does a focus change of window 2 or of id 0.
    push({window_event(1, SDL_WINDOWEVENT_FOCUS_LOST), window_event(1, SDL_WINDOWEVENT_FOCUS_GAINED),
          window_event(1, SDL_WINDOWEVENT_RESIZED), window_event(1, SDL_WINDOWEVENT_MOVED),
          window_event(1, SDL_WINDOWEVENT_EXPOSED), window_event(1, SDL_WINDOWEVENT_CLOSE),
          window_event(2, SDL_WINDOWEVENT_FOCUS_LOST), window_event(2, SDL_WINDOWEVENT_FOCUS_GAINED),
          window_event(0, SDL_WINDOWEVENT_FOCUS_GAINED)});
    EXPECT_EQ(pump(), names({WINDOW_UNFOCUS, WINDOW_FOCUS}));
}

TEST_F(DummyEvents, PointerMotionAndButtonReleasesOfAnyWindow) {
    // A motion has no button and reports -1. Pressing a button adds nothing; releasing it gives 0
    // for left, 1 for right and -1 for the others, so seven events become six. Coordinates pass
    // through unclamped, as -5 shows.
    push({motion(1, 100, 50), button(SDL_MOUSEBUTTONDOWN, 1, SDL_BUTTON_LEFT, 100, 50),
          button(SDL_MOUSEBUTTONUP, 1, SDL_BUTTON_LEFT, 101, 51),
          button(SDL_MOUSEBUTTONUP, 1, SDL_BUTTON_RIGHT, 479, 431),
          button(SDL_MOUSEBUTTONUP, 1, SDL_BUTTON_MIDDLE, 0, 0), motion(2, -5, 7),
          button(SDL_MOUSEBUTTONUP, 2, SDL_BUTTON_X1, 8, 9)});
    EXPECT_EQ(pump(), (std::vector<std::string>{
                          "_INTERNAL_MOUSE window 1 at 100,50 button -1",
                          "_INTERNAL_MOUSE window 1 at 101,51 button 0",
                          "_INTERNAL_MOUSE window 1 at 479,431 button 1",
                          "_INTERNAL_MOUSE window 1 at 0,0 button -1",
                          "_INTERNAL_MOUSE window 2 at -5,7 button -1",
                          "_INTERNAL_MOUSE window 2 at 8,9 button -1",
                      }));
}

TEST_F(DummyEvents, OtherEventTypesGiveNothing) {
    // These types add no entry at all, unlike an unbound key, which adds PASS. Wheel and text
    // carry a payload so that they are not ignored merely for being blank.
    SDL_Event wheel = of_type(SDL_MOUSEWHEEL);
    wheel.wheel.y = 1;
    SDL_Event text = of_type(SDL_TEXTINPUT);
    text.text.text[0] = 'a';
    push({wheel, text, of_type(SDL_JOYBUTTONDOWN), of_type(SDL_USEREVENT), of_type(SDL_CLIPBOARDUPDATE)});
    EXPECT_TRUE(pump().empty());
}

TEST_F(DummyEvents, OtherTablesTranslateInstead) {
    constexpr vindara::KeyBinding down[] = {{SDLK_q, PRESS_BUTTON_A}};
    constexpr vindara::KeyBinding up[] = {{SDLK_q, QUIT}};
    // The given tables replace the built-in ones and are not merged with them: a would normally
    // press button A, but here it is unbound and comes out as PASS.
    push({key(SDL_KEYDOWN, SDLK_q), key(SDL_KEYUP, SDLK_q), key(SDL_KEYDOWN, SDLK_a)});
    EventList events;
    sdl2_event_pump(events, down, up);
    EXPECT_EQ(describe(events), names({PRESS_BUTTON_A, QUIT, PASS}));
}

TEST_F(DummyEvents, ALookupIsAskedAtEachKeyEventInOrder) {
    struct Asked {
        std::vector<std::string> keys;
    } asked;
    // Captures nothing, so its state arrives through the context pointer, which must point to an
    // Asked for the cast to hold.
    auto lookup = [](void *context, int32_t key, bool down) {
        static_cast<Asked *>(context)->keys.push_back((down ? "down " : "up ") + std::to_string(key));
        return WindowEvent(down ? PRESS_BUTTON_A : QUIT);
    };
    push({key(SDL_KEYDOWN, SDLK_q), motion(1, 3, 4), key(SDL_KEYUP, SDLK_F1)});
    EventList events{PAUSE};
    sdl2_event_pump(events, lookup, &asked);
    // The motion between the two keys is translated without asking. 113 is the code of q, its
    // ASCII value; F1 has no character, so its number is taken from SDL's constant.
    EXPECT_EQ(asked.keys, (std::vector<std::string>{"down 113", "up " + std::to_string(SDLK_F1)}));
    EXPECT_EQ(describe(events), (std::vector<std::string>{"PAUSE", "PRESS_BUTTON_A",
                                                          "_INTERNAL_MOUSE window 1 at 3,4 button -1", "QUIT"}));
}

TEST_F(DummyEvents, WhatALookupThrowsLeavesThePumpWithTheEventsBeforeIt) {
    auto lookup = [](void *, int32_t key, bool) -> WindowEvent {
        if (key == SDLK_x) throw zemno::Error(zemno::ErrorType::Type, "no event for x");
        return WindowEvent(PASS);
    };
    // The quit and the a come before the throwing key and stay in the list as QUIT and PASS. The
    // quit after x must not appear, since translation ends at the throw.
    push({of_type(SDL_QUIT), key(SDL_KEYDOWN, SDLK_a), key(SDL_KEYDOWN, SDLK_x), of_type(SDL_QUIT)});
    EventList events;
    EXPECT_THROW(sdl2_event_pump(events, lookup, nullptr), zemno::Error);
    EXPECT_EQ(describe(events), names({QUIT, PASS}));
}

// ---- the window over a recording sink -------------------------------------------

struct SinkLog {
    // Kept outside the sink because the window owns and destroys the sink, while the test reads
    // the log afterwards.
    std::vector<std::string> calls; // "show", "title ...", "delay 16", "close"
    // The pointer last passed to show. Tests compare its address, so it tells a shared buffer from
    // a copy.
    const uint8_t *shown = nullptr;
    // In seconds. Time stands still unless the test changes it or sleep_moves_clock is set.
    double now = 0.0;
    bool sleep_moves_clock = false; // delay(ms) advances `now` by ms
};

class RecordingSink : public VideoSink {
  public:
    explicit RecordingSink(SinkLog &log) : log_(log) {}
    void show(const uint8_t *pixels) noexcept override {
        log_.calls.push_back("show");
        log_.shown = pixels;
    }
    void set_title(const char *title) noexcept override {
        log_.calls.push_back(std::string("title ") + title);
    }
    double clock() noexcept override { return log_.now; }
    void delay(uint32_t ms) noexcept override {
        log_.calls.push_back("delay " + std::to_string(ms));
        // Dividing by 1000.0 keeps the fraction; an integer division would turn every sleep below
        // a second into zero.
        if (log_.sleep_moves_clock) log_.now += ms / 1000.0;
    }
    void close() noexcept override { log_.calls.push_back("close"); }

  private:
    // A reference, so the log must outlive the sink, including the close call made when the window
    // goes away.
    SinkLog &log_;
};

class RecordedWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        window.renderer = &screen.renderer;
        window.open(std::make_unique<RecordingSink>(log));
    }
    // The order matters: members are destroyed from the last to the first, so the window goes
    // first and its sink can still write "close" to the log.
    window_fixture::QuarterScreen screen;
    SinkLog log;
    WindowSDL2 window;
};

// Both calls reach the sink once each, and the address must be the renderer's own, so drawing
// needs no copy of the screen.
TEST_F(RecordedWindow, ShowsTheRenderersBufferItself) {
    window.post_tick();
    window._update_display();
    EXPECT_EQ(log.calls, (std::vector<std::string>{"show", "show"}));
    EXPECT_EQ(log.shown, screen.renderer.screenbuffer_raw());
}

TEST_F(RecordedWindow, WithoutARendererShowsNothing) {
    window.renderer = nullptr;
    window.post_tick();
    EXPECT_TRUE(log.calls.empty());
}

TEST_F(RecordedWindow, TitleGoesOutAsItsBytes) {
    // The escapes are UTF-8 for a u with diaeresis and a long dash. The sink must get the same
    // bytes, neither re-encoded nor cut at the first non-ASCII one.
    window.set_title("Zemno \xC3\xBC \xE2\x80\x94 60 fps");
    EXPECT_EQ(log.calls, (std::vector<std::string>{"title Zemno \xC3\xBC \xE2\x80\x94 60 fps"}));
}

TEST_F(RecordedWindow, ANoneTitleIsReportedAndTheTitleStays) {
    // Built before the call, because it is what collects the report. A missing title is reported
    // to the host instead of thrown, and the sink hears nothing.
    HostRecorder host;
    window.set_title(std::nullopt);
    EXPECT_TRUE(log.calls.empty());
    ASSERT_EQ(host.reports.size(), 1u);
    EXPECT_EQ(host.reports[0].context, vindara::CONTEXT_SET_TITLE);
    EXPECT_EQ(host.reports[0].message, ostrade::MSG_NO_TITLE);
}

// After the first stop the sink is gone, so a second stop, a tick and a title leave no trace. The
// limiter returns false even at speed 1, unlike that of a window whose set-up failed, which still
// paces.
TEST_F(RecordedWindow, StopClosesOnceAndLeavesAQuietWindow) {
    window.stop();
    window.stop();
    window.post_tick();
    window.set_title("x");
    EXPECT_FALSE(window.frame_limiter(1));
    EXPECT_FALSE(window.is_open());
    EXPECT_EQ(log.calls, (std::vector<std::string>{"close"}));
}

TEST(RecordedWindowLife, DroppedOrReopenedWindowClosesItsSink) {
    // Declared outside the block so that both logs survive the window. Opening again closes the
    // first sink at once; leaving the block closes the second and must not close the first again.
    SinkLog first, second;
    {
        WindowSDL2 window;
        window.open(std::make_unique<RecordingSink>(first));
        window.open(std::make_unique<RecordingSink>(second));
        EXPECT_EQ(first.calls, (std::vector<std::string>{"close"}));
        EXPECT_TRUE(second.calls.empty());
    }
    EXPECT_EQ(first.calls.size(), 1u);
    EXPECT_EQ(second.calls, (std::vector<std::string>{"close"}));
}

// ---- pacing ---------------------------------------------------------------------

constexpr double PERIOD = 1.0 / 60.0;

// With no earlier frame to measure from, the deadline becomes the current clock and nothing is
// slept. The value is stored as read, so exact equality holds.
TEST_F(RecordedWindow, TheFirstFrameNeverSleeps) {
    log.now = 12345.678;
    EXPECT_TRUE(window.frame_limiter(1));
    EXPECT_TRUE(log.calls.empty());
    EXPECT_EQ(window._next_frame_time, 12345.678);
}

struct PaceCase {
    const char *name;
    // Multiplies the rate of 60 frames a second: speed 2 gives a period of 1/120 s.
    int32_t speed;
    double ahead; // how far the new deadline lies beyond the clock, in seconds
    // The exact sink calls expected; empty means that delay is not called at all, which differs
    // from "delay 0".
    std::vector<std::string> calls;
    bool deadline_is_now; // else the deadline is last deadline + period
};

void PrintTo(const PaceCase &c, std::ostream *os) {
    *os << c.name << " {speed=" << c.speed << ", ahead=" << c.ahead << " s, calls=[";
    for (size_t i = 0; i < c.calls.size(); ++i)
        *os << (i ? ", " : "") << c.calls[i];
    *os << "], deadline=" << (c.deadline_is_now ? "now" : "last + period") << "}";
}

class Pacing : public RecordedWindow, public ::testing::WithParamInterface<PaceCase> {};

TEST_P(Pacing, SleepsUntilTheDeadlineOrRestartsFromNow) {
    const PaceCase &c = GetParam();
    const double last = 5000.0;
    const double period = 1.0 / (c.speed * 60.0);
    window._next_frame_time = last;
    // Puts the clock so that the new deadline, last + period, lies c.ahead beyond it. For
    // ahead_16_9_ms the deadline is 5000.016667 and the clock 4999.999767; the 16.9 ms between are
    // cut to "delay 16". A negative value puts the clock past the deadline.
    log.now = last + period - c.ahead;
    EXPECT_TRUE(window.frame_limiter(c.speed));
    EXPECT_EQ(log.calls, c.calls);
    // Compared exactly, so the period above has to be computed as the window does it; another
    // order of operations may differ in the last bit.
    EXPECT_EQ(window._next_frame_time, c.deadline_is_now ? log.now : last + period);
}

// Waits are cut to whole milliseconds: 8.33 gives 8, 3.33 gives 3, and 0.4 still calls delay with
// 0. Exactly on the deadline counts as late, so there is no sleep and the deadline restarts from
// now.
INSTANTIATE_TEST_SUITE_P(Deadlines, Pacing,
                         ::testing::Values(PaceCase{"ahead_16_9_ms", 1, 0.0169, {"delay 16"}, false},
                                           PaceCase{"ahead_0_4_ms", 1, 0.0004, {"delay 0"}, false},
                                           PaceCase{"a_whole_period_ahead", 1, PERIOD, {"delay 16"}, false},
                                           PaceCase{
                                               "speed_2_half_the_period", 2, 1.0 / 120.0, {"delay 8"}, false},
                                           PaceCase{"speed_5", 5, 1.0 / 300.0, {"delay 3"}, false},
                                           PaceCase{"on_the_deadline", 1, 0.0, {}, true},
                                           PaceCase{"late_50_ms", 1, -0.050, {}, true},
                                           PaceCase{"late_a_second", 3, -1.0, {}, true}),
                         casenames::ByName());

TEST_F(RecordedWindow, LateFramesAreNotMadeUp) {
    log.now = 100.0;
    window.frame_limiter(1);
    log.now = 100.0 + 0.050; // a frame that took 50 ms
    window.frame_limiter(1);
    EXPECT_EQ(window._next_frame_time, log.now);
    // The frame due at 100.0167 came at 100.050, so the deadline moved to 100.050. The next one is
    // 100.0667, and from a clock of 100.054 that leaves 12.67 ms, hence "delay 12". Had the lost
    // time been caught up, there would be no sleep.
    log.now += 0.004; // the next one is paced from there
    window.frame_limiter(1);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"delay 12"}));
}

TEST_F(RecordedWindow, BelowSpeedOneThereIsNoPacing) {
    log.now = 50.0;
    // Already in the past, so any pacing would show up as a changed deadline. False tells the
    // caller that no pacing took place, and both zero and negative speeds give it.
    window._next_frame_time = 49.0;
    EXPECT_FALSE(window.frame_limiter(0));
    EXPECT_FALSE(window.frame_limiter(-3));
    EXPECT_TRUE(log.calls.empty());
    EXPECT_EQ(window._next_frame_time, 49.0);
}

// The deadline and the clock are doubles: after a long uptime a frame still
// waits a whole period (a 32-bit float grid is 8 ms wide near 100 000 s).
class LongUptime : public RecordedWindow, public ::testing::WithParamInterface<double> {};

TEST_P(LongUptime, EveryFrameStillWaitsItsPeriod) {
    const double start = GetParam();
    log.now = start;
    window.frame_limiter(1);
    for (int frame = 0; frame < 6; ++frame) {
        log.now = window._next_frame_time; // each sleep ended on its deadline
        window.frame_limiter(1);
    }
    // The first call only sets the deadline, so seven calls give six sleeps, each 16.67 ms cut to
    // 16.
    EXPECT_EQ(log.calls, (std::vector<std::string>(6, "delay 16")));
    // Near 1e8 neighbouring doubles are about 1.5e-8 s apart, so the rounding of six additions
    // stays well inside the tolerance.
    EXPECT_NEAR(window._next_frame_time - start, 6 * PERIOD, 1e-6);
}

// Test names may not contain a dot, so the clock is turned into an integer first: 1.0e5 becomes
// at_100000_s.
INSTANTIATE_TEST_SUITE_P(Clocks, LongUptime, ::testing::Values(1.0e5, 3.0e6, 1.0e8),
                         [](const auto &info) { return "at_" + std::to_string(int64_t(info.param)) + "_s"; });

TEST_F(RecordedWindow, TenSecondsOfFramesTakeTenSeconds) {
    // Sleeps are whole milliseconds, a little short; the deadlines keep the rate.
    log.now = 777.0;
    log.sleep_moves_clock = true;
    window.frame_limiter(1);
    for (int frame = 0; frame < 600; ++frame) {
        // The first round has 13.67 ms left and sleeps 13, ending 0.67 ms early. The next deadline
        // is counted from the last deadline, not from the clock, so this shortfall is made good
        // and does not grow over 600 frames.
        log.now += 0.003; // the emulation's own work
        window.frame_limiter(1);
    }
    // Cutting the sleeps leaves the clock less than a millisecond or so short at the end, while
    // the deadline itself has moved by 600 periods and needs a far tighter bound.
    EXPECT_NEAR(log.now - 777.0, 10.0, 0.002);
    EXPECT_NEAR(window._next_frame_time - 777.0, 10.0, 1e-9);
}

// ---- the SDL window under the dummy video driver ----------------------------------

// SDL's video is not held by the test, so the window's own hold is the only one.
class DummyWindow : public ::testing::Test {
  protected:
    // Only names the driver; each test opens the window itself. The assertion makes sure that a
    // later zero count is the window's doing.
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
        window.renderer = &screen.renderer;
    }
    // Stops the window even if the test never opened it or stopped it already, then checks that
    // its hold on video is gone.
    void TearDown() override {
        window.stop();
        EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    }
    void open(double scale) {
        // The whole-number scale loses its fraction, while the two sizes keep it: 2.503 gives
        // scale 2 but a width of 400.48, which opens as 400 and not 320.
        window.scale = static_cast<int32_t>(scale);
        window.scaled_width = scale * vindara::COLS;
        window.scaled_height = scale * vindara::ROWS;
        window.open();
    }
    // What the window's renderer shows, as 0xRRGGBB.
    static std::vector<uint32_t> read_back(SDL_Window *w) {
        int width = 0, height = 0;
        SDL_GetWindowSize(w, &width, &height);
        std::vector<uint32_t> pixels(size_t(width) * height);
        SDL_Renderer *r = SDL_GetRenderer(w);
        // The pitch is in bytes, four to a pixel. On failure the empty result then fails the size
        // check in expect_quarters.
        if (!r || SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_RGB888, pixels.data(), width * 4) != 0)
            return {};
        // This format leaves the top byte unused, so it is cleared before colours are compared.
        for (uint32_t &p : pixels) p &= 0xFFFFFF;
        return pixels;
    }
    static void expect_quarters(const std::vector<uint32_t> &pixels, int w, int h) {
        // Must stop here on a wrong size, because the probes below index row by row without a
        // check of their own.
        ASSERT_EQ(pixels.size(), size_t(w) * h);
        for (const auto &p : window_fixture::quarter_probes(w, h))
            EXPECT_EQ(pixels[size_t(p.y) * w + p.x], p.colour) << "at " << p.x << "," << p.y;
    }

    // Declared before the window, so the screen and the recorder are still there when the window
    // is destroyed.
    window_fixture::QuarterScreen screen;
    HostRecorder host;
    WindowSDL2 window;
};

struct SizeCase {
    const char *name;
    double scale;
    int width, height;
};

void PrintTo(const SizeCase &c, std::ostream *os) {
    *os << c.name << " {scale=" << c.scale << ", width=" << c.width << ", height=" << c.height << "}";
}

class DummyWindowSize : public DummyWindow, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(DummyWindowSize, OpensAtTheScaledResolution) {
    const SizeCase &c = GetParam();
    open(c.scale);
    // Finding the window by this id also proves that it got the id whose focus events the pump
    // listens to.
    SDL_Window *w = SDL_GetWindowFromID(vindara::FOCUS_WINDOW_ID);
    ASSERT_NE(w, nullptr);
    int width = 0, height = 0;
    SDL_GetWindowSize(w, &width, &height);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    EXPECT_STREQ(SDL_GetWindowTitle(w), "Zemno");
    EXPECT_TRUE(SDL_GetWindowFlags(w) & SDL_WINDOW_RESIZABLE);
    EXPECT_TRUE(SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN);
}

INSTANTIATE_TEST_SUITE_P(Scales, DummyWindowSize,
                         ::testing::Values(SizeCase{"scale_3", 3, 480, 432}, SizeCase{"scale_1", 1, 160, 144},
                                           SizeCase{"scale_2_5", 2.5, 400, 360},
                                           SizeCase{"scale_2_503", 2.503, 400, 360}),
                         casenames::ByName());

TEST_F(DummyWindow, ASizeBeyondInt32RaisesBeforeSdlStarts) {
    // 20000000 x 160 is 3.2e9 and 20000000 x 144 is 2.88e9, both above the int32 limit of
    // 2147483647.
    window.scaled_width = 20000000.0 * vindara::COLS;
    window.scaled_height = 20000000.0 * vindara::ROWS;
    try {
        window.open();
        FAIL() << "no error";
    } catch (const zemno::Error &e) {
        EXPECT_EQ(e.type(), zemno::ErrorType::Overflow);
        EXPECT_STREQ(e.what(), ostrade::MSG_WINDOW_SIZE_OVERFLOW);
    }
    EXPECT_FALSE(window.is_open());
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

TEST_F(DummyWindow, ShowsTheScreenStretchedOverTheWindowAlsoAfterAResize) {
    open(2);
    SDL_Window *w = SDL_GetWindowFromID(1);
    ASSERT_NE(w, nullptr);
    window.post_tick();
    expect_quarters(read_back(w), 320, 288);

    // A shape far from the screen's own: a picture that kept its proportions would be about 167
    // columns wide, and the corner probes would miss it.
    SDL_SetWindowSize(w, 700, 150);
    EventList events;
    sdl2_event_pump(events); // the renderer learns the new size from SDL's events
    window.post_tick();
    expect_quarters(read_back(w), 700, 150);
}

TEST_F(DummyWindow, WithoutAnAcceleratedRendererItWarnsAndDrawsInSoftware) {
    // The dummy driver has no GL, so this is the software fallback.
    open(1);
    // One matching line is enough, so other log lines do not matter. The message must begin with
    // the fixed text and be longer than its constant, so that it carries something filled in.
    bool warned = false;
    for (const LogLine &l : host.logs)
        warned |= l.logger == "zemno.plugins.vindara" && l.level == zemno::host::WARNING &&
                  l.message.rfind("SDL could not create an accelerated renderer (", 0) == 0 &&
                  l.message.size() > std::string(vindara::LOG_ACCELERATED_FAILED).size();
    EXPECT_TRUE(warned);
    SDL_RendererInfo info{};
    ASSERT_EQ(SDL_GetRendererInfo(SDL_GetRenderer(SDL_GetWindowFromID(1)), &info), 0);
    EXPECT_STREQ(info.name, "software");
}

TEST_F(DummyWindow, TitleReachesSdlAsUtf8) {
    open(1);
    // The letter t may follow \xA9 directly because it is not a hex digit; a letter from a to f
    // there would become part of the escape.
    const std::string title = "Zemno \xE2\x80\x94 \xC3\xA9t\xC3\xA9 (60 fps)";
    window.set_title(title);
    EXPECT_EQ(SDL_GetWindowTitle(SDL_GetWindowFromID(1)), title);
}

TEST_F(DummyWindow, StopTwiceReleasesOnlyVideoAndASecondWindowOpens) {
    // Holds audio on its own count, so that stop is seen to give back video alone and not to shut
    // down all of SDL.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    open(1);
    EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    window.stop();
    window.stop();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    EXPECT_EQ(SDL_GetWindowFromID(1), nullptr);
    EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u); // the sound unit's audio stays up

    // A second front's window is window 1 again, so its focus still counts.
    WindowSDL2 second;
    second.scaled_width = 160;
    second.scaled_height = 144;
    second.open();
    ASSERT_NE(SDL_GetWindowFromID(1), nullptr);
    // Opening a window can queue focus events of its own, which would add to the list, so they are
    // dropped before the one event under test is pushed.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_Event focus = window_event(1, SDL_WINDOWEVENT_FOCUS_GAINED);
    SDL_PushEvent(&focus);
    EventList events;
    second.handle_events(events);
    EXPECT_EQ(describe(events), names({WINDOW_FOCUS}));
    second.stop();
    // Gives back the audio hold taken at the start; TearDown checks only video.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

TEST_F(DummyWindow, ReopeningReplacesTheWindowWhichStaysWindowOne) {
    open(1);
    open(2);
    SDL_Window *w = SDL_GetWindowFromID(1);
    ASSERT_NE(w, nullptr);
    int width = 0, height = 0;
    SDL_GetWindowSize(w, &width, &height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 288);
    // The old window and its hold on video must go before the new one is made. If they overlapped,
    // the new window would get id 2 and its focus events would be ignored.
    EXPECT_EQ(SDL_GetWindowFromID(2), nullptr);
}

// The inner window is never stopped, so its destructor has to release video. The fixture's own
// window stays unopened.
TEST_F(DummyWindow, AWindowDroppedWithoutStopReleasesVideo) {
    {
        WindowSDL2 dropped;
        dropped.scaled_width = 160;
        dropped.scaled_height = 144;
        dropped.open();
        EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    }
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

TEST_F(DummyWindow, AFailedSetUpWarnsWithSdlsMessageAndStaysQuiet) {
    // Replaces the dummy driver set in SetUp. It stays set after this test, which is why the
    // fixtures set theirs again each time.
    setenv("SDL_VIDEODRIVER", "no_such_driver", 1);
    open(3);
    // Exactly one line: set-up ends at the first failure, without a further warning about the
    // renderer.
    ASSERT_EQ(host.logs.size(), 1u);
    EXPECT_EQ(host.logs[0].level, zemno::host::WARNING);
    EXPECT_EQ(host.logs[0].message, "SDL could not start its video subsystem: no_such_driver not available");
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    window.post_tick();
    window.set_title("x");
    // The argument is a speed, not a frame rate: 60 asks for 3600 frames a second.
    EXPECT_TRUE(window.frame_limiter(60)); // pacing needs no window
    EXPECT_TRUE(host.reports.empty());
}

// ---- a real X server ------------------------------------------------------------------

#if ZEMNO_TEST_X11
TEST(XvfbWindow, ShowsTheScreenBufferScaledAndItsTitle) {
    // Declared first and so destroyed last, after the window and the environment settings. A
    // machine without Xvfb skips the test, but a server that fails to start is a failure.
    xvfb::Server server;
    if (!server.installed()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    // Both variables must be set before window.open, when SDL picks its driver and connects.
    xvfb::ScopedEnv display("DISPLAY", server.display().c_str());
    xvfb::ScopedEnv driver("SDL_VIDEODRIVER", "x11");

    window_fixture::QuarterScreen screen;
    WindowSDL2 window;
    window.renderer = &screen.renderer;
    window.scale = 2;
    window.scaled_width = 320;
    window.scaled_height = 288;
    window.open();
    window.set_title("Zemno under Xvfb");

    SDL_SysWMinfo info;
    // SDL reads this field to learn which layout the caller was built with, so it must be filled
    // in before the call.
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(SDL_GetWindowFromID(1), &info)) << SDL_GetError();
    // A connection separate from SDL's, so the pixels and the title are read from the server
    // itself.
    Display *x = XOpenDisplay(server.display().c_str());
    ASSERT_NE(x, nullptr);
    // Frames until the server shows the picture (the window maps asynchronously).
    std::vector<uint32_t> pixels;
    auto shown = [&] {
        // The size is tested first because pixels is empty before the first read, and indexing it
        // then would run out of bounds.
        for (const auto &p : window_fixture::quarter_probes(320, 288))
            if (pixels.size() != 320u * 288u || pixels[size_t(p.y) * 320 + p.x] != p.colour) return false;
        return true;
    };
    // Each round handles events, draws and reads the window again. The outcome is not checked
    // here; the loop below repeats the comparison, so a failure names the probe that differs.
    xvfb::eventually(shown, [&] {
        EventList events;
        window.handle_events(events);
        window.post_tick();
        pixels = xvfb::read_window(x, info.info.x11.window, 320, 288);
    });
    for (const auto &p : window_fixture::quarter_probes(320, 288)) {
        ASSERT_EQ(pixels.size(), 320u * 288u);
        EXPECT_EQ(pixels[size_t(p.y) * 320 + p.x], p.colour) << "at " << p.x << "," << p.y;
    }
    EXPECT_EQ(xvfb::window_name(x, info.info.x11.window), "Zemno under Xvfb");
    XCloseDisplay(x);
    window.stop();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}
#endif

} // namespace
