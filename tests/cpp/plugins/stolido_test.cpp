#include <gtest/gtest.h>

#include "plugin_doubles.hpp"
#include "plugins/stolido.hpp"
#include "window_fixture.hpp"

using zemno::plugins::DisableInput;
using zemno::utils::EventList;
using window_fixture::describe;
namespace u = zemno::utils;

TEST(DisableInput, LaterPlugInsGetAnEmptyListOfItsOwnEveryFrame) {
    plugin_doubles::OptionsDouble options;
    DisableInput plugin(options);
    EventList events{u::PRESS_BUTTON_A, u::QUIT};
    EventList &dropped = plugin.handle_events(events);
    EXPECT_NE(&dropped, &events);
    EXPECT_TRUE(dropped.empty());
    // The front's list keeps what the windows put into it.
    EXPECT_EQ(describe(events), describe(EventList{u::PRESS_BUTTON_A, u::QUIT}));

    // What a later plug-in appended one frame is gone the next.
    dropped.push_back(u::PASS);
    EventList next{u::PAUSE};
    EXPECT_EQ(&plugin.handle_events(next), &dropped);
    EXPECT_TRUE(dropped.empty());
    EXPECT_TRUE(options.asked.empty());
}
