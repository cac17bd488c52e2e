# nanobind 3.1.0 stub generator, Python 3.11
import logging


COLS: int = 160

ROWS: int = 144

logger: logging.Logger = ...

class Screen:
    """
    Reads the screen that the emulator generates: a screen buffer in 32-bit RGBA format, handed out as bytes, as a NumPy array or as an image, and the scroll and window positions of every screen line.

    An AI or bot should not use this class to detect objects on the screen: the bot-support manager's mosaro_background(), mosaro_window() and sprite() views are much more efficient for that.
    """

    def __init__(self, vostra: object | None) -> None: ...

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
        Raw, unfiltered screen data as bytes; raw_screen_buffer_format() tells its format. The type and format may change between versions: meant only for callers that must avoid the cost of screen_image() or screen_ndarray().
        """

    def raw_screen_buffer_dims(self) -> object:
        """The dimensions of the raw screen buffer: (width, height)."""

    def raw_screen_buffer_format(self) -> object:
        """The colour format of the raw screen buffer."""

    def screen_ndarray(self) -> object:
        """
        The screen as a read-only NumPy array of unsigned bytes, shape (144, 160, 3): always RGB.
        """

    def screen_image(self) -> object:
        """
        An image of the screen (Pillow, mode "RGB"), or None when Pillow is missing. Convenient for screen captures, but possibly a bottleneck when training a neural network: the other bot-support views are recommended there.
        """
