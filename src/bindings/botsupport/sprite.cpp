// zemno.botsupport.sprite: Sprite, the view of one sprite-attribute entry.
#include "botsupport.hpp"

#include "botsupport/sprite.hpp"

namespace nb = nanobind;
using namespace nb::literals;
namespace zb = zemno::bind;
namespace sp = zemno::botsupport::sprite;
namespace c = zemno::botsupport::constants;
using zemno::botsupport::Sprite;

namespace {

constexpr const char *MODULE_DOC = "This class presents the sprites held in OAM (object attribute memory) to make "
                                   "screen events easier to interpret for bots and learning agents.";

constexpr const char *SPRITE_DOC =
    "This class presents the sprites held in OAM (object attribute memory) to make screen events easier to "
    "interpret for bots and learning agents.\n\n"
    "Sprites serve for player and enemy characters, because only they have transparency and move at pixel "
    "precision, while tile maps sit on an 8x8 grid without transparency. A sprite's image refers back to one "
    "or two tiles, and the tile a sprite shows can change on every tick, so check tile_identifier again.\n\n"
    "Knowing the tile identifiers of players, enemies and power-ups, a script finds them with the bot-support "
    "manager's sprite_by_tile_identifier.";

// The shape property and text_form share this function and the next one, so both build the same
// default values.
const auto default_shape = [](const Sprite &s) { return nb::make_tuple(sp::WIDTH, s.height); };
const auto default_tiles = [](const Sprite &s) {
    nb::list tiles;
    // Casting needs the Python type of Tile to be registered already, which the import of
    // zemno.botsupport.tile below takes care of.
    for (int i = 0; i < s.tile_count; ++i) tiles.append(nb::cast(s.tile(i)));
    return tiles;
};

// Reads tiles and shape through object_member with the same defaults as the properties. Entry 3 at
// column 20, row 30 with the single tile 5 gives "Sprite [3]: Position: (20, 30), Shape: (8, 8),
// Tiles: (Tile: 5), On screen: True". The index comes from _sprite_index, a different member from
// the one behind the sprite_index property.
std::string text_form(Sprite &s) {
    nb::object tiles = zb::object_member(s, &Sprite::tiles, default_tiles);
    std::string shown;
    for (nb::handle t : tiles) {
        if (!shown.empty()) shown += ", ";
        shown += zb::str_text(t);
    }
    nb::object shape = zb::object_member(s, &Sprite::shape, default_shape);
    return "Sprite [" + std::to_string(s._sprite_index) + "]: Position: (" + std::to_string(s.x) + ", " +
           std::to_string(s.y) + "), Shape: " + zb::str_text(shape) + ", Tiles: (" + shown +
           "), On screen: " + (s.on_screen ? "True" : "False");
}

} // namespace

