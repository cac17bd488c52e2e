/*
 * Tests the OpenGL window plug-in at three levels: callbacks called directly on a window that
 * never opened, whole frames over a sink that logs its calls, and, with ZEMNO_TEST_X11, real GLUT
 * windows under an Xvfb server. At each level input ends up in the window's event queue, and the
 * tests read it back through handle_events, which also empties the queue. A key the window cannot
 * take throws when its callback is called directly, but becomes a host report when it arrives
 * during a frame. The tests on real windows share no state with the test process beyond an exit
 * code and stderr text.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "case_names.hpp"
#include "errors.hpp"
#include "host_recorder.hpp"
#include "plugins/lucerno.hpp"
#include "plugins/window_fixture.hpp"
#include "utils_events.hpp"
#include "xvfb.hpp"

#if ZEMNO_TEST_X11
#include <X11/keysym.h>
#endif

using namespace zemno::plugins;
using namespace zemno::utils;
using window_fixture::describe;
using window_fixture::names;

namespace {

// A window that never opened, with an empty queue as an open one has.
struct QueueingWindow : ::testing::Test {
    // Gives the optional queue an empty list. Without it a key that maps to an event would be
    // reported as having nowhere to go, as the UnopenedWindow test shows.
    QueueingWindow() { window.events.emplace(); }
    // Hands the queue over to a fresh list, so a second call returns just what was queued since
    // the first. The press and release checks rely on this to stay apart.
    std::vector<std::string> handed_over() {
        EventList events;
        window.handle_events(events);
        return describe(events);
    }
    WindowOpenGL window;
};

// ---- the keyboard tables ------------------------------------------------------

struct CharCase {
    const char *name;
    uint8_t key;
    // An empty list means that this direction must queue nothing, not that it goes unchecked.
    std::vector<int32_t> press, release;
};

// "[PRESS_BUTTON_A]", event codes by name.
std::string event_list(const std::vector<int32_t> &codes) {
    std::string text = "[";
    // The separator goes in front of each item but the first, so no codes give "[]" and two give
    // "[X, Y]".
    for (size_t i = 0; i < codes.size(); ++i)
        text += (i ? ", " : "") + window_fixture::event_name(codes[i]);
    return text + "]";
}

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CharCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const CharCase &c, std::ostream *os) {
    *os << c.name << " {key=" << int(c.key) << ", press=" << event_list(c.press)
        << ", release=" << event_list(c.release) << "}";
}

// Written apart from the tables: what each character queues down and up.
const CharCase CHAR_CASES[] = {
    {"a", 'a', {PRESS_BUTTON_A}, {RELEASE_BUTTON_A}},
    {"s", 's', {PRESS_BUTTON_B}, {RELEASE_BUTTON_B}},
    {"escape", 27, {QUIT}, {}},
    {"space", ' ', {PRESS_SPEED_UP}, {RELEASE_SPEED_UP}},
    {"i", 'i', {SCREEN_RECORDING_TOGGLE}, {}},
    {"backspace", 8, {PRESS_BUTTON_SELECT}, {RELEASE_BUTTON_SELECT}},
    {"carriage_return", 13, {PRESS_BUTTON_START}, {RELEASE_BUTTON_START}},
    {"z", 'z', {}, {STATE_SAVE}},
    {"x", 'x', {}, {STATE_LOAD}},
    {"o", 'o', {}, {SCREENSHOT_RECORD}},
    {"capital_a", 'A', {}, {}},
    {"capital_s", 'S', {}, {}},
    {"p", 'p', {}, {}},
    {"comma", ',', {}, {}},
    {"period", '.', {}, {}},
    {"line_feed", 10, {}, {}},
    {"nul", 0, {}, {}},
    {"delete", 127, {}, {}},
};

// WithParamInterface adds the parameter alone. TestWithParam would bring in a second
// ::testing::Test base beside the one from QueueingWindow.
class CharKeys : public QueueingWindow, public ::testing::WithParamInterface<CharCase> {};

// The hand-over between the two calls empties the queue, so a key that acts on the wrong edge
// shows up. For 'z' the first list must be empty and the second must hold STATE_SAVE.
TEST_P(CharKeys, PressAndReleaseQueueTheirEvents) {
    const CharCase &c = GetParam();
    window._key(c.key, 10, 20);
    EXPECT_EQ(handed_over(), describe(EventList(c.press.begin(), c.press.end()))) << "press";
    window._keyUp(c.key, -1, 99999); // the mouse position plays no part
    EXPECT_EQ(handed_over(), describe(EventList(c.release.begin(), c.release.end()))) << "release";
}

INSTANTIATE_TEST_SUITE_P(Keys, CharKeys, ::testing::ValuesIn(CHAR_CASES), casenames::ByName());

struct SpecialCase {
    const char *name;
    // Wide enough for codes outside a byte, because the callback takes an int32_t and checks the
    // range itself.
    int32_t key;
    std::vector<int32_t> press, release;
};

void PrintTo(const SpecialCase &c, std::ostream *os) {
    *os << c.name << " {key=" << c.key << ", press=" << event_list(c.press)
        << ", release=" << event_list(c.release) << "}";
}

// The arrows use GLUT's codes 100 to 103. The last two rows are the ends of the signed byte range:
// they queue nothing, yet must not throw, while 128 and -129 do so in the overflow test below.
const SpecialCase SPECIAL_CASES[] = {
    {"up", 101, {PRESS_ARROW_UP}, {RELEASE_ARROW_UP}},
    {"down", 103, {PRESS_ARROW_DOWN}, {RELEASE_ARROW_DOWN}},
    {"left", 100, {PRESS_ARROW_LEFT}, {RELEASE_ARROW_LEFT}},
    {"right", 102, {PRESS_ARROW_RIGHT}, {RELEASE_ARROW_RIGHT}},
    {"f1", 1, {}, {}},
    {"page_up", 104, {}, {}},
    {"shift_left", 112, {}, {}},
    {"most_negative", -128, {}, {}},
    {"most_positive", 127, {}, {}},
};

class SpecialKeys : public QueueingWindow, public ::testing::WithParamInterface<SpecialCase> {};

// A code that matches no arrow has to pass without an event and without an error, in both
// directions.
TEST_P(SpecialKeys, OnlyTheArrowsQueueEvents) {
    const SpecialCase &c = GetParam();
    window._spec(c.key, 0, 0);
    EXPECT_EQ(handed_over(), describe(EventList(c.press.begin(), c.press.end()))) << "press";
    window._specUp(c.key, 5, 5);
    EXPECT_EQ(handed_over(), describe(EventList(c.release.begin(), c.release.end()))) << "release";
}

INSTANTIATE_TEST_SUITE_P(Keys, SpecialKeys, ::testing::ValuesIn(SPECIAL_CASES), casenames::ByName());

TEST_F(QueueingWindow, AKeyByteBeyondAsciiFailsBeforeAnyComparison) {
    // Both callbacks have the same signature, so one loop over member pointers covers press and
    // release.
    for (auto call : {&WindowOpenGL::_key, &WindowOpenGL::_keyUp}) {
        try {
            (window.*call)(0xE9, 0, 0);
            // FAIL() returns from the test function and throws nothing, so the handler below does
            // not see it and the remaining callback is not tried.
            FAIL() << "no error";
        } catch (const zemno::Error &e) {
            EXPECT_EQ(e.type(), zemno::ErrorType::Value);
            // The wording is that of Python's own ASCII decoding error, so the comparison is on
            // the full text.
            EXPECT_STREQ(e.what(),
                         "'ascii' codec can't decode byte 0xe9 in position 0: ordinal not in range(128)");
            EXPECT_EQ(e.undecodable(), "\xE9"); // the host raises its UnicodeDecodeError for it
        }
    }
    // Covers both failed calls at once: neither may leave an event behind.
    EXPECT_TRUE(handed_over().empty());
}

TEST_F(QueueingWindow, ASpecialKeyBeyondASignedByteOverflows) {
    // 128 and -129 are the first values beyond each end of a signed byte. 357 is 101 + 256, so
    // code that cut it down to a byte would take it for the up arrow instead of failing.
    for (int32_t code : {128, -129, 357}) {
        for (auto call : {&WindowOpenGL::_spec, &WindowOpenGL::_specUp}) {
            try {
                (window.*call)(code, 0, 0);
                FAIL() << "no error for " << code;
            } catch (const zemno::Error &e) {
                EXPECT_EQ(e.type(), zemno::ErrorType::Overflow);
                EXPECT_EQ(e.what(), lucerno::MSG_SPECIAL_KEY_RANGE);
            }
        }
    }
    EXPECT_TRUE(handed_over().empty());
}

// Three callbacks of different kinds share one queue, and the order of the calls is the order of
// the events.
TEST_F(QueueingWindow, HandOverAppendsThePendingKeysOnce) {
    window._key('a', 0, 0);
    window._spec(101, 0, 0);
    window._keyUp('z', 0, 0);
    // Starts with a foreign event to show that the hand-over appends behind what the list already
    // holds.
    EventList events{PAUSE};
    window.handle_events(events);
    EXPECT_EQ(describe(events), names({PAUSE, PRESS_BUTTON_A, PRESS_ARROW_UP, STATE_SAVE}));
    // The queue was emptied by the first hand-over, so the list stays at one foreign event plus
    // three keys.
    window.handle_events(events);
    EXPECT_EQ(events.size(), 4u);
}

TEST(UnopenedWindow, KeysAreReportedNotRaisedAndNothingElseHappens) {
    // Declared before the first key so that it is in place when the reports come in.
    HostRecorder host;
    WindowOpenGL window;
    window._key('a', 0, 0);
    window._specUp(102, 0, 0);
    window._key('q', 0, 0); // matches nothing: nothing to append to, nothing to report
    // 'a' and the release of 102, the right arrow, each map to an event and so miss the queue. 'q'
    // maps to none and adds no report.
    ASSERT_EQ(host.reports.size(), 2u);
    EXPECT_EQ(host.reports[0].context, lucerno::CONTEXT_GLKEYBOARD);
    EXPECT_EQ(host.reports[0].message, lucerno::MSG_NO_EVENTS);
    EXPECT_EQ(host.reports[1].context, lucerno::CONTEXT_GLKEYBOARDSPECIAL);

    // The remaining operations must do nothing on a window without queue or sink: the list comes
    // back with its one event, and a repeated stop is allowed.
    EventList events{QUIT};
    window.handle_events(events);
    window.post_tick();
    window.set_title("x");
    window.stop();
    window.stop();
    // False tells the caller that this window did not pace the frame, so another window may be
    // asked.
    EXPECT_FALSE(window.frame_limiter(1));
    EXPECT_EQ(describe(events), names({QUIT}));
    // Still the two key reports, so none of the calls since then reported anything.
    EXPECT_EQ(host.reports.size(), 2u);
}

// ---- reshape arithmetic ---------------------------------------------------------

struct ReshapeCase {
    const char *name;
    int32_t width, height;
    // The zoom expected for this size, from which the test also derives the scaled width and
    // height.
    int32_t zoom;
};

void PrintTo(const ReshapeCase &c, std::ostream *os) {
    *os << c.name << " {width=" << c.width << ", height=" << c.height << ", zoom=" << c.zoom << "}";
}

class Reshape : public ::testing::TestWithParam<ReshapeCase> {};

// The picture is 160 x 144, so the zoom is the smaller of width / 160 and height / 144 in whole
// numbers, and at least 1. For 1000 x 800 that is the smaller of 6 and 5, for 3200 x 289 the
// smaller of 20 and 2. 479 x 431 falls one pixel short of 3 both ways and gives 2.
TEST_P(Reshape, PicksTheLargestWholeZoomThatFits) {
    const ReshapeCase &c = GetParam();
    WindowOpenGL window;
    // The configured scale is set first to prove that a reshape leaves it alone and changes zoom
    // instead.
    window.scale = 3;
    window._glreshape(c.width, c.height);
    EXPECT_EQ(window.zoom, c.zoom);
    EXPECT_EQ(window.scaled_width, c.zoom * 160);
    EXPECT_EQ(window.scaled_height, c.zoom * 144);
    EXPECT_EQ(window.scale, 3);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, Reshape,
    ::testing::Values(ReshapeCase{"w1000_h800", 1000, 800, 5}, ReshapeCase{"w479_h431", 479, 431, 2},
                      ReshapeCase{"w480_h432", 480, 432, 3}, ReshapeCase{"w100_h100", 100, 100, 1},
                      ReshapeCase{"w0_h0", 0, 0, 1}, ReshapeCase{"w160_h10000", 160, 10000, 1},
                      ReshapeCase{"w3200_h289", 3200, 289, 2}, ReshapeCase{"negative", -500, -500, 1}),
    casenames::ByName());

// ---- the window over a recording sink -------------------------------------------

struct SinkLog {
    std::vector<std::string> calls; // "draw at 2", "zoom 3", "title ...", "pass", "close"
    // The pointer of the latest draw, kept to compare addresses and never read through.
    const uint8_t *drawn = nullptr;
    std::vector<lucerno::Input> reported; // handed over at the next pass
    bool open = true;                     // false once closed here or by the window's user
    bool user_closes_in_pass = false;
};

// %g prints a whole zoom without a decimal point, so 2.0 becomes "draw at 2", the text the tests
// compare with.
std::string with_zoom(const char *what, double zoom) {
    char text[48];
    std::snprintf(text, sizeof text, "%s %g", what, zoom);
    return text;
}

// A sink with no GL behind it. Its whole state lives in the SinkLog, so a test can steer it and
// still read what happened after the window has destroyed the sink.
class RecordingSink : public OpenGLSink {
  public:
    explicit RecordingSink(SinkLog &log) : log_(log) {}
    bool is_open() const noexcept override { return log_.open; }
    void draw(const uint8_t *pixels, double zoom) noexcept override {
        log_.calls.push_back(with_zoom("draw at", zoom));
        log_.drawn = pixels;
    }
    void set_zoom(double zoom) noexcept override { log_.calls.push_back(with_zoom("zoom", zoom)); }
    void set_title(const char *title) noexcept override {
        log_.calls.push_back(std::string("title ") + title);
    }
    void event_pass(std::vector<lucerno::Input> &inputs) override {
        log_.calls.push_back("pass");
        // Copies the waiting inputs out and then clears them, so one input reaches one pass and a
        // second frame sees nothing old.
        inputs.insert(inputs.end(), log_.reported.begin(), log_.reported.end());
        log_.reported.clear();
        // Closes after the inputs are handed out, so one pass can deliver keys and end the window.
        // No "close" is logged here, which keeps the user's closing distinct from a close() made
        // by the window.
        if (log_.user_closes_in_pass) log_.open = false;
    }
    // Logs even when already closed, so a window that closed its sink twice would show two
    // entries.
    void close() noexcept override {
        log_.calls.push_back("close");
        log_.open = false;
    }

  private:
    // A reference, because the window owns the sink. The log has to outlive the window, whose
    // destructor may still call close().
    SinkLog &log_;
};

using In = lucerno::Input;

class RecordedOpenGLWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        // Renderer and scale go in before open(), because opening already sends the sink the zoom
        // taken from the scale.
        window.renderer = &screen.renderer;
        window.scale = 2;
        window.open(std::make_unique<RecordingSink>(log));
    }
    std::vector<std::string> handed_over() {
        EventList events;
        window.handle_events(events);
        return describe(events);
    }
    // The order of these members matters: the window is destroyed first, while the renderer it
    // points to and the log its sink writes to still exist.
    window_fixture::QuarterScreen screen;
    SinkLog log;
    WindowOpenGL window;
};

TEST_F(RecordedOpenGLWindow, OpensAtThePixelZoomOfItsScaleWithAnEmptyQueue) {
    EXPECT_TRUE(window.is_open());
    // The zoom is the sole call, so opening neither draws nor runs an event pass.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"zoom 2"}));
    EXPECT_EQ(window.zoom, 2);
    // An ASSERT, since the next line dereferences the optional.
    ASSERT_TRUE(window.events.has_value());
    EXPECT_TRUE(window.events->empty());
}

TEST_F(RecordedOpenGLWindow, AFrameDrawsTheRenderersBufferThenRunsOnePass) {
    log.calls.clear();
    window.post_tick();
    EXPECT_EQ(log.calls, (std::vector<std::string>{"draw at 2", "pass"}));
    // Compares addresses, so the sink must get the renderer's own buffer and not a copy of it.
    EXPECT_EQ(log.drawn, screen.renderer.screenbuffer_raw());

    log.calls.clear();
    // Without a renderer there is nothing to draw, but the pass must still run or the window would
    // stop taking input.
    window.renderer = nullptr;
    window.post_tick();
    EXPECT_EQ(log.calls, (std::vector<std::string>{"pass"}));
}

TEST_F(RecordedOpenGLWindow, APassIsHandledAfterItKeysFirstThenTheLastSizeThenOneRedraw) {
    // An input is its kind, a key code, and two numbers that are the mouse position or, for
    // RESHAPE, the new size. Kinds are mixed on purpose, so that handling them strictly in order
    // of arrival would fail.
    log.reported = {{In::KEY, 'a', 1, 2},     {In::RESHAPE, 0, 1000, 800}, {In::SPECIAL, 101, 0, 0},
                    {In::DISPLAY, 0, 0, 0},   {In::RESHAPE, 0, 480, 432},  {In::KEY_UP, 'z', 0, 0},
                    {In::DISPLAY, 0, 0, 0},   {In::SPECIAL_UP, 101, 0, 0}};
    log.calls.clear();
    window.post_tick();
    // The first reshape would give zoom 5, but the later 480 x 432 replaces it and gives 3, with
    // no "zoom 5" in between. The two DISPLAY inputs fold into one draw, which comes after the
    // zoom and so already uses 3.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"draw at 2", "pass", "zoom 3", "draw at 3"}));
    // Keys keep their order among themselves although reshapes and redraws stood between them.
    EXPECT_EQ(handed_over(), names({PRESS_BUTTON_A, PRESS_ARROW_UP, STATE_SAVE, RELEASE_ARROW_UP}));
    EXPECT_EQ(window.zoom, 3);
    EXPECT_EQ(window.scaled_width, 480);
    EXPECT_EQ(window.scale, 2);

    log.calls.clear();
    window.post_tick(); // handled once
    // The next frame draws at 3, so the new zoom lasts beyond the pass that brought it.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"draw at 3", "pass"}));
    EXPECT_TRUE(handed_over().empty());
}

TEST_F(RecordedOpenGLWindow, ABadKeyFromThePassIsReportedAndTheOthersStillArrive) {
    HostRecorder host;
    // The bad keys stand before and between good ones, so a loop that gave up at the first error
    // would lose both events. 300 is beyond a signed byte.
    log.reported = {
        {In::KEY, 0xE9, 0, 0}, {In::KEY, 's', 0, 0}, {In::SPECIAL_UP, 300, 0, 0}, {In::KEY_UP, 's', 0, 0}};
    window.post_tick();
    EXPECT_EQ(handed_over(), names({PRESS_BUTTON_B, RELEASE_BUTTON_B}));
    ASSERT_EQ(host.reports.size(), 2u);
    // The context names the callback that failed, so the two reports differ although both come
    // from the same pass.
    EXPECT_EQ(host.reports[0].context, lucerno::CONTEXT_KEY);
    EXPECT_EQ(host.reports[0].message,
              "'ascii' codec can't decode byte 0xe9 in position 0: ordinal not in range(128)");
    EXPECT_EQ(host.reports[0].undecodable, "\xE9");
    EXPECT_EQ(host.reports[1].context, lucerno::CONTEXT_SPEC_UP);
    EXPECT_EQ(host.reports[1].message, lucerno::MSG_SPECIAL_KEY_RANGE);
}

TEST_F(RecordedOpenGLWindow, TitleGoesOutAsItsBytes) {
    log.calls.clear();
    // \xC3\xBC is one letter in UTF-8 and must reach the sink as the same two bytes. The space
    // behind it ends the hex escape, which would otherwise take in following hex digits.
    window.set_title("Zemno \xC3\xBC 60 fps");
    EXPECT_EQ(log.calls, (std::vector<std::string>{"title Zemno \xC3\xBC 60 fps"}));
}

TEST_F(RecordedOpenGLWindow, ANoneTitleIsReportedAndTheTitleStays) {
    HostRecorder host;
    log.calls.clear();
    window.set_title(std::nullopt);
    // The sink must not be called at all, since an empty title would replace the one on show.
    EXPECT_TRUE(log.calls.empty());
    ASSERT_EQ(host.reports.size(), 1u);
    EXPECT_EQ(host.reports[0].context, lucerno::CONTEXT_SET_TITLE);
    EXPECT_EQ(host.reports[0].message, ostrade::MSG_NO_TITLE);
}

TEST_F(RecordedOpenGLWindow, KeysOfThePassInWhichTheUserClosedTheWindowStillArriveThenAllIsQuiet) {
    log.user_closes_in_pass = true;
    log.reported = {{In::KEY, 'a', 0, 0}, {In::RESHAPE, 0, 1000, 800}, {In::DISPLAY, 0, 0, 0}};
    log.calls.clear();
    window.post_tick();
    EXPECT_FALSE(window.is_open());
    // The reshape and redraw of that pass reach the sink no more: after "pass" there is neither
    // "zoom 5" nor a second draw.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"draw at 2", "pass"}));
    EXPECT_EQ(handed_over(), names({PRESS_BUTTON_A}));
    EXPECT_EQ(window.zoom, 5); // the size still counts, with nothing left to zoom

    log.calls.clear();
    // This key waits in the log but is never delivered, because a closed window runs no further
    // pass.
    log.reported = {{In::KEY, 'a', 0, 0}};
    window.post_tick();
    window.set_title("x");
    // Called directly, a reshape must also keep from zooming the closed sink.
    window._glreshape(480, 432);
    EXPECT_TRUE(log.calls.empty());
    EXPECT_TRUE(handed_over().empty());
}

// The second stop and the calls after it must find nothing left to act on, so the log holds a
// single "close" and no draw.
TEST_F(RecordedOpenGLWindow, StopClosesOnceAndLeavesAQuietWindow) {
    log.calls.clear();
    window.stop();
    window.stop();
    window.post_tick();
    window.set_title("x");
    EXPECT_FALSE(window.is_open());
    EXPECT_FALSE(window.frame_limiter(1));
    EXPECT_EQ(log.calls, (std::vector<std::string>{"close"}));
}

TEST(RecordedOpenGLWindowLife, DroppedOrReopenedWindowClosesItsSink) {
    // Declared outside the block so that the logs can be read after the window is gone.
    SinkLog first, second;
    {
        WindowOpenGL window;
        window.open(std::make_unique<RecordingSink>(first));
        // Opening again replaces the first sink, which has to be closed in passing. The zoom is 0
        // because no scale was set.
        window.open(std::make_unique<RecordingSink>(second));
        EXPECT_EQ(first.calls, (std::vector<std::string>{"zoom 0", "close"}));
        EXPECT_EQ(second.calls, (std::vector<std::string>{"zoom 0"}));
    }
    // Leaving the block closes the second sink and must not close the first one again.
    EXPECT_EQ(first.calls.size(), 2u);
    EXPECT_EQ(second.calls, (std::vector<std::string>{"zoom 0", "close"}));
}

// ---- opening ----------------------------------------------------------------------

TEST(OpenGLWindow, WithoutOpenGLInTheBuildOpeningFails) {
    if (lucerno::opengl_enabled) GTEST_SKIP() << "this build has OpenGL";
    WindowOpenGL window;
    window.scaled_width = 480;
    window.scaled_height = 432;
    try {
        window.open();
        FAIL() << "opened";
    } catch (const zemno::Error &e) {
        EXPECT_EQ(e.type(), zemno::ErrorType::Generic);
        EXPECT_EQ(e.what(), lucerno::MSG_INIT_FAILED);
    }
    // A failed open leaves the window as it was before: not open and without a queue.
    EXPECT_FALSE(window.is_open());
    EXPECT_FALSE(window.events.has_value());
}

// GLUT starts once per process and stays, so every test that opens a window
// runs in a child process; the child's checks decide its exit status. A child
// that passed exits with a code of its own, as GLUT may end a process with 0.
constexpr int CHILD_PASSED = 17;

// Collects failures as text, because a googletest expectation that fails in a forked child does
// not count in the parent. The exit status and stderr are what gets across.
class ChildChecks {
  public:
    void check(bool ok, const std::string &what) {
        // Goes on after a failure, so one run of the child can list several.
        if (!ok) failures_ += what + "\n";
    }
    // Ends the forked child at once: exit() would run the parent's atexit
    // handlers and static destructors here, GL's and GLUT's among them, while
    // the GL driver's worker threads still run.
    [[noreturn]] void finish() {
        std::fputs(failures_.c_str(), stderr);
        // _exit() does not flush stdio buffers, so the text is pushed out here.
        std::fflush(stderr);
        _exit(failures_.empty() ? CHILD_PASSED : 1);
    }

  private:
    std::string failures_;
};

TEST(OpenGLWindow, NoDisplayRaisesInsteadOfEndingTheProcess) {
    if (!lucerno::opengl_enabled) GTEST_SKIP() << "this build has no OpenGL";
    for (const char *display : {static_cast<const char *>(nullptr), ":31999"}) {
        // The braces run in the child, so the changed DISPLAY and whatever GLUT set up end with
        // it. The empty pattern matches any stderr text and leaves the verdict to the exit code.
        EXPECT_EXIT(
            {
                xvfb::ScopedEnv env("DISPLAY", display);
                ChildChecks checks;
                WindowOpenGL window;
                window.scaled_width = 480;
                window.scaled_height = 432;
                try {
                    window.open();
                    // Reached when open() returned without an error, which is the failure here.
                    checks.check(false, "opened");
                } catch (const zemno::Error &e) {
                    checks.check(e.what() == lucerno::MSG_INIT_FAILED, std::string("message ") + e.what());
                    checks.check(e.type() == zemno::ErrorType::Generic, "type");
                }
                checks.check(!window.is_open() && !window.events, "state after the failure");
                window.post_tick();
                window.stop();
                checks.finish();
            },
            ::testing::ExitedWithCode(CHILD_PASSED), "");
    }
}

#if ZEMNO_TEST_X11
// A window at scale `scale` over the quarter screen, under the test's Xvfb.
struct GlScene {
    explicit GlScene(int32_t scale) {
        // A connection of the test's own, apart from GLUT's. A null name makes Xlib take the
        // server from DISPLAY, which the fixture sets before the fork.
        x = XOpenDisplay(nullptr);
        window.renderer = &screen.renderer;
        window.scale = scale;
        // The window opens at this size, and the tests then look it up by it: scale 2 gives 320 x
        // 288. It therefore has to be set before open().
        window.scaled_width = scale * 160.0;
        window.scaled_height = scale * 144.0;
        window.open();
    }
    ~GlScene() {
        if (x) XCloseDisplay(x);
    }
    // Runs frames until `done` holds (or the patience runs out).
    bool frames_until(const std::function<bool()> &done) {
        return xvfb::eventually(done, [&] {
            // GLUT's events are handled inside a frame, so waiting without running frames would
            // get nowhere.
            window.post_tick();
            // Waits until the server has handled what this connection sent, so the next check does
            // not look too early.
            XSync(x, False);
        });
    }
    // The window of w x h, once it is up, moved wholly onto the screen (GLUT
    // leaves the placing to a window manager, which Xvfb has not).
    Window place(int w, int h) {
        Window win = 0;
        // The lambda keeps the window it found in win, where 0 stands for none yet.
        frames_until([&] { return (win = xvfb::find_window(x, w, h)) != 0; });
        if (win) {
            xvfb::IgnoreErrors ignore(x); // the window may go before the move reaches the server
            XMoveWindow(x, win, 0, 0);
        }
        // Still 0 when the window did not come up in time.
        return win;
    }
    // Whether the window of w x h shows the quarters in the picture of p x q
    // pixels at its lower-left corner, and black above it.
    bool shows_quarters(int w, int h, int p, int q) {
        Window win = xvfb::find_window(x, w, h);
        if (!win) return false;
        pixels = xvfb::read_window(x, win, w, h);
        // Indexing below counts on w * h pixels, so a picture of another size ends the check here.
        if (pixels.size() != size_t(w) * h) return false;
        // Probes are relative to the picture, which sits at the bottom, while rows count from the
        // top. With a 720 high picture in an 800 high window, row y of the picture is row 80 + y.
        for (const auto &probe : window_fixture::quarter_probes(p, q))
            if (pixels[size_t(h - q + probe.y) * w + probe.x] != probe.colour) return false;
        // Pixel 0 is the window's top left corner. It belongs to the picture when the heights
        // match, and otherwise to the strip above it.
        return h == q || pixels[0] == 0;
    }
    void send_key(Window win, int type, KeySym sym) {
        XKeyEvent e{};
        e.type = type;
        e.display = x;
        e.window = win;
        e.root = DefaultRootWindow(x);
        e.time = CurrentTime;
        e.same_screen = True;
        // X key events carry keycodes, not keysyms, so the symbol is translated with the server's
        // own keyboard map.
        e.keycode = XKeysymToKeycode(x, sym);
        // The mask has to match the event type, because the server delivers the event to clients
        // that selected that mask.
        XSendEvent(x, win, True, type == KeyPress ? KeyPressMask : KeyReleaseMask,
                   reinterpret_cast<XEvent *>(&e));
        XSync(x, False);
    }

    Display *x = nullptr;
    // Declared before the window, which points to this renderer and is destroyed first.
    window_fixture::QuarterScreen screen;
    WindowOpenGL window;
    // Keeps the last picture read by shows_quarters, so a test can look at further pixels
    // afterwards.
    std::vector<uint32_t> pixels;
};

class XvfbOpenGL : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!lucerno::opengl_enabled) GTEST_SKIP() << "this build has no OpenGL";
        server_.emplace("1280x1024x24");
        // GTEST_SKIP and a failed ASSERT both return from SetUp and keep the test body from
        // running, so a machine without Xvfb skips while a server that failed to start counts as
        // an error.
        if (!server_->installed()) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_FALSE(server_->display().empty()) << "Xvfb did not start";
        // Set in the parent, so the children forked later inherit it.
        display_.emplace("DISPLAY", server_->display().c_str());
    }
    // Runs `body` on a window at `scale` in a child process.
    static void in_child(int32_t scale, const std::function<void(GlScene &, ChildChecks &)> &body) {
        // The scene is built inside the child, which keeps GLUT out of the test process. finish()
        // does not return, so the scene's destructor does not run.
        EXPECT_EXIT(
            {
                ChildChecks checks;
                GlScene scene(scale);
                body(scene, checks);
                checks.finish();
            },
            ::testing::ExitedWithCode(CHILD_PASSED), "");
    }
    // Declared before display_, so the variable's guard is destroyed while the server it names
    // still exists.
    std::optional<xvfb::Server> server_;
    std::optional<xvfb::ScopedEnv> display_;
};

TEST_F(XvfbOpenGL, DrawsLineZeroAtTheTopWithItsTitleAndASecondWindowOpensAfterStop) {
    in_child(2, [](GlScene &scene, ChildChecks &c) {
        Window win = scene.place(320, 288);
        // Repeats the check over many frames, since the picture appears some time after the window
        // does.
        c.check(scene.frames_until([&] { return scene.shows_quarters(320, 288, 320, 288); }),
                "picture at x2");
        c.check(scene.window.zoom == 2 && scene.window.scaled_width == 320, "zoom after the first reshape");
        // GLUT's connection and the test's reach the server in no set order: wait for what GLUT sent.
        c.check(xvfb::eventually([&] { return xvfb::window_name(scene.x, win) == "Zemno"; }), "initial title");
        scene.window.set_title("Zemno OpenGL 60 fps");
        c.check(scene.frames_until([&] { return xvfb::window_name(scene.x, win) == "Zemno OpenGL 60 fps"; }),
                "title after set_title");
        scene.window.stop();
        scene.window.stop();
        // Waits without running frames, because a stopped window has none to run and the server
        // alone must catch up.
        c.check(xvfb::eventually([&] { return !xvfb::find_window(scene.x, 320, 288); }),
                "window gone after stop");

        GlScene second(1); // GLUT is up already: the same process opens another window
        second.place(160, 144);
        c.check(second.frames_until([&] { return second.shows_quarters(160, 144, 160, 144); }),
                "second window's picture");
        second.window.stop();
    });
}

TEST_F(XvfbOpenGL, KeysArriveThroughGlutAtTheNextHandOver) {
    in_child(1, [](GlScene &scene, ChildChecks &c) {
        Window win = scene.place(160, 144);
        c.check(win != 0, "window");
        // Six inputs of which four map to events: 'q' and F1 match nothing and must leave no trace
        // between the others.
        for (auto [type, sym] : {std::pair{KeyPress, XK_a},
                                 {KeyRelease, XK_a},
                                 {KeyPress, XK_Up},
                                 {KeyPress, XK_q},
                                 {KeyRelease, XK_z},
                                 {KeyPress, XK_F1}})
            scene.send_key(win, type, sym);
        // Lives outside the lambda because handle_events appends, so keys that arrive in different
        // frames add up to the four.
        EventList events;
        scene.frames_until([&] {
            scene.window.handle_events(events);
            return events.size() >= 4;
        });
        c.check(describe(events) == names({PRESS_BUTTON_A, RELEASE_BUTTON_A, PRESS_ARROW_UP, STATE_SAVE}),
                "events: " + ::testing::PrintToString(describe(events)));
    });
}

TEST_F(XvfbOpenGL, AResizedWindowShowsTheLargestWholeZoomAtItsLowerLeft) {
    in_child(3, [](GlScene &scene, ChildChecks &c) {
        Window win = scene.place(480, 432);
        // Waits for the first picture, so that the resize does not run into the window's opening.
        scene.frames_until([&] { return scene.shows_quarters(480, 432, 480, 432); });
        XResizeWindow(scene.x, win, 1000, 800);
        // 1000 / 160 is 6 and 800 / 144 is 5, so the zoom is 5 and the picture 800 x 720. That
        // leaves 200 columns to the right and 80 rows above.
        c.check(scene.frames_until([&] { return scene.shows_quarters(1000, 800, 800, 720); }),
                "picture at x5 in 1000 x 800");
        c.check(scene.window.zoom == 5 && scene.window.scaled_width == 800 &&
                    scene.window.scaled_height == 720,
                "zoom and scaled resolution");
        c.check(scene.window.scale == 3, "scale kept");
        // The last pixel of the bottom row. It lies beside the picture, where the check of the top
        // left corner does not look.
        c.check(scene.pixels[size_t(799) * 1000 + 999] == 0, "black right of the picture");
    });
}

TEST_F(XvfbOpenGL, ClosingTheWindowLeavesTheProcessRunning) {
    in_child(1, [](GlScene &scene, ChildChecks &c) {
        Window win = scene.place(160, 144);
        XEvent e{};
        // Builds the message a window manager sends when its close button is pressed, as there is
        // no manager under Xvfb to do it.
        e.xclient.type = ClientMessage;
        e.xclient.window = win;
        e.xclient.message_type = XInternAtom(scene.x, "WM_PROTOCOLS", False);
        // Format 32 means the data are longs: first the protocol's atom, then a timestamp.
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(scene.x, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(scene.x, win, False, NoEventMask, &e);
        XSync(scene.x, False);
        c.check(scene.frames_until([&] { return !scene.window.is_open(); }), "closed");
        c.check(xvfb::eventually([&] { return !xvfb::find_window(scene.x, 160, 144); }), "window gone");
        EventList events;
        scene.window.handle_events(events);
        // Closing the window must not turn into a QUIT for the emulation.
        c.check(events.empty(), "closing queues no event");
        // These calls come after the close to show that the process survives them. The child must
        // still reach finish() and leave with CHILD_PASSED.
        scene.window.post_tick();
        scene.window.set_title("after close");
        scene.window.stop();
    });
}
#endif

} // namespace
