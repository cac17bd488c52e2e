# nanobind 3.1.0 stub generator, Python 3.11
"""
The plug-in base classes: ZemnoPlugin, the root of every plug-in, ZemnoWindowPlugin for the display back-ends, and ZemnoGameWrapper for the game wrappers.
"""

import logging

from zemno.botsupport.sprite import Sprite as Sprite


class ZemnoPlugin:
    """
    Base class of every plug-in: built from the front, the Motherboard and the options.
    """

    def __init__(self, zemno: object | None, vostra: object | None, zemno_argv: object | None) -> None:
        """
        A plug-in of the front `zemno`, its Motherboard `vostra` (or None) and its options dictionary `zemno_argv` (exactly a dict, or None). The three are stored when the object is made, before any __init__ runs; a subclass's __init__ calls this one with the same three.
        """

    def enabled(self) -> bool:
        """
        True: this plug-in takes part. The plug-in manager asks once, right after building it, and never calls a plug-in that answered False.
        """

    argv: list = []

    @property
    def zemno(self) -> object:
        """The front this plug-in was built for."""

    @property
    def vostra(self) -> object:
        """The front's Motherboard, or None."""

    @property
    def zemno_argv(self) -> object:
        """The front's options dictionary, or None."""

class ZemnoWindowPlugin(ZemnoPlugin):
    """Base class of the display back-ends."""

    def __init__(self, zemno: object, vostra: object, zemno_argv: dict | None) -> None:
        """
        Builds the plug-in base; when enabled() is true, takes the option "scale", sets the scaled resolution (scale x 160, scale x 144), logs both and switches the title on.
        """

    def enabled(self) -> bool:
        """
        True: this plug-in takes part. The plug-in manager asks once, right after building it, and never calls a plug-in that answered False.
        """

class ZemnoGameWrapper(ZemnoPlugin):
    """
    Base class of the game wrappers; provides generic functions such as game_area, which shows the sprites and tiles of the screen as one simple matrix.
    """

    def __init__(self, zemno: object, vostra: object, zemno_argv: dict | None, *, game_area_section: tuple[int, int, int, int] = (0, 0, 32, 32), game_area_wrap_around: bool = False) -> None:
        """
        A game wrapper over the front's background tile map. `game_area_section` is the game area's (x, y, width, height) in tiles of the 32 x 32 map; with `game_area_wrap_around` it follows the screen's scroll, x and y then counting from the screen's top-left tile.
        """

    def enabled(self) -> bool:
        """
        True when the option "game_wrapper" is set and the front's cartridge_title() equals this class's cartridge_title. The plug-in manager asks once, right after building it.
        """

    argv: list = ...

    def _game_area_tiles(self) -> object: ...

    def game_area(self) -> object:
        """
        A cut-out of the screen as a simplified two-dimensional matrix of tile identifiers, with the sprites on screen written in, for use in machine learning.
        """

    def post_tick(self) -> None:
        """
        The wrapper's per-frame update of the game's values. The base has none: it reports NotImplementedError through the unraisable hook and returns; each game's wrapper defines its own.
        """

    def start_game(self, timer_div: int | None = None) -> None:
        """
        Seeds the timer's divider DIV with timer_div & 0xFF (None: a random byte), after a warning when frames have already run. Each game's wrapper extends it: it plays to the game's first playable frame and saves that state for reset_game. Errors are reported through the unraisable hook, not raised.
        """

    def reset_game(self, timer_div: int | None = None) -> None:
        """
        Loads the state start_game saved and runs post_tick, so that the values describe it at once (an error line instead when no game was started), then seeds DIV as start_game does. Errors are reported through the unraisable hook, not raised.
        """

    def _sprites_on_screen(self) -> object: ...

    def _set_timer_div(self, timer_div: object | None = None) -> None: ...

    def game_over(self) -> None:
        """
        Whether the game is over; the base raises NotImplementedError, each game's wrapper answers.
        """

    def _game_area_np(self, observation_type: object | None = 'tiles') -> object: ...

    def _sum_number_on_screen(self, x: object | None, y: object | None, length: object | None, blank_tile_identifier: object | None, tile_identifier_offset: object | None) -> object: ...

    @property
    def shape(self) -> object: ...

    @shape.setter
    def shape(self, value: object | None) -> None: ...

__pdoc__: dict = ...

logger: logging.Logger = ...

def _report_error(context: str) -> None:
    """
    Call in an except block: reports the exception under context and goes on.
    """
