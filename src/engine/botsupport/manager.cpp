/*
 * Finds the sprites that show given tiles by comparing tile numbers across one Sprite view per
 * attribute entry. The views are built once per call, so one set of snapshots answers for the
 * whole list of identifiers.
 */
#include "botsupport/manager.hpp"

#include <string>

#include "errors.hpp"

namespace zemno::botsupport {

BotSupportManager::BotSupportManager(host::Ref zemno_, host::Ref vostra_object_, core::Motherboard *vostra_)
    : zemno(std::move(zemno_)), vostra_object(std::move(vostra_object_)), vostra(vostra_) {
    if (!vostra) raise(ErrorType::Type, std::string(manager::MSG_NO_MOTHERBOARD));
}

std::vector<std::vector<int32_t>>
BotSupportManager::sprite_by_tile_identifier(const std::vector<int64_t> &tile_identifiers, bool on_screen) const {
    if (!vostra) raise(ErrorType::Type, std::string(manager::MSG_NO_MOTHERBOARD));
    std::vector<Sprite> sprites;
    sprites.reserve(constants::SPRITES);
    for (int i = 0; i < constants::SPRITES; ++i) sprites.emplace_back(vostra_object, vostra, i);

    std::vector<std::vector<int32_t>> found(tile_identifiers.size());
    // In 8x16 mode an entry with tile 4 is found under identifiers 4 and 5; a repeated identifier
    // gets its own full list.
    for (size_t n = 0; n < tile_identifiers.size(); ++n)
        for (const Sprite &s : sprites) {
            if (on_screen && !s.on_screen) continue;
            for (int t = 0; t < s.tile_count; ++t)
                if (s.tile_identifiers[t] == tile_identifiers[n]) {
                    found[n].push_back(s.sprite_index);
                    // A sprite's two tile numbers differ by one, so one match settles it.
                    break;
                }
        }
    return found;
}

} // namespace zemno::botsupport
