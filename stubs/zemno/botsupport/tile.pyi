# nanobind 3.1.0 stub generator, Python 3.11
"""Tile, the bot-support view of one tile of tile data in video memory."""

import logging

from zemno.utils import color_code as color_code


logger: logging.Logger = ...

LOW_TILEDATA: int = 32768

VRAM_OFFSET: int = 32768

class Tile:
    """
    One of the 384 tiles of tile data in video memory, named by its tile identifier 0..383. The pixels are decoded from video memory, the background palette and the configured colours at every call, so they follow the running game.
    """

    def __init__(self, vostra: object, identifier: int) -> None:
        """
        A view of tile `identifier` (0 to 383) in the video memory of the Motherboard `vostra`.
        """

    @property
    def tile_identifier(self) -> int: ...

    @tile_identifier.setter
    def tile_identifier(self, value: object | None) -> None: ...

    @property
    def data_address(self) -> int: ...

    @data_address.setter
    def data_address(self, value: object | None) -> None: ...

    @property
    def shape(self) -> object: ...

    @shape.setter
    def shape(self, value: object | None) -> None: ...

    def image_data(self) -> object:
        """
        The 8 x 8 pixels as a new NumPy array of 32-bit words (0xFF000000 | configured colour), row first, decoded with the background palette BGP now.
        """

    def image_ndarray(self) -> object:
        """
        The pixels as a NumPy array of unsigned bytes, shape (8, 8, 4): row, column, byte of the pixel word. On little-endian machines (x86, ARM) the bytes are blue, green, red, 0xFF of the configured colour.
        """

    def image(self) -> object:
        """
        The tile as a Pillow image of mode "RGBA" and size (8, 8), or None when Pillow is missing. It is made from the bytes of image_data(), so as with the screen a configured colour's red and blue are swapped: 0x0000FF shows as red. The default grey palette looks right.
        """

    def __eq__(self, arg: object, /) -> object: ...

    def __ne__(self, arg: object, /) -> object: ...

    __hash__: None = None

    def __repr__(self) -> str: ...
