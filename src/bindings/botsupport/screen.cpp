// zemno.botsupport.screen: Screen, the view of the screen buffer and of the
// scroll and window registers.
#include "botsupport.hpp"

#include <nanobind/ndarray.h>

#include "botsupport/screen.hpp"

namespace nb = nanobind;
using namespace nb::literals;
namespace zb = zemno::bind;
namespace sc = zemno::botsupport::screen;
namespace c = zemno::botsupport::constants;
using zemno::botsupport::Screen;

namespace {

// A plain handle holds no reference of its own; the module import sets it, and the functions below
// look up `np` and `Image` through it on each call, so a name replaced in the module takes effect
// at once.
nb::handle module_handle; // this module, for its `np` and `Image` at call time

constexpr const char *SCREEN_DOC =
    "Reads the screen that the emulator generates: a buffer of 32-bit pixel words, handed out as bytes, as a "
    "NumPy array or as an image, and the scroll and window positions of every screen line.\n\n"
    "The colour channels come in blue, green, red order: a palette colour 0x123456 reads as (0x56, 0x34, 0x12). "
    "The default palette is grey, where the order does not show; with a coloured color_palette, reverse the last "
    "axis (screen_ndarray()[:, :, ::-1]) for RGB.\n\n"
    "An AI or bot should not use this class to detect objects on the screen: the bot-support manager's "
    "mosaro_background(), mosaro_window() and sprite() views are much more efficient for that.";

// PyBytes_FromStringAndSize copies the buffer, so the result does not change when the emulator
// draws the next frame. This function never looks for a script override, and raw_screen_buffer is
// bound straight to it, so an override that calls the base method ends here and does not loop.
nb::object screen_bytes(const Screen &view) {
    const auto raw = view.raw_screen_buffer();
    return nb::steal(PyBytes_FromStringAndSize(reinterpret_cast<const char *>(raw.data()), Py_ssize_t(raw.size())));
}

// Bytes 1 to 3 of every pixel of a copy of the buffer, without a second copy.
nb::object screen_ndarray(zb::Self<Screen> self) {
    // A subclass may replace raw_screen_buffer in script, and its bytes must then feed this array
    // too. An empty object means that there is no override, and the direct path below is taken.
    nb::object script_raw = zb::script_override(self.h, nb::type<Screen>(), "raw_screen_buffer");
    if (!script_raw) {
        nb::object raw = screen_bytes(*self.p);
        // The array's memory is the byte string: rows of 640 bytes, pixels of 4.
        const uint8_t *base = reinterpret_cast<const uint8_t *>(PyBytes_AS_STRING(raw.ptr()));
        using Rgb = nb::ndarray<nb::numpy, const uint8_t, nb::ndim<3>>;
        // Skipping one byte drops the 0xFF that comes first in each pixel on little-endian
        // machines. Row 2, column 3, channel 0 is at byte 1 + 2 * 640 + 3 * 4 = 1293, and the last
        // element is at 1 + 143 * 640 + 159 * 4 + 2 = 92159, the final byte of the string. Passing
        // `raw` as owner keeps that memory alive as long as the array, and the const element type
        // makes the array read-only, as a byte string must not be written.
        return nb::cast(Rgb(base + 1, {size_t(c::ROWS), size_t(c::COLS), 3}, raw, {c::COLS * 4, 4, 1}));
    }
    // The override decides what comes back: it must offer the buffer protocol and hold exactly 144
    // * 160 * 4 = 92160 bytes, or NumPy raises in frombuffer or reshape.
    nb::object raw = script_raw();
    nb::object np = module_handle.attr("np");
    nb::object pixels = np.attr("frombuffer")(raw, "dtype"_a = np.attr("uint8")).attr("reshape")(c::ROWS, c::COLS, 4);
    nb::slice all{nb::none(), nb::none(), nb::none()};
    // This is pixels[:, :, 1:], a view that leaves out byte 0 of each pixel, so both paths give
    // the same shape and channel order.
    return pixels[nb::make_tuple(all, all, nb::slice{nb::int_(1), nb::none(), nb::none()})];
}

} // namespace

