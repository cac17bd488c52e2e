"""A Gymnasium environment written directly over Zemno, for a game that has no game wrapper.

    python examples/custom_env.py [ROM] [--steps 300]

The game is the bundled demo (the default ROM): the direction keys move a smiley, and the agent is paid
for walking it to the right edge of the screen. The reward is read from the game's memory, the
observation is the screen; an action holds one direction key for one frame. For a game of your own,
change the addresses, the reward and the actions. The script checks the environment with Gymnasium's
check_env and plays one episode of random actions, cut after --steps steps.
"""
import argparse
import io
import os

import gymnasium
import numpy as np
from gymnasium.spaces import Box, Discrete
from gymnasium.utils.env_checker import check_env
from gymnasium.wrappers import TimeLimit

import zemno
from zemno import WindowEvent, Zemno

DEMO = os.path.join(os.path.dirname(zemno.__file__), "demo.gb")

# The demo's memory: the smiley's sprite entry, whose second byte is its x position + 8.
PLAYER_X = 0xC001
LEFT_EDGE, RIGHT_EDGE = 8, 8 + 152  # x + 8 when the smiley touches the screen's left or right edge
ACTIONS = [None, "ARROW_RIGHT", "ARROW_LEFT", "ARROW_UP", "ARROW_DOWN"]
START_FRAMES = 60  # past the start-up, to the state every episode starts from
IDLE_FRAMES = 30  # a seeded number of frames below this, so that episodes start at different moments


class SmileyEnv(gymnasium.Env):
    """Walk the demo's smiley to the right edge: one frame per step, the reward is the pixels it moved.

    Observation: the screen in grey, (144, 160) bytes (one channel: the default palette is grey).
    Actions: 0 nothing, 1 right, 2 left, 3 up, 4 down, each key held for the step's frame.
    The episode ends at either edge of the screen.
    """

    metadata = {"render_modes": ["rgb_array"], "render_fps": 60}

    def __init__(self, rom=DEMO, render_mode=None):
        self.zemno = Zemno(rom, window_type="headless")  # headless draws the screen without a window
        self.zemno.set_emulation_speed(0)
        for _ in range(START_FRAMES):
            self.zemno.tick()
        self._start = io.BytesIO()
        self.zemno.save_state(self._start)
        self.screen = self.zemno.botsupport_manager().screen()
        self.observation_space = Box(0, 255, (144, 160), np.uint8)
        self.action_space = Discrete(len(ACTIONS))
        self.render_mode = render_mode
        self._closed = False

    def _observation(self):
        # One channel of the view (the palette is grey), copied: a new array every step, as Gymnasium
        # wants, for a fraction of what np.array of the whole view costs.
        return np.array(self.screen.screen_ndarray()[:, :, 0])

    def reset(self, *, seed=None, options=None):
        super().reset(seed=seed)
        self._start.seek(0)
        self.zemno.load_state(self._start)
        for _ in range(self.np_random.integers(IDLE_FRAMES)):
            self.zemno.tick()
        self._x = self.zemno.get_memory_value(PLAYER_X)
        return self._observation(), {"x": self._x}

    def step(self, action):
        key = ACTIONS[int(action)]
        if key is None:
            truncated = self.zemno.tick()
        else:
            # Pressed for this frame; the release is handled at the start of the next frame.
            self.zemno.send_input(getattr(WindowEvent, "PRESS_" + key))
            truncated = self.zemno.tick()  # true when a quit was requested
            self.zemno.send_input(getattr(WindowEvent, "RELEASE_" + key))
        x = self.zemno.get_memory_value(PLAYER_X)
        reward, self._x = x - self._x, x
        terminated = not LEFT_EDGE < x < RIGHT_EDGE
        return self._observation(), float(reward), terminated, bool(truncated), {"x": x}

    def render(self):
        if self.render_mode == "rgb_array":
            return np.ascontiguousarray(self.screen.screen_ndarray()[:, :, ::-1])  # blue, green, red to RGB
        return None

    def close(self):
        if not self._closed:
            self._closed = True
            self.zemno.stop(False)


ENV_ID = "ZemnoSmiley-v0"


def make(rom=DEMO, **options):
    """The environment through gymnasium.make, registered on first use: with Gymnasium's own checks around it."""
    if ENV_ID not in gymnasium.registry:
        gymnasium.register(ENV_ID, entry_point=SmileyEnv)
    return gymnasium.make(ENV_ID, rom=rom, **options)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("rom", metavar="ROM", nargs="?", default=DEMO, help="default: the bundled demo")
    parser.add_argument("--steps", type=int, default=300, help="episode length at most (default 300)")
    args = parser.parse_args(argv)

    env = make(args.rom, render_mode="rgb_array")
    check_env(env.unwrapped)  # made by gymnasium.make, it can also try every render mode and close()
    env.close()
    print("check_env passed")

    env = TimeLimit(SmileyEnv(args.rom), args.steps)
    _, info = env.reset(seed=0)
    env.action_space.seed(0)
    total, steps, done = 0.0, 0, False
    while not done:
        _, reward, terminated, truncated, info = env.step(env.action_space.sample())
        total, steps, done = total + reward, steps + 1, terminated or truncated
    env.close()
    print(f"{steps} steps, total reward {total:g}, smiley at x = {info['x'] - 8}")


if __name__ == "__main__":
    main()
