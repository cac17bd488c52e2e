"""Reinforcement-learning environment over the emulator front and its active game wrapper.

The environment speaks the classic Gym API: ``reset()`` takes no argument and returns the first
observation, ``step(action)`` returns ``(observation, reward, done, info)``. It derives from the
``Env`` of Gymnasium when that is installed, else from the ``Env`` of the older ``gym`` package.
Without either the module still loads, with ``enabled`` false.
"""
import numpy as np

from zemno.botsupport.constants import TILES
from zemno.utils import WindowEvent

try:
    try:
        from gymnasium import Env
        from gymnasium.spaces import Box, Discrete, MultiDiscrete
    except ImportError:
        from gym import Env
        from gym.spaces import Box, Discrete, MultiDiscrete

    enabled = True
except ImportError:

    class Env:
        pass

    enabled = False

FRONT_CLASS = "<class 'zemno.zemno.Zemno'>"

MSG_NOT_A_FRONT = "zemno must be a Zemno object"
MSG_NO_GAME_WRAPPER = (
    "You need to build a game_wrapper to use this function. "
    "Otherwise there is no way to build a reward function automaticaly."
)
MSG_SIMULTANEOUS = "Not implemented yet, raise an issue on GitHub if needed"
MSG_MISSING_TABLE = "You need to add the {0} attibute to the game_wrapper to use the {1} observation_type"

BUTTONS = (
    "ARROW_UP", "ARROW_DOWN", "ARROW_RIGHT", "ARROW_LEFT", "BUTTON_A", "BUTTON_B", "BUTTON_SELECT", "BUTTON_START",
)


def _invalid(kind, value):
    return "{} {} is invalid".format(kind, value)


