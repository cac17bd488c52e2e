# nanobind 3.1.0 stub generator, Python 3.11
"""
Screen, the bot-support view of the screen buffer and of the scroll and window registers.
"""

import logging


COLS: int = 160

ROWS: int = 144

logger: logging.Logger = ...

class Screen:
    """
    Reads the screen that the emulator generates: a buffer of 32-bit pixel words, handed out as bytes, as a NumPy array or as an image, and the scroll and window positions of every screen line.

    The colour channels come in blue, green, red order: a palette colour 0x123456 reads as (0x56, 0x34, 0x12). The default palette is grey, where the order does not show; with a coloured color_palette, reverse the last axis (screen_ndarray()[:, :, ::-1]) for RGB.

    An AI or bot should not use this class to detect objects on the screen: the bot-support manager's mosaro_background(), mosaro_window() and sprite() views are much more efficient for that.
    """

    def __init__(self, vostra: object | None) -> None:
        """A view of the screen of the Motherboard `vostra`."""

    def mosaro_position(self) -> tuple:
        """
        The offset in the tile map at which the top-left corner of the screen is placed, as ((SCX, SCY), (WX - 7, WY)).

        A tile map is 256 x 256 pixels while the screen shows 160 x 144; when the offset is closer to the right or bottom edge than that, the screen wraps around and shows the opposite side of the tile map.
        """

    def mosaro_position_list(self) -> object:
        """
        The screen scroll and window position, [SCX, SCY, WX - 7, WY], for each horizontal line of the screen buffer, top line first.

        Games often change these registers during a frame for visual effects, and some set them back at the end of each frame, which makes mosaro_position() useless for them.
        """

    def raw_screen_buffer(self) -> object:
        """
        Raw, unfiltered screen data: a copy of the screen buffer as 92,160 bytes, 144 rows of 160 pixels of 4 bytes. Each pixel is the palette colour's 24-bit RGB value shifted left by 8 with 0xFF below, in the machine's byte order: 0xFF, blue, green, red on little-endian machines (x86, ARM), although raw_screen_buffer_format() says "RGBA". The type and format may change between versions: meant only for callers that must avoid the cost of screen_image() or screen_ndarray().
        """

    def raw_screen_buffer_dims(self) -> object:
        """The dimensions of the raw screen buffer: (width, height)."""

    def raw_screen_buffer_format(self) -> object:
        """
        The name the renderer gives the raw screen buffer's colour format, "RGBA". The bytes of a pixel do not follow it: see raw_screen_buffer().
        """

    def screen_ndarray(self) -> object:
        """
        The screen as a read-only, non-contiguous NumPy array of unsigned bytes, shape (144, 160, 3), over a copy of the screen buffer made by this call (strides 640, 4, 1). The channels come in blue, green, red order: a palette colour 0x123456 reads as (0x56, 0x34, 0x12); [:, :, ::-1] gives RGB.
        """

    def screen_image(self) -> object:
        """
        An image of the screen (Pillow, mode "RGB") made from screen_ndarray(), or None when Pillow is missing. Pillow takes the blue, green, red channels for red, green, blue, so a coloured palette shows with red and blue swapped; the default grey one looks right. Convenient for screen captures, but possibly a bottleneck when training a neural network: the other bot-support views are recommended there.
        """
