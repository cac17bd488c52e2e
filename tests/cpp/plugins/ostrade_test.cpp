/*
 * Runs plug-ins whose behaviour hangs on one option or one title call against doubles of the host.
 * The first suite combines a table of six plug-ins with four states of the option: a case fills
 * the options double, builds the plug-in through the table's factory, calls enabled once and
 * compares the answer, the keys read and the reports. The second suite sends titles to the two
 * windows without a display and compares the title log and the reports. In both, a failing host
 * call has to end as a report and not as an exception leaving the plug-in.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "case_names.hpp"
#include "host_recorder.hpp"
#include "plugin_doubles.hpp"
#include "plugins/debug.hpp"
#include "plugins/lullen.hpp"
#include "plugins/nullora.hpp"
#include "plugins/quietta.hpp"
#include "plugins/rewind.hpp"
#include "plugins/stolido.hpp"

using namespace zemno::plugins;
using plugin_doubles::OptionsDouble;
using plugin_doubles::TitleLogDouble;

namespace {

// The rewind plug-in's front, which `enabled` never reaches.
class UnusedFront : public RewindFront {
  public:
    // Throwing makes a stray call visible: the Rewind cases only ask for enabled, so reaching the
    // front would add a report or end the test with an exception.
    bool paused() override { throw std::logic_error("paused"); }
    void _pause() override { throw std::logic_error("_pause"); }
    void set_emulation_speed(int) override { throw std::logic_error("set_emulation_speed"); }
} unused_front;

// A plug-in whose `enabled` is one option: switched on by a flag, or selected
// by one value of "window_type".
struct OptionPlugin {
    const char *name;
    // Takes both doubles so that one signature fits the whole table; the flag plug-ins ignore the
    // title sink. The references must outlive the plug-in that is built.
    std::function<std::unique_ptr<ZemnoPlugin>(PluginOptions &, TitleSink &)> make;
    const char *key;
    const char *selecting; // the value that selects it; none for a flag
    // The context expected in the report when reading the option raises.
    const char *context;
};

const OptionPlugin OPTION_PLUGINS[] = {
    {"AutoPause", [](PluginOptions &o, TitleSink &) { return std::make_unique<AutoPause>(o); }, "autopause", nullptr,
     lullen::CONTEXT_ENABLED},
    {"DisableInput", [](PluginOptions &o, TitleSink &) { return std::make_unique<DisableInput>(o); }, "no_input",
     nullptr, stolido::CONTEXT_ENABLED},
    {"Debug", [](PluginOptions &o, TitleSink &) { return std::make_unique<Debug>(o); }, "debug", nullptr,
     debug::CONTEXT_ENABLED},
    {"Rewind", [](PluginOptions &o, TitleSink &) { return std::make_unique<Rewind>(o, unused_front); }, "rewind",
     nullptr, rewind::CONTEXT_ENABLED},
    {"WindowHeadless", [](PluginOptions &o, TitleSink &t) { return std::make_unique<WindowHeadless>(o, t); },
     "window_type", "headless", quietta::CONTEXT_ENABLED},
    {"WindowDummy", [](PluginOptions &o, TitleSink &t) { return std::make_unique<WindowDummy>(o, t); },
     "window_type", "dummy", nullora::CONTEXT_ENABLED},
};

// What the options hold for the plug-in's key.
enum class Value { ON, OFF, MISSING, FAILS };

struct EnabledCase {
    std::string name;
    // Points into OPTION_PLUGINS, which has static storage, so the copies of a case that
    // GoogleTest keeps stay valid.
    const OptionPlugin *plugin;
    Value value;
};

// Gives 6 x 4 = 24 cases, named by joining plug-in and state, such as "DebugMissing". The names
// have to be unique within the suite.
std::vector<EnabledCase> enabled_cases() {
    std::vector<EnabledCase> out;
    for (const OptionPlugin &p : OPTION_PLUGINS)
        for (auto [value, suffix] : {std::pair{Value::ON, "On"}, std::pair{Value::OFF, "Off"},
                                     std::pair{Value::MISSING, "Missing"}, std::pair{Value::FAILS, "Fails"}})
            out.push_back({std::string(p.name) + suffix, &p, value});
    return out;
}

class Enabled : public testing::TestWithParam<EnabledCase> {};

} // namespace

TEST_P(Enabled, IsTheOptionAndReportsWhatTheHostRaises) {
    HostRecorder host;
    const EnabledCase &c = GetParam();
    OptionsDouble options;
    TitleLogDouble titles;
    // A flag is off when empty; a window type is off with another window's name.
    if (c.value == Value::ON) options.values[c.plugin->key] = c.plugin->selecting ? c.plugin->selecting : "yes";
    // The key is present here, unlike in the MISSING case, which leaves the table empty; both must
    // give false, but by different paths through the double.
    if (c.value == Value::OFF) options.values[c.plugin->key] = c.plugin->selecting ? "SDL2" : "";
    options.fails = c.value == Value::FAILS;
    auto plugin = c.plugin->make(options, titles);

    EXPECT_EQ(plugin->enabled(), c.value == Value::ON);
    // Exactly one read of exactly this key. The double notes the key before it raises, so this
    // also holds for FAILS.
    EXPECT_EQ(options.asked, std::vector<std::string>{c.plugin->key});
    // A raised error counts as "not enabled": the call above returned false, and the error shows
    // up here as a single report.
    if (c.value == Value::FAILS) {
        ASSERT_EQ(host.reports.size(), 1u);
        EXPECT_EQ(host.reports[0].context, c.plugin->context);
        EXPECT_EQ(host.reports[0].message, plugin_doubles::MSG_HOST_FAILED);
    } else {
        EXPECT_TRUE(host.reports.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(OptionPlugins, Enabled, testing::ValuesIn(enabled_cases()), casenames::ByName());

namespace {

struct TitleWindow {
    const char *name;
    // Returns the window base class, because set_title is called through it.
    std::function<std::unique_ptr<ZemnoWindowPlugin>(PluginOptions &, TitleSink &)> make;
    const char *context;
};

class WindowWithoutDisplay : public testing::TestWithParam<TitleWindow> {};

} // namespace

TEST_P(WindowWithoutDisplay, LogsEachTitleAndReportsAFailingLog) {
    HostRecorder host;
    OptionsDouble options;
    TitleLogDouble titles;
    auto window = GetParam().make(options, titles);
    window->set_title("Zémno");
    window->set_title("");
    // An empty title is still a title and is logged like another; only the absent one, tested
    // below, is refused.
    EXPECT_EQ(titles.titles, (std::vector<std::string>{"Zémno", ""}));
    EXPECT_TRUE(host.reports.empty());

    // The double appends the title before it raises, so the list was compared before this point.
    // The call must return normally and leave one report.
    titles.fails = true;
    window->set_title("next");
    ASSERT_EQ(host.reports.size(), 1u);
    EXPECT_EQ(host.reports[0].context, GetParam().context);
    EXPECT_EQ(host.reports[0].message, plugin_doubles::MSG_HOST_FAILED);
    EXPECT_TRUE(options.asked.empty()); // titles do not read the options
}

TEST_P(WindowWithoutDisplay, ReportsANoneTitleAndLogsNothing) {
    HostRecorder host;
    OptionsDouble options;
    TitleLogDouble titles;
    auto window = GetParam().make(options, titles);
    // nullopt stands for the host's None. It has to be caught before the sink is called, which the
    // empty log shows, and it has its own message, distinct from that of a failing host.
    window->set_title(std::nullopt);
    EXPECT_TRUE(titles.titles.empty());
    ASSERT_EQ(host.reports.size(), 1u);
    EXPECT_EQ(host.reports[0].context, GetParam().context);
    EXPECT_EQ(host.reports[0].message, ostrade::MSG_NO_TITLE);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, WindowWithoutDisplay,
    testing::Values(TitleWindow{"WindowHeadless",
                                [](PluginOptions &o, TitleSink &t) { return std::make_unique<WindowHeadless>(o, t); },
                                quietta::CONTEXT_SET_TITLE},
                    TitleWindow{"WindowDummy",
                                [](PluginOptions &o, TitleSink &t) { return std::make_unique<WindowDummy>(o, t); },
                                nullora::CONTEXT_SET_TITLE}),
    casenames::ByName());