class ZemnoGymEnv(Env):
    """A Gym environment in which an agent plays the front's game one frame per step.

    The reward of a step is the change of the game wrapper's ``fitness`` over that frame, and an
    episode ends when the game is over or the front was asked to quit.

    It speaks the classic Gym API, although it derives from Gymnasium's ``Env`` and uses its spaces:
    ``reset()`` takes no argument and returns only the observation, and ``step(action)`` returns
    ``(observation, reward, done, info)``, without a ``terminated``/``truncated`` pair. Tools written
    for Gymnasium's newer API need an adapter around it.

    observation_type:
        "raw": the screen as ``screen_ndarray()`` gives it, 144 x 160 x 3 bytes with the channels in
        blue, green, red order (reverse the last axis for RGB; the default grey palette shows no
        difference).
        "tiles": the game area, one tile identifier per cell (rows, then columns).
        "compressed": the game area with tiles grouped into a few classes (``tiles_compressed``).
        "minimal": the game area with the fewest classes (``tiles_minimal``); recommended.
    action_type:
        "press": an action presses a button for one frame and then releases it.
        "toggle": an action presses a button that is up and releases one that is held.
        "all": actions 1 to 8 press and 9 to 16 release the buttons explicitly.
    simultaneous_actions:
        Several buttons per action; not supported, must be false.

    Attributes:
        game_wrapper: the front's active game wrapper.
        action_space: ``Discrete`` over the indices of ``actions``.
        observation_space: ``Box`` for "raw", ``MultiDiscrete`` for the tile observations.
        actions: the event code that each action identifier sends; 0 does nothing.
    """

    def __init__(self, zemno, observation_type="tiles", action_type="toggle", simultaneous_actions=False, **kwargs):
        """An environment over the front `zemno`, which must be a ``Zemno`` with an enabled game wrapper.

        The further keywords go to the wrapper's ``start_game`` at the first ``reset()``. Raises
        TypeError for another object than a front, ValueError without a game wrapper or for an unknown
        `action_type`, and NotImplementedError for `simultaneous_actions` or an unknown
        `observation_type`.
        """
        self.zemno = zemno
        # The printed class, not isinstance, so that nothing but the front itself is taken.
        if str(type(zemno)) != FRONT_CLASS:
            raise TypeError(MSG_NOT_A_FRONT)

        self.game_wrapper = zemno.game_wrapper()
        if self.game_wrapper is None:
            raise ValueError(MSG_NO_GAME_WRAPPER)
        self.last_fitness = self.game_wrapper.fitness

        self._DO_NOTHING = WindowEvent.PASS
        self._buttons = [getattr(WindowEvent, "PRESS_" + b) for b in BUTTONS]
        self._button_is_pressed = {button: False for button in self._buttons}
        self._buttons_release = [getattr(WindowEvent, "RELEASE_" + b) for b in BUTTONS]
        self._release_button = dict(zip(self._buttons, self._buttons_release))

        self.actions = [self._DO_NOTHING] + self._buttons
        if action_type == "all":
            self.actions += self._buttons_release
        elif action_type not in ("press", "toggle"):
            raise ValueError(_invalid("action_type", action_type))
        self.action_type = action_type

        if simultaneous_actions:
            raise NotImplementedError(MSG_SIMULTANEOUS)

        self.action_space = Discrete(len(self.actions))

        if observation_type == "raw":
            screen = np.asarray(zemno.botsupport_manager().screen().screen_ndarray())
            self.observation_space = Box(low=0, high=255, shape=screen.shape, dtype=np.uint8)
        elif observation_type in ("tiles", "compressed", "minimal"):
            size_ids = TILES
            if observation_type != "tiles":
                table = "tiles_" + observation_type
                try:
                    # A Python int, so that a uint8 table's largest class 255 gives 256, not 0.
                    size_ids = int(np.max(getattr(self.game_wrapper, table))) + 1
                except AttributeError:
                    raise AttributeError(MSG_MISSING_TABLE.format(table, observation_type)) from None
            columns, rows = self.game_wrapper.shape
            self.observation_space = MultiDiscrete(np.ones((rows, columns), dtype=np.int64) * size_ids)
        else:
            raise NotImplementedError(_invalid("observation_type", observation_type))

        self.observation_type = observation_type
        self._started = False
        self._kwargs = kwargs

    def _get_observation(self):
        if self.observation_type == "raw":
            return np.asarray(self.zemno.botsupport_manager().screen().screen_ndarray(), dtype=np.uint8)
        if self.observation_type in ("tiles", "compressed", "minimal"):
            return self.game_wrapper._game_area_np(self.observation_type)
        raise NotImplementedError(_invalid("observation_type", self.observation_type))

    def step(self, action_id):
        """Plays action `action_id` (an index into ``actions``) for one frame.

        Returns ``(observation, reward, done, info)``: the observation after the frame, the change of
        the wrapper's fitness over it, whether the game is over or the front was asked to quit, and an
        empty dict. This is the classic Gym API: there is no ``terminated``/``truncated`` pair.
        """
        info = {}
        action = self.actions[action_id]
        if action == self._DO_NOTHING:
            quit_requested = self.zemno.tick()
        else:
            if self.action_type == "toggle":
                if self._button_is_pressed[action]:
                    self._button_is_pressed[action] = False
                    action = self._release_button[action]
                else:
                    self._button_is_pressed[action] = True

            self.zemno.send_input(action)
            quit_requested = self.zemno.tick()

            if self.action_type == "press":
                # Queued after the frame: the game sees the button held for exactly one frame.
                self.zemno.send_input(self._release_button[action])

        fitness = self.game_wrapper.fitness
        reward = fitness - self.last_fitness
        self.last_fitness = fitness

        observation = self._get_observation()
        done = quit_requested or self.game_wrapper.game_over()
        return observation, reward, done, info

    def reset(self):
        """Starts the game through the game wrapper at the first call (with the constructor's further
        keywords), resets it to its start at every later one, releases every button and returns the
        first observation alone.

        This is the classic Gym API: ``reset`` takes no ``seed`` and no ``options`` and returns no
        ``info``.
        """
        if not self._started:
            self.game_wrapper.start_game(**self._kwargs)
            self._started = True
        else:
            self.game_wrapper.reset_game()
        self.last_fitness = self.game_wrapper.fitness
        self._button_is_pressed = {button: False for button in self._buttons}
        return self._get_observation()

    def render(self):
        """Draws nothing and returns None: the front's own window, if any, shows the game."""

    def close(self):
        """Stops the front without writing its battery-RAM and clock files."""
        self.zemno.stop(False)
