# nanobind 3.1.0 stub generator, Python 3.11
"""
GameWrapperSuperMarioLand, the game wrapper of Super Mario Land, with the game's addresses, tile lists and tile tables.
"""

import logging

import numpy

import zemno.plugins.ostrade
from zemno.utils import WindowEvent as WindowEvent


__pdoc__: dict = ...

logger: logging.Logger = ...

base_scripts: list = ...

plane: list = ...

submarine: list = ...

shoots: list = [96, 110, 122]

coin: list = [244]

mushroom: list = [131]

heart: list = [132]

star: list = [134]

flower: list = [224, 229]

lever: list = [255]

neutral_blocks: list = ...

moving_blocks: list = [230, 238, 239]

pushable_blokcs: list = [128, 130, 354]

question_block: list = [129]

pipes: list = ...

goomba: list = [144]

koopa: list = [150, 151, 152, 153]

plant: list = [146, 147, 148, 149]

moth: list = [160, 161, 162, 163, 176, 177, 178, 179]

flying_moth: list = [192, 193, 194, 195, 208, 209, 210, 211]

sphinx: list = [164, 165, 166, 167, 180, 181, 182, 183]

big_sphinx: list = ...

fist: list = [240, 241, 242, 243]

bill: list = [249]

projectiles: list = [172, 188, 196, 197, 212, 213, 226, 227]

shell: list = [154, 155]

explosion: list = [157, 158]

spike: list = [237]

TILES: int = 384

minimal_list: list = ...

tiles_minimal: numpy.ndarray = ...

compressed_list: list = ...

tiles_compressed: numpy.ndarray = ...

np_in_mario_tiles: numpy.vectorize = ...

ADDR_LIVES_LEFT: int = 55829

ADDR_LIVES_LEFT_DISPLAY: int = 38918

ADDR_WORLD_LEVEL: int = 65460

ADDR_WIN_COUNT: int = 65434

START_WAIT_FRAMES: int = 18000

def _bcm_to_dec(value: object | None) -> object:
    """Two decimal digits in the two nibbles of `value`."""

class GameWrapperSuperMarioLand(zemno.plugins.ostrade.ZemnoGameWrapper):
    """
    The game wrapper for Super Mario Land: easy access to score, coins, lives left, time left, world and a fitness score for AIs.

    Only world 1-1 is officially supported. Printing an instance shows an overview of everything it provides.
    """

    def __init__(self, zemno: object, vostra: object, zemno_argv: dict | None) -> None:
        """
        The wrapper of a front's Super Mario Land cartridge; its game area is the screen below the status bar, following the scroll.
        """

    def enabled(self) -> bool:
        """
        True when the option "game_wrapper" is set and the front's cartridge_title() equals this class's cartridge_title. The plug-in manager asks once, right after building it.
        """

    def post_tick(self) -> None:
        """Reads the game's values for the frame that has just run."""

    def game_area(self) -> object:
        """
        Almost the entire screen except the top part showing the score, lives left and so on, as a simplified matrix of 16 rows of 20 tile identifiers with the sprites on screen written in. Mario is the identifiers 0, 1, 16 and 17, here standing on the ground tiles 352 and 353:

            300 300 300 300 300 300
            300 300   0   1 300 300
            300 300  16  17 300 300
            352 353 352 353 352 353
        """

    def start_game(self, timer_div: object | None = None, world_level: object | None = None, unlock_level_select: object | None = False) -> None:
        """
        Call right after the emulator is built: starts world 1-1 and gives control back on the first frame on which the game can be played, and saves the machine's state so that reset_game can return to that point at once.

        The game has four worlds of three levels each; world_level=(world, level) starts from the given one. unlock_level_select unlocks the level selector, for use with a person at the controls: start_game then returns before the game is entered.

        Each wait for a screen of the menus gives up after START_WAIT_FRAMES frames, reports it and leaves the game not started.
        """

    def reset_game(self, timer_div: object | None = None) -> None:
        """
        Puts Mario back at the beginning of world 1-1, in the state start_game saved. Later points of the game are reached with the front's save_state and load_state.
        """

    def set_world_level(self, world: object | None, level: object | None) -> None:
        """
        Patches the handler for START in the menu so that it always continues from the given world and level.
        """

    def set_lives_left(self, amount: int, /) -> None:
        """
        Sets the lives left to any number from 0 to 99. Call it only after the game has started.
        """

    def game_over(self) -> bool:
        """True when the game shows its game over."""

    def __repr__(self) -> str: ...

    def __str__(self) -> str: ...

    @property
    def world(self) -> object: ...

    @world.setter
    def world(self, value: object | None) -> None: ...

    @property
    def coins(self) -> int: ...

    @coins.setter
    def coins(self, value: object | None) -> None: ...

    @property
    def lives_left(self) -> int: ...

    @lives_left.setter
    def lives_left(self, value: object | None) -> None: ...

    @property
    def score(self) -> int: ...

    @score.setter
    def score(self, value: object | None) -> None: ...

    @property
    def time_left(self) -> int: ...

    @time_left.setter
    def time_left(self, value: object | None) -> None: ...

    @property
    def level_progress(self) -> int: ...

    @level_progress.setter
    def level_progress(self, value: object | None) -> None: ...

    @property
    def _level_progress_max(self) -> int: ...

    @_level_progress_max.setter
    def _level_progress_max(self, value: object | None) -> None: ...

    @property
    def fitness(self) -> int: ...

    @fitness.setter
    def fitness(self, value: object | None) -> None: ...

    cartridge_title: str = 'SUPER MARIOLAN'

    tiles_compressed: numpy.ndarray = ...

    tiles_minimal: numpy.ndarray = ...
