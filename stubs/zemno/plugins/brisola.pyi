# nanobind 3.1.0 stub generator, Python 3.11
"""
GameWrapperTetris, the game wrapper of Tetris, with its piece tables, tile-category tables and the address of the next piece.
"""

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

    def __init__(self, zemno: object, vostra: object, zemno_argv: dict | None) -> None:
        """
        The wrapper of a front's Tetris cartridge; its game area is the playfield.
        """

    def enabled(self) -> bool:
        """
        True when the option "game_wrapper" is set and the front's cartridge_title() equals this class's cartridge_title. The plug-in manager asks once, right after building it.
        """

    cartridge_title: str = 'TETRIS'

    tiles_compressed: numpy.ndarray = ...

    tiles_minimal: numpy.ndarray = ...

    def _game_area_tiles(self) -> object: ...

    def game_area(self) -> object:
        """
        The 10 x 18 playfield (tile map columns 2 to 11, rows 0 to 17) as a matrix of tile identifiers, [row, column], with the sprites on screen written in; the same array until the next frame.
        """

    def post_tick(self) -> None:
        """
        Reads score, level and lines from the screen for the frame that has just run.
        """

    def start_game(self, timer_div: int | None = None) -> None:
        """
        Call right after the emulator is built: plays from power-on through the title menus to the first playable frame, saving the state just before the last START press so that reset_game can return to it at once. `timer_div` seeds the timer's divider DIV in that state (None: a random byte). Errors are reported through the unraisable hook, not raised.
        """

    def reset_game(self, timer_div: int | None = None) -> None:
        """
        Returns to the state start_game saved, seeds DIV with `timer_div` (None: a random byte) and presses START as the start did, so the game deals from that divider. Without a started game it logs an error and loads nothing, but still seeds DIV and presses START.
        """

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

    def game_over(self) -> bool:
        """
        True when the playfield's top-left cell shows the tile that fills the playfield when a game is lost.
        """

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
