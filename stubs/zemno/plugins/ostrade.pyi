# nanobind 3.1.0 stub generator, Python 3.11
import logging

from zemno.botsupport.sprite import Sprite as Sprite


class ZemnoPlugin:
    """
    Base class of every plug-in: built from the front, the Motherboard and the options.
    """

    def __init__(self, zemno: object | None, vostra: object | None, zemno_argv: object | None) -> None: ...

    def enabled(self) -> bool: ...

    argv: list = []

    @property
    def zemno(self) -> object: ...

    @property
    def vostra(self) -> object: ...

    @property
    def zemno_argv(self) -> object: ...

class ZemnoWindowPlugin(ZemnoPlugin):
    """Base class of the display back-ends."""

    def __init__(self, *args, **kwargs) -> None: ...

    def enabled(self) -> bool: ...

class ZemnoGameWrapper(ZemnoPlugin):
    """
    Base class of the game wrappers; provides generic functions such as game_area, which shows the sprites and tiles of the screen as one simple matrix.
    """

    def __init__(self, *args, **kwargs) -> None: ...

    def enabled(self) -> bool: ...

    argv: list = ...

    def _game_area_tiles(self) -> object: ...

    def game_area(self) -> object:
        """
        A cut-out of the screen as a simplified two-dimensional matrix of tile identifiers, with the sprites on screen written in, for use in machine learning.
        """

    def post_tick(self) -> None: ...

    def start_game(self, timer_div: int | None = None) -> None: ...

    def reset_game(self, timer_div: int | None = None) -> None: ...

    def _sprites_on_screen(self) -> object: ...

    def _set_timer_div(self, timer_div: object | None = None) -> None: ...

    def game_over(self) -> None: ...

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
