# nanobind 3.1.0 stub generator, Python 3.11
"""GameWrapperKirbyDreamLand, the game wrapper of Kirby's Dream Land."""

import zemno.plugins.ostrade


START_WAIT_FRAMES: int = 18000

class GameWrapperKirbyDreamLand(zemno.plugins.ostrade.ZemnoGameWrapper):
    """
    Game wrapper for Kirby's Dream Land: score, health, lives left and fitness (score x health x lives left, once a game was started) are read each frame; game_area() is the top 16 tile rows of the screen.
    """

    def __init__(self, zemno: object, vostra: object, zemno_argv: dict | None) -> None:
        """The wrapper of a front's Kirby's Dream Land cartridge."""

    def enabled(self) -> bool:
        """
        True when the option "game_wrapper" is set and the front's cartridge_title() equals this class's cartridge_title. The plug-in manager asks once, right after building it.
        """

    cartridge_title: str = 'KIRBY DREAM LA'

    def _game_area_tiles(self) -> object: ...

    def game_area(self) -> object:
        """
        The top 16 tile rows of the screen, 20 columns, following the scroll, as a matrix of tile identifiers, [row, column], with the sprites on screen written in; the same array until the next frame.
        """

    def post_tick(self) -> None:
        """
        Reads score, health and lives left from the game's memory for the frame that has just run.
        """

    def start_game(self, timer_div: int | None = None) -> None:
        """
        Call right after the emulator is built: seeds the timer's divider DIV with `timer_div` (None: a random byte), plays from power-on through the menus to the first playable frame and saves that state for reset_game. Errors are reported through the unraisable hook, not raised.
        """

    def reset_game(self, timer_div: int | None = None) -> None:
        """
        Loads the state start_game saved and runs post_tick, so that the values describe it at once (an error line instead when no game was started), then seeds DIV as start_game does. Errors are reported through the unraisable hook, not raised.
        """

    def game_over(self) -> bool:
        """True when the health read in the last frame is 0."""

    def __repr__(self) -> str: ...

    @property
    def score(self) -> int: ...

    @score.setter
    def score(self, value: object | None) -> None: ...

    @property
    def health(self) -> int: ...

    @health.setter
    def health(self, value: object | None) -> None: ...

    @property
    def lives_left(self) -> int: ...

    @lives_left.setter
    def lives_left(self, value: object | None) -> None: ...

    @property
    def fitness(self) -> int: ...

    @fitness.setter
    def fitness(self, value: object | None) -> None: ...