NB_MODULE(screen, m) {
    zb::init_module(m);
    m.doc() = "Screen, the bot-support view of the screen buffer and of the scroll and window registers.";
    nb::module_::import_("zemno.core.vostra");
    nb::module_::import_("zemno.core.lcd");
    // Has to be set before a script can call screen_ndarray or screen_image, which both read it.
    module_handle = m;

    m.attr("logging") = nb::module_::import_("logging");
    m.attr("np") = nb::module_::import_("numpy");
    zb::import_names(m, "zemno.botsupport.constants", {"COLS", "ROWS"});
    m.attr("logger") = m.attr("logging").attr("getLogger")(sc::logger.name());
    zb::import_pillow(m);

    // The renderer's constants, the same objects at every call.
    constexpr auto dims = zemno::core::Renderer::buffer_dims;
    // Both objects are made once, at import, and released into bare handles, so no destructor
    // gives up a reference after the interpreter has shut down. Being static, they can be used in
    // the lambdas below without a capture.
    static nb::handle buffer_dims = nb::make_tuple(dims.first, dims.second).release();
    static nb::handle color_format = nb::str(zemno::core::Renderer::color_format.data(),
                                             zemno::core::Renderer::color_format.size())
                                         .release();

    nb::class_<Screen>(m, "Screen", SCREEN_DOC, nb::type_slots(zb::HostReferences<Screen, &Screen::vostra_object>::slots))
        .def(
            "__init__",
            [](Screen *self, nb::handle vostra) {
                // The argument yields the host object and the native machine behind it, and Screen
                // receives both. This runs before the placement new, so when it throws nothing has
                // been constructed in the storage that nanobind set aside.
                zb::MotherboardArg arg = zb::motherboard_arg(vostra);
                new (self) Screen(std::move(arg.object), arg.vostra);
            },
            "vostra"_a.none(), "A view of the screen of the Motherboard `vostra`.")
        .def(
            "mosaro_position",
            [](const Screen &s) {
                const auto [viewport, window] = s.mosaro_position();
                return nb::make_tuple(nb::make_tuple(viewport.first, viewport.second),
                                      nb::make_tuple(window.first, window.second));
            },
            "The offset in the tile map at which the top-left corner of the screen is placed, as "
            "((SCX, SCY), (WX - 7, WY)).\n\nA tile map is 256 x 256 pixels while the screen shows 160 x 144; "
            "when the offset is closer to the right or bottom edge than that, the screen wraps around and shows "
            "the opposite side of the tile map.")
        .def(
            "mosaro_position_list",
            [](const Screen &s) {
                const auto lines = s.mosaro_position_list();
                nb::object out = nb::steal(PyList_New(Py_ssize_t(lines.size())));
                // A new list of a given size starts with null slots, and each of them must be
                // filled before the list reaches a script.
                if (!out.is_valid()) throw nb::python_error();
                for (size_t y = 0; y < lines.size(); ++y) {
                    PyObject *line = PyList_New(Py_ssize_t(lines[y].size()));
                    // If this throws, `out` is released on the way out; a list with slots still
                    // null can be freed.
                    if (!line) throw nb::python_error();
                    for (size_t k = 0; k < lines[y].size(); ++k)
                        PyList_SET_ITEM(line, Py_ssize_t(k), PyLong_FromLong(lines[y][k]));
                    // PyList_SET_ITEM takes over the reference to `line`, so it must not be
                    // released here. The same holds for the integers put into `line` above.
                    PyList_SET_ITEM(out.ptr(), Py_ssize_t(y), line);
                }
                return out;
            },
            "The screen scroll and window position, [SCX, SCY, WX - 7, WY], for each horizontal line of the "
            "screen buffer, top line first.\n\nGames often change these registers during a frame for visual "
            "effects, and some set them back at the end of each frame, which makes mosaro_position() useless "
            "for them.")
        .def("raw_screen_buffer", &screen_bytes,
             "Raw, unfiltered screen data: a copy of the screen buffer as 92,160 bytes, 144 rows of 160 pixels of "
             "4 bytes. Each pixel is the palette colour's 24-bit RGB value shifted left by 8 with 0xFF below, in "
             "the machine's byte order: 0xFF, blue, green, red on little-endian machines (x86, ARM), although "
             "raw_screen_buffer_format() says \"RGBA\". The type and format may change between versions: meant "
             "only for callers that must avoid the cost of screen_image() or screen_ndarray().")
        .def(
            "raw_screen_buffer_dims",
            [](const Screen &s) {
                (void)s.raw_screen_buffer_dims();
                // Borrowing adds a reference for the caller and leaves the static one in place, so
                // scripts get the identical tuple each time. It comes from Renderer::buffer_dims,
                // not from the call above, whose result is dropped.
                return nb::borrow(buffer_dims);
            },
            "The dimensions of the raw screen buffer: (width, height).")
        .def(
            "raw_screen_buffer_format",
            [](const Screen &s) {
                (void)s.raw_screen_buffer_format();
                // Shared in the same way as the dimensions tuple: one string object for all calls.
                return nb::borrow(color_format);
            },
            "The name the renderer gives the raw screen buffer's colour format, \"RGBA\". The bytes of a pixel "
            "do not follow it: see raw_screen_buffer().")
        .def("screen_ndarray", &screen_ndarray,
             "The screen as a read-only, non-contiguous NumPy array of unsigned bytes, shape (144, 160, 3), over a "
             "copy of the screen buffer made by this call (strides 640, 4, 1). The channels come in blue, green, "
             "red order: a palette colour 0x123456 reads as (0x56, 0x34, 0x12); [:, :, ::-1] gives RGB.")
        .def(
            "screen_image",
            [](zb::Self<Screen> self) -> nb::object {
                // Looked up first, so that no pixels are copied when there is no Pillow to take
                // them.
                nb::object image = zb::pillow(module_handle);
                if (image.is_none()) {
                    sc::logger.error("%s", sc::LOG_NO_PILLOW);
                    return nb::none();
                }
                // Overrides chain here: a script's screen_ndarray wins, and otherwise the function
                // above runs, which in turn honours an override of raw_screen_buffer. Replacing
                // either method therefore changes the image.
                nb::object script_pixels = zb::script_override(self.h, nb::type<Screen>(), "screen_ndarray");
                nb::object pixels = script_pixels ? script_pixels() : screen_ndarray(self);
                // The array's shape (144, 160, 3) is rows first, while the resulting image has the
                // size (160, 144), width first.
                return image.attr("fromarray")(pixels, "RGB");
            },
            "An image of the screen (Pillow, mode \"RGB\") made from screen_ndarray(), or None when Pillow is "
            "missing. Pillow takes the blue, green, red channels for red, green, blue, so a coloured palette shows "
            "with red and blue swapped; the default grey one looks right. Convenient for screen captures, but "
            "possibly a bottleneck when training a neural network: the other bot-support views are recommended "
            "there.");
}