NB_MODULE(sprite, m) {
    zb::init_module(m);
    m.doc() = MODULE_DOC;
    nb::module_::import_("zemno.core.vostra");
    zb::import_names(m, "zemno.core.lcd", {"LCDCRegister"});
    zb::import_names(m, "zemno.botsupport.constants", {"LCDC_OFFSET", "OAM_OFFSET", "SPRITES"});
    // Also registers the Tile class with nanobind; without it default_tiles could not turn its
    // tiles into Python objects.
    zb::import_names(m, "zemno.botsupport.tile", {"Tile"});

    using Refs = zb::HostReferences<Sprite, &Sprite::vostra_object, &Sprite::shape, &Sprite::tiles>;
    // Refs names the members that hold host objects: the machine's object and the values behind
    // shape and tiles. A further member of that kind belongs in this list too.
    auto cls = nb::class_<Sprite>(m, "Sprite", SPRITE_DOC, nb::type_slots(Refs::slots));
    cls.def(
        "__init__",
        [](Sprite *self, nb::handle vostra, nb::handle sprite_index) {
            // Tested on the Python value before any conversion, so the message shows the index as
            // the script passed it, and only when assertions are enabled. A bad index is reported
            // ahead of a bad `vostra`.
            if (zb::assertions_enabled() && !zb::in_range(sprite_index, 0, c::SPRITES))
                zb::assertion_error(std::string(sp::MSG_INDEX_OUT_OF_RANGE) +
                                    zb::str_text(sprite_index) +
                                    std::string(sp::MSG_INDEX_OUT_OF_RANGE_TAIL) + std::to_string(c::SPRITES) + ")");
            zb::MotherboardArg arg = zb::motherboard_arg(vostra);
            // Converted before the placement new, so a value that is no integer raises while there
            // is still no Sprite to destroy.
            const int64_t index = zb::to_int<int64_t>(sprite_index);
            new (self) Sprite(std::move(arg.object), arg.vostra, index);
        },
        "vostra"_a.none(), "sprite_index"_a.none(),
        "A snapshot of sprite-attribute entry `sprite_index` (0 to 39) of the Motherboard `vostra`, read now; "
        "later moves of the sprite need a new view.");
    // What the entry held when the view was built; writing a property changes only this object.
    zb::def_int32_member(cls, "_offset", &Sprite::_offset);
    zb::def_int32_member(cls, "sprite_index", &Sprite::sprite_index, "The index of the entry, 0 to 39.");
    // Signed, as the value can be negative: entry byte 16 gives row 0, while byte 0 gives -16,
    // which puts even a 16-pixel-high box on rows -16 to -1, wholly above the screen.
    zb::def_int32_member(cls, "y", &Sprite::y, "The screen row of the sprite's top edge: entry byte 0 minus 16.");
    // Entry byte 8 gives column 0, and byte 0 gives -8, a box on columns -8 to -1, just off the
    // left edge.
    zb::def_int32_member(cls, "x", &Sprite::x, "The screen column of the sprite's left edge: entry byte 1 minus 8.");
    zb::def_int32_member(cls, "tile_identifier", &Sprite::tile_identifier,
                         "The number of the (first) tile the sprite shows, 0 to 255: entry byte 2.");
    zb::def_bool_member(cls, "attr_obj_bg_priority", &Sprite::attr_obj_bg_priority,
                        "Bit 7 of the attribute byte: the sprite is drawn behind the background.");
    zb::def_bool_member(cls, "attr_y_flip", &Sprite::attr_y_flip,
                        "Bit 6 of the attribute byte: the sprite is flipped vertically.");
    zb::def_bool_member(cls, "attr_x_flip", &Sprite::attr_x_flip,
                        "Bit 5 of the attribute byte: the sprite is flipped horizontally.");
    zb::def_bool_member(cls, "attr_palette_number", &Sprite::attr_palette_number,
                        "Bit 4 of the attribute byte: the sprite is drawn with the second object palette.");
    zb::def_object_member(cls, "shape", &Sprite::shape, &PyTuple_Type, "tuple", default_shape,
                          "(width, height) in pixels: (8, 8), or (8, 16) in the LCD's 8x16 sprite mode.");
    zb::def_object_member(cls, "tiles", &Sprite::tiles, &PyList_Type, "list", default_tiles,
                          "The Tile views of the tiles the sprite shows: one, or two in 8x16 mode.");
    // A stored flag like the others, not worked out from x and y when read. With x at -7 the box
    // still covers column 0, so the sprite counts as on screen if its rows do too.
    zb::def_bool_member(cls, "on_screen", &Sprite::on_screen,
                        "True when some pixel of the sprite's box lies on the 160 x 144 screen.");

    // Only the entry's offset is compared: two snapshots of one entry taken at different ticks are
    // equal even if the sprite has moved in between.
    cls.def("__eq__", [](const Sprite &s, nb::handle other) {
        return zb::equal_by_attribute(nb::int_(s._offset), other, "_offset");
    });
    cls.def("__ne__", [](const Sprite &s, nb::handle other) {
        return zb::not_equal_by_attribute(nb::int_(s._offset), other, "_offset");
    });
    // Adding __eq__ to a finished class leaves the inherited identity hash in place, so it is
    // removed by hand. Equal sprites would otherwise hash differently, and _offset can be written.
    cls.attr("__hash__") = nb::none();
    cls.def("__repr__", &text_form);
    cls.def("__str__", &text_form);

    // Works on Python integers through the number protocol, so the width of `val` has no limit.
    // For 0xA0, bit 5 gives 0xA0 >> 5 = 5 and 5 & 1 = 1, while bit 6 gives 2 & 1 = 0. A negative
    // `bit` raises ValueError from the shift, passed on by the check after it.
    m.def(
        "_bit",
        [](nb::handle val, nb::handle bit) {
            nb::object shifted = nb::steal(PyNumber_Rshift(val.ptr(), bit.ptr()));
            if (!shifted.is_valid()) throw nb::python_error();
            nb::object result = nb::steal(PyNumber_And(shifted.ptr(), nb::int_(1).ptr()));
            if (!result.is_valid()) throw nb::python_error();
            return result;
        },
        "val"_a.none(), "bit"_a.none(), "Bit `bit` of `val`: (val >> bit) & 1.");
}
