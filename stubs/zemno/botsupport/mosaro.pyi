# nanobind 3.1.0 stub generator, Python 3.11
"""The Game Boy has two tile maps, called background and window."""

from zemno.botsupport.tile import Tile as Tile
from zemno.core.lcd import LCDCRegister as LCDCRegister


HIGH_MOSARO: int = 39936

LOW_MOSARO: int = 38912

LCDC_OFFSET: int = 65344

LOW_TILEDATA_NTILES: int = 256

class Mosaro:
    """
    The Game Boy has two tile maps, called background and window. Views come from the bot-support manager's mosaro_background() and mosaro_window().

    Square brackets give the tile identifier at a coordinate, column first: m[10, 10]; slices give rows, columns and rectangles: m[0:10, 10]; and a full slice in both places gives the whole map: m[:, :].
    """

    def __init__(self, vostra: object, select: str | None) -> None:
        """
        A view of one tile map of the Motherboard `vostra`: `select` "BACKGROUND" or "WINDOW" (another value raises KeyError). The map and tile data are those the LCDC register selects now; see refresh_lcdc().
        """

    def refresh_lcdc(self) -> None:
        """
        Reads the LCDC register again. Which tile data and map the background and window show can change while the game runs; call this when you believe it has changed.
        """

    def _tile_address(self, column: int, row: int) -> int:
        """
        The bus address of the map entry at (column, row): a global identifier of a place in a tile map, not a tile's data address. The tile number stored there, and the tile data behind it, can change from one frame to the next, and the number may be signed, which changes where the tile data lies.
        """

    def tile_identifier(self, column: int, row: int) -> int:
        """
        The tile identifier at (column, row). It unifies the Game Boy's two ways of numbering tiles into the single range 0..383, both ends included, and serves to recognise quickly what is on the screen.
        """

    def tile(self, column: int, row: int) -> object:
        """
        A new Tile view of the tile at (column, row); positions that show the same tile give equal tiles.
        """

    def use_tile_objects(self, switch: object | None) -> None:
        """
        Whether square brackets give Tile views (true) or tile identifiers (false).
        """

    @property
    def shape(self) -> object: ...

    @shape.setter
    def shape(self, value: object | None) -> None: ...

    def __getitem__(self, arg: object, /) -> object: ...

    def search_for_identifiers(self, identifiers: object | None) -> object:
        """
        Finds the places of the map that hold each of the given tile identifiers. Every identifier yields the list of [row, column] places where it was found, and an empty list when it was found nowhere:

            >>> background.search_for_identifiers([43, 123])
            [[[0, 0], [2, 4], [2, 6]], []]
        """

    def __repr__(self) -> str: ...
