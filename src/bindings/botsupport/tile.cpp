// zemno.botsupport.tile: Tile, the view of one tile of tile data.
#include "botsupport.hpp"

#include <nanobind/ndarray.h>

#include <cstring>

#include "botsupport/tile.hpp"

namespace nb = nanobind;
using namespace nb::literals;
namespace zb = zemno::bind;
namespace tl = zemno::botsupport::tile;
namespace c = zemno::botsupport::constants;
using zemno::botsupport::Tile;

namespace {

nb::handle module_handle; // this module, for its `np` and `Image` at call time

constexpr const char *TILE_DOC =
    "One of the 384 tiles of tile data in video memory, named by its tile identifier 0..383. The pixels are "
    "decoded from video memory, the background palette and the configured colours at every call, so they "
    "follow the running game.";

// image_data's result: a new, writable (8, 8) uint32 array of pixel words, row first.
nb::object pixel_words(const Tile &t) {
    const Tile::Pixels pixels = t.image_data();
    nb::object np = module_handle.attr("np");
    nb::object array = np.attr("zeros")(nb::make_tuple(tl::HEIGHT, tl::WIDTH), "dtype"_a = np.attr("uint32"));
    // The type, shape and order asked for here match the array just made, so `words` refers to its
    // memory and the copy below lands in `array`. Were they to differ, nanobind could hand back a
    // converted copy and `array` would stay zero.
    auto words = nb::cast<nb::ndarray<uint32_t, nb::shape<tl::HEIGHT, tl::WIDTH>, nb::c_contig>>(array);
    // Copies the whole 8 x 8 block at once, 64 words of 4 bytes or 256 bytes, which relies on the
    // pixels lying row after row without gaps.
    std::memcpy(words.data(), pixels.data(), sizeof pixels);
    return array;
}

// The pixels as image_ndarray and image take them: through an override of image_data, if any.
nb::object image_data_of(zb::Self<Tile> self) {
    // The object is empty, and so false, when no subclass replaces image_data.
    if (nb::object image_data = zb::script_override(self.h, nb::type<Tile>(), "image_data")) return image_data();
    return pixel_words(*self.p);
}

} // namespace

