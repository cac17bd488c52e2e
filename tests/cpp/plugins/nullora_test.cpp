/*
 * Builds a Motherboard from a small ROM written to a temporary folder and checks that
 * WindowDummy::open turns its renderer off only once the window has been given that Motherboard.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/vostra.hpp"
#include "plugin_doubles.hpp"
#include "plugins/nullora.hpp"
#include "romkit.hpp"
#include "temp_dir.hpp"

using zemno::core::Motherboard;
using zemno::plugins::WindowDummy;

TEST(WindowDummy, OpeningSwitchesTheMotherboardsRenderingOff) {
    TempDir dir;
    const std::string rom = dir.file("loop.gb");
    romkit::RomLayout layout;
    layout.code = {0x18, 0xFE}; // JR -2
    romkit::write_rom(rom, layout);
    Motherboard vostra(rom, std::string("zemno_fast"), {0xFFFFFF, 0x999999, 0x555555, 0x000000}, false, false);
    ASSERT_FALSE(vostra.disable_renderer);

    plugin_doubles::OptionsDouble options;
    plugin_doubles::TitleLogDouble titles;
    WindowDummy window(options, titles);
    window.open(); // without a Motherboard there is nothing to switch off
    // Attaching alone must not touch the flag; the window holds the address of a local declared
    // before it, so the Motherboard outlives it.
    window.vostra = &vostra;
    EXPECT_FALSE(vostra.disable_renderer);
    window.open();
    EXPECT_TRUE(vostra.disable_renderer);
}
