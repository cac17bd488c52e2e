# nanobind 3.1.0 stub generator, Python 3.11
import numpy

import zemno.plugins.ostrade


tetromino_table: dict = ...

inverse_tetromino_table: dict = ...

NEXT_TETROMINO_ADDR: int = 49683

TILES: int = 384

tiles_types: list = ...

tiles_compressed: numpy.ndarray = ...

tiles_minimal: numpy.ndarray = ...

START_WAIT_FRAMES: int = 18000

class GameWrapperTetris(zemno.plugins.ostrade.ZemnoGameWrapper):
    """
    Game wrapper for Tetris: score, level, lines and fitness (the score once a game was started) are read each frame; game_area() is the 10 x 18 playfield.
    """

    def __init__(self, *args, **kwargs) -> None: ...

    def enabled(self) -> bool: ...

    cartridge_title: str = 'TETRIS'

    tiles_compressed: numpy.ndarray = ...

    tiles_minimal: numpy.ndarray = ...

    def _game_area_tiles(self) -> object: ...

    def game_area(self) -> object: ...

    def post_tick(self) -> None: ...

    def start_game(self, timer_div: int | None = None) -> None: ...

    def reset_game(self, timer_div: int | None = None) -> None: ...

    def set_tetromino(self, shape: object | None) -> None:
        """
        Patches the game so that it deals only one kind of piece, given by its letter:
        "L" L-shape, "J" reverse L-shape, "I" I-shape, "O" square-shape, "Z" zig-zag left to right, "S" zig-zag right to left, "T" T-shape.
        The patch lasts as long as the ROM stays loaded; save states do not undo it.
        """

    def next_tetromino(self) -> str:
        """
        The letter of the piece the game drops next. Do not use it together with set_tetromino, whose patch bypasses the game's choice.
        """

    def game_over(self) -> bool: ...

    def __repr__(self) -> str: ...

    @property
    def score(self) -> int: ...

    @score.setter
    def score(self, value: object | None) -> None: ...

    @property
    def level(self) -> int: ...

    @level.setter
    def level(self, value: object | None) -> None: ...

    @property
    def lines(self) -> int: ...

    @lines.setter
    def lines(self, value: object | None) -> None: ...

    @property
    def fitness(self) -> int: ...

    @fitness.setter
    def fitness(self, value: object | None) -> None: ...
