// zemno.botsupport.manager: BotSupportManager, which hands out the bot-support
// views over one front's Motherboard.
#include "botsupport.hpp"

#include <vector>

#include "botsupport/manager.hpp"

namespace nb = nanobind;
using namespace nb::literals;
namespace zb = zemno::bind;
using zemno::botsupport::BotSupportManager;
using zemno::botsupport::Mosaro;
using zemno::botsupport::Screen;
using zemno::botsupport::Sprite;
using zemno::botsupport::Tile;

namespace {

// Binds BotSupportManager to Python, tying a front to its Motherboard and building views from that
// pair. Screen and tile map views come straight from the C++ methods, while sprite and tile call
// the bound Python classes with the Motherboard's host object. The view modules are imported
// during initialisation so that those classes are registered before a method needs them. The
// sprite search converts its argument to integers and its answer to nested lists.
constexpr const char *MANAGER_DOC =
    "Hands out the bot-support views of one emulator: screen(), mosaro_background(), mosaro_window(), "
    "sprite(index), tile(identifier) and sprite_by_tile_identifier(identifiers).";

// Order and duplicates are kept, because the caller matches the answer to the identifiers by
// position.
std::vector<int64_t> identifiers_arg(nb::handle identifiers) {
    std::vector<int64_t> out;
    for (nb::handle i : identifiers) out.push_back(zb::to_int<int64_t>(i));
    return out;
}

} // namespace

NB_MODULE(manager, m) {
    zb::init_module(m);
    m.doc() = "BotSupportManager, the door to the bot-support views of one emulator.";
    nb::module_::import_("zemno.core.vostra");
    for (const char *view : {"zemno.botsupport.screen", "zemno.botsupport.tile", "zemno.botsupport.sprite",
                             "zemno.botsupport.mosaro"})
        nb::module_::import_(view);

    using Refs = zb::HostReferences<BotSupportManager, &BotSupportManager::zemno, &BotSupportManager::vostra_object>;
    nb::class_<BotSupportManager>(m, "BotSupportManager", MANAGER_DOC, nb::type_slots(Refs::slots))
        .def(
            "__init__",
            [](BotSupportManager *self, nb::handle zemno, nb::handle vostra) {
                // The argument is resolved before the placement new, so if this throws, no C++
                // object has been constructed in self.
                zb::MotherboardArg arg = zb::motherboard_arg(vostra);
                // Only arg.object is moved from; arg.vostra is a separate member and can still be
                // read in the same call.
                new (self) BotSupportManager(zb::ref(zemno), std::move(arg.object), arg.vostra);
            },
            "zemno"_a.none(), "vostra"_a.none(),
            "The views of the front `zemno` and its Motherboard `vostra`; the front's botsupport_manager() builds "
            "one.")
        .def("screen", &BotSupportManager::screen, "A new Screen view of the emulator's screen.")
        .def("mosaro_background", &BotSupportManager::mosaro_background,
             "A new Mosaro view of the background tile map.")
        .def("mosaro_window", &BotSupportManager::mosaro_window, "A new Mosaro view of the window tile map.")
        .def(
            "sprite",
            [](const BotSupportManager &self, nb::handle index) {
                // Calling the Python class runs its own __init__, so the index is passed on
                // unconverted and judged there, as if a script had built the Sprite.
                return nb::type<Sprite>()(zb::py(self.vostra_object), index);
            },
            "index"_a.none(), "A new Sprite view of sprite-attribute entry `index` (0..39).")
        .def(
            "tile",
            [](const BotSupportManager &self, nb::handle identifier) {
                return nb::type<Tile>()(zb::py(self.vostra_object), identifier);
            },
            "identifier"_a.none(), "A new Tile view of tile `identifier` (0..383).")
        .def(
            "sprite_by_tile_identifier",
            [](const BotSupportManager &self, nb::handle tile_identifiers, nb::handle on_screen) {
                nb::list found;
                for (const auto &indices :
                     self.sprite_by_tile_identifier(identifiers_arg(tile_identifiers), zb::to_bool(on_screen))) {
                    // The inner list is appended even when it stays empty, which keeps each answer
                    // at the position of its identifier.
                    nb::list sprites;
                    for (int32_t i : indices) sprites.append(i);
                    found.append(sprites);
                }
                return found;
            },
            "tile_identifiers"_a.none(), "on_screen"_a.none() = true,
            "For each of the given tile identifiers, the indices of the sprites that show it (with either of "
            "their tiles in 8x16 mode), as a list per identifier; with on_screen (the default) only the sprites "
            "on the screen:\n\n"
            "    >>> manager.sprite_by_tile_identifier([0, 1])\n"
            "    [[0, 2, 4], []]");
}
