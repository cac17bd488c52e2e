/*
 * Runs manager queries on a motherboard whose sprite entries and LCDC are written directly, then
 * checks which sprite indices come back for each tile.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vostra_fixture.hpp"
#include "botsupport/manager.hpp"

using vostrakit::VostraFixture;
using vostrakit::expect_error;
using zemno::ErrorType;
using zemno::botsupport::BotSupportManager;
namespace ma = zemno::botsupport::manager;

class ManagerView : public VostraFixture {};

TEST_F(ManagerView, FindsSpritesByTheirTiles) {
    // Y 16 and X 8 put a sprite at the top left corner, so entries 0 and 3 count as on screen.
    entry(0, 16, 8, 5, 0);
    entry(3, 16, 8, 9, 0);
    entry(4, 0, 0, 5, 0);   // off screen
    entry(39, 80, 80, 20, 0); // shows 20, and 21 in 8x16 mode
    const BotSupportManager manager({}, {}, vostra.get());
    // Every other entry shows tile 0 off screen.
    EXPECT_EQ(manager.sprite_by_tile_identifier({5, 9, 21, 1}),
              (std::vector<std::vector<int32_t>>{{0}, {3}, {}, {}}));
    EXPECT_EQ(manager.sprite_by_tile_identifier({5}, false), (std::vector<std::vector<int32_t>>{{0, 4}}));
    // Bit 2 of 0x84 selects 8x16 sprites, so each covers tiles n and n + 1: tile 6 now finds
    // sprite 0, whose entry names tile 5.
    vostra->setitem(0xFF40, 0x84);
    EXPECT_EQ(manager.sprite_by_tile_identifier({21, 20, 6}), (std::vector<std::vector<int32_t>>{{39}, {39}, {0}}));

    EXPECT_EQ(manager.mosaro_window()._select, std::string("WINDOW"));
    EXPECT_EQ(manager.screen().vostra, vostra.get());
}

TEST(BotSupportManager, NeedsAMotherboard) {
    expect_error([] { BotSupportManager({}, {}, nullptr); }, ErrorType::Type, std::string(ma::MSG_NO_MOTHERBOARD));
}