NB_MODULE(tile, m) {
    zb::init_module(m);
    m.doc() = "Tile, the bot-support view of one tile of tile data in video memory.";
    nb::module_::import_("zemno.core.vostra");
    nb::module_::import_("zemno.core.lcd");
    module_handle = m;

    m.attr("logger") = nb::module_::import_("logging").attr("getLogger")(tl::logger.name());
    zb::import_pillow(m);
    m.attr("np") = nb::module_::import_("numpy");
    zb::import_names(m, "zemno.utils", {"color_code"});
    zb::import_names(m, "zemno.botsupport.constants", {"LOW_TILEDATA", "VRAM_OFFSET"});

    using Refs = zb::HostReferences<Tile, &Tile::vostra_object, &Tile::shape>;
    auto cls = nb::class_<Tile>(m, "Tile", TILE_DOC, nb::type_slots(Refs::slots));
    cls.def(
        "__init__",
        [](Tile *self, nb::args args, nb::kwargs kwargs) {
            // The arguments arrive as a bare tuple and dictionary and are matched to the two names
            // here; nb::sig below supplies the signature that help() shows in place of *args,
            // **kwargs.
            const auto [vostra, identifier] =
                zb::parse_args<2>("__init__", args, kwargs, {"vostra", "identifier"});
            zb::MotherboardArg arg = zb::motherboard_arg(vostra);
            // Comes after the check of `vostra`, so a wrong machine is reported first, the reverse
            // of Sprite's order.
            if (zb::assertions_enabled() && !zb::in_range(identifier, 0, c::TILES))
                zb::assertion_error(std::string(tl::MSG_IDENTIFIER_OUT_OF_RANGE));
            // The host's arithmetic, so that a fractional identifier gives a truncated address.
            nb::object address = nb::int_(c::LOW_TILEDATA) + nb::int_(tl::BYTES) * nb::borrow(identifier);
            new (self) Tile(Tile::at_address(std::move(arg.object), arg.vostra, zb::to_int_trunc<int32_t>(address)));
        },
        nb::sig("def __init__(self, vostra: object, identifier: int) -> None"),
        "A view of tile `identifier` (0 to 383) in the video memory of the Motherboard `vostra`.");
    // The two numbers are independent once built: decoding and equality use the address alone.
    zb::def_int32_member(cls, "tile_identifier", &Tile::tile_identifier,
                         "The tile's number, 0 to 383; the text form shows it.");
    zb::def_int32_member(cls, "data_address", &Tile::data_address,
                         "The bus address of the tile's 16 data bytes (0x8000 + 16 x identifier); decoding and "
                         "equality use it.");
    zb::def_object_member(
        cls, "shape", &Tile::shape, &PyTuple_Type, "tuple",
        [](const Tile &) { return nb::make_tuple(tl::WIDTH, tl::HEIGHT); },
        "(width, height) in pixels, (8, 8): informative only. Takes a tuple or None; deleting it stores None.");

    // Bound to pixel_words and not to image_data_of, so an override that calls the base image_data
    // gets the decoded pixels instead of being called again.
    cls.def(
        "image_data", [](const Tile &t) { return pixel_words(t); },
        "The 8 x 8 pixels as a new NumPy array of 32-bit words (0xFF000000 | configured colour), row first, "
        "decoded with the background palette BGP now.");
    cls.def(
        "image_ndarray",
        [](zb::Self<Tile> self) {
            nb::object np = module_handle.attr("np");
            // The view turns each row of 8 words into 32 bytes without copying, and reshape splits
            // them into 8 pixels of 4, so the result shares memory with the array from image_data.
            // On a little-endian machine the word 0xFF112233 reads as 0x33, 0x22, 0x11, 0xFF. An
            // override must supply 256 bytes in all, or reshape raises.
            return np.attr("asarray")(image_data_of(self)).attr("view")(np.attr("uint8")).attr("reshape")(
                tl::HEIGHT, tl::WIDTH, 4);
        },
        "The pixels as a NumPy array of unsigned bytes, shape (8, 8, 4): row, column, byte of the pixel word. "
        "On little-endian machines (x86, ARM) the bytes are blue, green, red, 0xFF of the configured colour.");
    cls.def(
        "image",
        [](zb::Self<Tile> self) -> nb::object {
            // Checked before any decoding, so a missing Pillow costs no more than a log entry.
            nb::object image = zb::pillow(module_handle);
            if (image.is_none()) {
                tl::logger.error("%s", tl::LOG_NO_PILLOW);
                return nb::none();
            }
            // Takes the words straight from image_data, so an override of image_ndarray has no
            // effect on the image, whereas Screen builds its image from screen_ndarray. Pillow
            // needs exactly 8 * 8 * 4 = 256 bytes here.
            nb::object bytes = nb::steal(PyBytes_FromObject(image_data_of(self).ptr()));
            if (!bytes.is_valid()) throw nb::python_error();
            return image.attr("frombytes")("RGBA", nb::make_tuple(tl::WIDTH, tl::HEIGHT), bytes);
        },
        "The tile as a Pillow image of mode \"RGBA\" and size (8, 8), or None when Pillow is missing. It is "
        "made from the bytes of image_data(), so as with the screen a configured colour's red and blue are "
        "swapped: 0x0000FF shows as red. The default grey palette looks right.");
    // The other operand is judged by its data_address attribute, and the machine is not compared:
    // tile 5 of two Motherboards has the address 0x8050 in both, so the views are equal.
    cls.def("__eq__", [](const Tile &t, nb::handle other) {
        return zb::equal_by_attribute(nb::int_(t.data_address), other, "data_address");
    });
    cls.def("__ne__", [](const Tile &t, nb::handle other) {
        return zb::not_equal_by_attribute(nb::int_(t.data_address), other, "data_address");
    });
    // Equality rests on data_address, which a script can change, so a tile must not serve as a
    // dictionary key or set member.
    cls.attr("__hash__") = nb::none();
    // With no __str__ of its own, str() falls back on this text as well.
    cls.def("__repr__", [](const Tile &t) { return "Tile: " + std::to_string(t.tile_identifier); });
}
