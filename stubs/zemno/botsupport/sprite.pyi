# nanobind 3.1.0 stub generator, Python 3.11
"""
This class presents the sprites held in OAM (object attribute memory) to make screen events easier to interpret for bots and learning agents.
"""

from zemno.botsupport.tile import Tile as Tile
from zemno.core.lcd import LCDCRegister as LCDCRegister


LCDC_OFFSET: int = 65344

OAM_OFFSET: int = 65024

SPRITES: int = 40

class Sprite:
    """
    This class presents the sprites held in OAM (object attribute memory) to make screen events easier to interpret for bots and learning agents.

    Sprites serve for player and enemy characters, because only they have transparency and move at pixel precision, while tile maps sit on an 8x8 grid without transparency. A sprite's image refers back to one or two tiles, and the tile a sprite shows can change on every tick, so check tile_identifier again.

    Knowing the tile identifiers of players, enemies and power-ups, a script finds them with the bot-support manager's sprite_by_tile_identifier.
    """

    def __init__(self, vostra: object | None, sprite_index: object | None) -> None:
        """
        A snapshot of sprite-attribute entry `sprite_index` (0 to 39) of the Motherboard `vostra`, read now; later moves of the sprite need a new view.
        """

    @property
    def _offset(self) -> int: ...

    @_offset.setter
    def _offset(self, value: object | None) -> None: ...

    @property
    def sprite_index(self) -> int: ...

    @sprite_index.setter
    def sprite_index(self, value: object | None) -> None: ...

    @property
    def y(self) -> int: ...

    @y.setter
    def y(self, value: object | None) -> None: ...

    @property
    def x(self) -> int: ...

    @x.setter
    def x(self, value: object | None) -> None: ...

    @property
    def tile_identifier(self) -> int: ...

    @tile_identifier.setter
    def tile_identifier(self, value: object | None) -> None: ...

    @property
    def attr_obj_bg_priority(self) -> bool: ...

    @attr_obj_bg_priority.setter
    def attr_obj_bg_priority(self, value: object | None) -> None: ...

    @property
    def attr_y_flip(self) -> bool: ...

    @attr_y_flip.setter
    def attr_y_flip(self, value: object | None) -> None: ...

    @property
    def attr_x_flip(self) -> bool: ...

    @attr_x_flip.setter
    def attr_x_flip(self, value: object | None) -> None: ...

    @property
    def attr_palette_number(self) -> bool: ...

    @attr_palette_number.setter
    def attr_palette_number(self, value: object | None) -> None: ...

    @property
    def shape(self) -> object: ...

    @shape.setter
    def shape(self, value: object | None) -> None: ...

    @property
    def tiles(self) -> object: ...

    @tiles.setter
    def tiles(self, value: object | None) -> None: ...

    @property
    def on_screen(self) -> bool: ...

    @on_screen.setter
    def on_screen(self, value: object | None) -> None: ...

    def __eq__(self, arg: object, /) -> object: ...

    def __ne__(self, arg: object, /) -> object: ...

    __hash__: None = None

    def __repr__(self) -> str: ...

    def __str__(self) -> str: ...

def _bit(val: object | None, bit: object | None) -> object:
    """Bit `bit` of `val`: (val >> bit) & 1."""
