"""Gymnasium's API over zemno.palestro.ZemnoGymEnv, so that check_env, TimeLimit and vector environments work.

    python examples/gymnasium_adapter.py ROM [--envs 3] [--steps 200]

ROM is a cartridge that has a game wrapper ("SUPER MARIOLAN", "TETRIS" or "KIRBY DREAM LA"). The script checks
the adapted environment with Gymnasium's check_env, then plays random actions in several emulators at once
(a SyncVectorEnv, all in this process, each episode cut after --steps steps by TimeLimit) and prints each
emulator's total reward.
"""
import argparse

import gymnasium
import numpy as np
from gymnasium.utils.env_checker import check_env
from gymnasium.vector import SyncVectorEnv
from gymnasium.wrappers import TimeLimit

from zemno import Zemno


class GymnasiumZemno(gymnasium.Env):
    """A game with a wrapper, one frame per step, through Gymnasium's API.

    The classic environment does the work: its reward (the change of the wrapper's fitness), its actions
    and its observation ("tiles", "compressed", "minimal" or "raw"). This class gives it Gymnasium's
    reset(seed, options) -> (observation, info) and step -> (observation, reward, terminated, truncated,
    info). Keywords that the class does not take go to the wrapper's start_game (as timer_div, which seeds
    the game's randomness); seed only seeds np_random, the emulator being deterministic.
    """

    metadata = {"render_modes": ["rgb_array"], "render_fps": 60}

    def __init__(self, rom, observation_type="tiles", action_type="press", render_mode=None, **start_options):
        # "dummy" draws nothing and is the fastest; the screen needs "headless".
        drawing = render_mode == "rgb_array" or observation_type == "raw"
        self.zemno = Zemno(rom, window_type="headless" if drawing else "dummy", game_wrapper=True)
        self.zemno.set_emulation_speed(0)
        self.classic = self.zemno.palestro(observation_type, action_type, **start_options)
        if self.classic is None:
            raise RuntimeError("the learning environment needs Gymnasium")
        self.observation_space = self.classic.observation_space
        self.action_space = self.classic.action_space
        self.render_mode = render_mode
        self._closed = False

    def reset(self, *, seed=None, options=None):
        super().reset(seed=seed)
        return self.classic.reset(), {}

    def step(self, action):
        observation, reward, done, info = self.classic.step(int(action))
        # The classic done is also true when the front was asked to quit: that is no end of the game.
        terminated = bool(self.classic.game_wrapper.game_over())
        return observation, float(reward), terminated, bool(done) and not terminated, info

    def render(self):
        if self.render_mode == "rgb_array":
            # The view's channels are blue, green, red: reversed for RGB, copied for the caller to keep.
            return np.ascontiguousarray(self.zemno.botsupport_manager().screen().screen_ndarray()[:, :, ::-1])
        return None

    def close(self):
        if not self._closed:
            self._closed = True
            self.classic.close()


ENV_ID = "ZemnoWrapped-v0"


def make(rom, **options):
    """The environment through gymnasium.make, registered on first use: with Gymnasium's own checks around it."""
    if ENV_ID not in gymnasium.registry:
        gymnasium.register(ENV_ID, entry_point=GymnasiumZemno)
    return gymnasium.make(ENV_ID, rom=rom, **options)


def make_vector_env(rom, envs=3, max_episode_steps=200, **options):
    """Several emulators in this process, stepped together; each episode cut after max_episode_steps."""
    return SyncVectorEnv([lambda: TimeLimit(GymnasiumZemno(rom, **options), max_episode_steps)] * envs)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("rom", metavar="ROM")
    parser.add_argument("--envs", type=int, default=3, help="emulators in the vector environment (default 3)")
    parser.add_argument("--steps", type=int, default=200, help="steps to play and episode length (default 200)")
    args = parser.parse_args(argv)

    env = make(args.rom, render_mode="rgb_array")
    check_env(env.unwrapped)  # made by gymnasium.make, it can also try every render mode and close()
    env.close()
    print("check_env passed")

    vector = make_vector_env(args.rom, args.envs, args.steps)
    vector.reset(seed=0)
    totals = np.zeros(args.envs)
    for _ in range(args.steps):
        _, rewards, _, _, _ = vector.step(vector.action_space.sample())
        totals += rewards
    vector.close()
    for i, total in enumerate(totals):
        print(f"emulator {i}: total reward {total:g}")


if __name__ == "__main__":
    main()
