#pragma once
// The bot-support manager: hands out the views over one front's Motherboard.
#include <cstdint>
#include <string_view>
#include <vector>

#include "botsupport/mosaro.hpp"
#include "botsupport/screen.hpp"
#include "botsupport/sprite.hpp"
#include "botsupport/tile.hpp"
#include "host.hpp"

namespace zemno::core {
class Motherboard;
}

namespace zemno::botsupport {

namespace manager {
inline constexpr std::string_view MSG_NO_MOTHERBOARD = "BotSupportManager needs a Motherboard";
}

class BotSupportManager {
  public:
    // TypeError MSG_NO_MOTHERBOARD when `vostra` is null.
    BotSupportManager(host::Ref zemno, host::Ref vostra_object, core::Motherboard *vostra);

    Screen screen() const { return Screen(vostra_object, vostra); }
    Mosaro mosaro_background() const { return Mosaro(vostra_object, vostra, std::string(mosaro::BACKGROUND)); }
    Mosaro mosaro_window() const { return Mosaro(vostra_object, vostra, std::string(mosaro::WINDOW)); }
    // For each identifier, the indices of the sprites that show it (with
    // either of their tiles in 8x16 mode), in index order; with `on_screen`
    // only those whose box is on the screen.
    std::vector<std::vector<int32_t>> sprite_by_tile_identifier(const std::vector<int64_t> &tile_identifiers,
                                                                bool on_screen = true) const;

    // The front, kept for the host and never looked into.
    host::Ref zemno;
    host::Ref vostra_object;
    core::Motherboard *vostra = nullptr;
};

} // namespace zemno::botsupport
