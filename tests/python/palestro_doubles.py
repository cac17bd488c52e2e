"""Doubles of the emulator front and of a game wrapper for the learning-environment tests.

The front double queues what `send_input` gets and applies it at the start of the next `tick`, like the
real front's joypad; the wrapper double's `post_tick` (run inside every tick) adds points for each
button held during that frame, so a reward shows exactly which buttons the game saw in which frame.
"""
import sys
import types

import numpy as np

from zemno.utils import WindowEvent

TILES = 384
BUTTONS = (
    "ARROW_UP", "ARROW_DOWN", "ARROW_RIGHT", "ARROW_LEFT", "BUTTON_A", "BUTTON_B", "BUTTON_SELECT", "BUTTON_START",
)
RELEASE_OF = {getattr(WindowEvent, "PRESS_" + b): getattr(WindowEvent, "RELEASE_" + b) for b in BUTTONS}
PRESS_OF = {release: press for press, release in RELEASE_OF.items()}

# Points per frame for each held button; the others score nothing.
POINTS = {WindowEvent.PRESS_BUTTON_A: 10, WindowEvent.PRESS_BUTTON_B: -5, WindowEvent.PRESS_ARROW_RIGHT: 1}
START_FITNESS = 1000


def install_botsupport_constants():
    """Stands in for the bot-support constants module while the package has none."""
    try:
        import zemno.botsupport.constants  # noqa: F401

        return
    except ModuleNotFoundError:
        pass
    import zemno

    try:
        import zemno.botsupport as package
    except ModuleNotFoundError:
        package = types.ModuleType("zemno.botsupport")
        package.__path__ = []
        sys.modules["zemno.botsupport"] = package
        zemno.botsupport = package
    constants = types.ModuleType("zemno.botsupport.constants")
    constants.TILES = TILES
    sys.modules["zemno.botsupport.constants"] = constants
    package.constants = constants


install_botsupport_constants()


def name_of(code):
    """The WindowEvent name of an event code."""
    for name in dir(WindowEvent):
        if name.isupper() and getattr(WindowEvent, name) == code:
            return name
    raise KeyError(code)


class Screen:
    def __init__(self, frame):
        self.frame = frame

    def screen_ndarray(self):
        # Bytes 1 to 3 of 32-bit pixel words: a new, non-contiguous array, as the real view gives.
        words = np.full((144, 160, 4), 0xFF, dtype=np.uint8)
        words[:, :, 1] = self.frame % 256
        words[:, :, 2] = np.arange(160, dtype=np.uint8)
        return words[:, :, 1:]


class BotSupportManager:
    def __init__(self, zemno):
        self.zemno = zemno

    def screen(self):
        return Screen(self.zemno.frame_count)


class Zemno:
    """The front, as far as the environment reaches it; prints as the front's class."""

    __module__ = "zemno.zemno"

    def __init__(self, wrapper=None):
        self.frame_count = 0
        self.events = []
        self.held = set()
        self.quit_at = None
        self.managers = 0
        self.trace = []
        self._wrapper = wrapper
        if wrapper is not None:
            wrapper.zemno = self

    def game_wrapper(self):
        self.trace.append("game_wrapper")
        return self._wrapper

    def send_input(self, code):
        self.trace.append(name_of(code))
        self.events.append(code)

    def tick(self):
        for code in self.events:
            if code in RELEASE_OF:  # a press
                self.held.add(code)
            elif code in PRESS_OF:
                self.held.discard(PRESS_OF[code])
        self.events = []
        self.frame_count += 1
        self.trace.append("tick")
        if self._wrapper is not None:
            self._wrapper.post_tick()
        return self.frame_count == self.quit_at

    def botsupport_manager(self):
        self.managers += 1
        return BotSupportManager(self)

    def stop(self, save=True):
        self.trace.append(("stop", save))


class GameWrapper:
    """A wrapper over a game area of `shape` (columns, rows) whose cells count up with the frames."""

    def __init__(self, shape, tiles_compressed=None, tiles_minimal=None, over_at=None):
        self.shape = shape
        if tiles_compressed is not None:
            self.tiles_compressed = tiles_compressed
        if tiles_minimal is not None:
            self.tiles_minimal = tiles_minimal
        self.over_at = over_at
        self.fitness = 0
        self.game_has_started = False
        self.game_over_asked = 0
        self.calls = []
        self.zemno = None

    def post_tick(self):
        self.fitness += sum(POINTS.get(button, 0) for button in self.zemno.held)

    def game_over(self):
        self.game_over_asked += 1
        return self.over_at is not None and self.fitness >= self.over_at

    def start_game(self, timer_div=None):
        self.calls.append(("start_game", timer_div))
        self.game_has_started = True
        self.fitness = START_FITNESS

    def reset_game(self, timer_div=None):
        self.calls.append(("reset_game", timer_div))
        self.fitness = START_FITNESS

    def game_area(self):
        columns, rows = self.shape
        cells = np.arange(rows * columns, dtype=np.uint32).reshape(rows, columns)
        return (cells + self.zemno.frame_count) % TILES

    def _game_area_np(self, observation_type="tiles"):
        area = np.asarray(self.game_area(), dtype=np.uint16)
        if observation_type == "tiles":
            return area
        if observation_type in ("compressed", "minimal"):
            return getattr(self, "tiles_" + observation_type)[area]
        raise ValueError("Invalid observation_type : " + observation_type)


def table(classes):
    """A tile table of 384 unsigned bytes whose classes are 0 to classes - 1."""
    return (np.arange(TILES) % classes).astype(np.uint8)


WRAPPERS = {
    # Tetris-like: a 10 x 18 playfield with both tables.
    "tetris": lambda **kw: GameWrapper((10, 18), table(10), table(5), **kw),
    # Kirby-like: 20 x 16 and no tables.
    "kirby": lambda **kw: GameWrapper((20, 16), **kw),
    # Mario-like: 20 x 16 with both tables.
    "mario": lambda **kw: GameWrapper((20, 16), table(12), table(4), **kw),
    # Both tables use every byte value.
    "full_tables": lambda **kw: GameWrapper((20, 16), table(256), table(256), **kw),
}


def make_front(wrapper="tetris", **kwargs):
    """A front with the named wrapper active, or none when `wrapper` is None."""
    return Zemno(None if wrapper is None else WRAPPERS[wrapper](**kwargs))
