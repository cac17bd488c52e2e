"""The scripts in examples/, imported and run as scripts, on ROMs built here (and the bundled demo)."""
import importlib.util
import os
import subprocess
import sys
import warnings

import numpy as np
import pytest
from gymnasium.utils.env_checker import check_env
from gymnasium.vector import SyncVectorEnv
from gymnasium.wrappers import TimeLimit

from zemno import WindowEvent, Zemno

EXAMPLES = os.path.join(os.path.dirname(__file__), "..", "..", "examples")


def wait_line_144(until_equal):
    """ldh a,(LY); cp 144; jr nz/z,-6: waits until LY is (or leaves) 144, so that a loop runs once a frame."""
    return bytes([0xF0, 0x44, 0xFE, 0x90, 0x20 if until_equal else 0x28, 0xFA])


def with_frame_loop(setup, body):
    return setup + wait_line_144(True) + body + wait_line_144(False) + bytes([0x18, -(len(body) + 14) & 0xFF])


# A game for Kirby's wrapper: the title menu's tiles at map row 16, health 6 and lives 4 (3 left); once a
# frame, A adds one to the score's first byte, which is also drawn as the map's first tile, and B sets the
# health to 0, which is game over.
KIRBY_PROGRAM = with_frame_loop(
    bytes([
        0xAF, 0xE0, 0x40,                          # xor a; ldh (LCDC),a: display off
        0x21, 0x00, 0x9A,                          # ld hl,0x9A00: map row 16
        0x3E, 231, 0x22, 0x3E, 224, 0x22, 0x3E, 235, 0x22,  # the menu's three tiles
        0x3E, 6, 0xEA, 0x86, 0xD0,                 # ld a,6; ld (health),a
        0x3E, 4, 0xEA, 0x89, 0xD0,                 # ld a,4; ld (lives),a
        0x3E, 0x91, 0xE0, 0x40,                    # ld a,0x91; ldh (LCDC),a: display on
    ]),
    bytes([
        0x3E, 0x10, 0xE0, 0x00, 0xF0, 0x00, 0x2F, 0x47,  # select the buttons; b = the pressed ones
        0xE6, 0x01,                                # and 1: A
        0x21, 0x70, 0xD0, 0x86, 0x77,              # ld hl,score; add a,(hl); ld (hl),a
        0xEA, 0x00, 0x98,                          # ld (0x9800),a
        0xCB, 0x48, 0x28, 0x04,                    # bit 1,b; jr z,+4: B
        0xAF, 0xEA, 0x86, 0xD0,                    # xor a; ld (health),a
    ]),
)
A, B = 5, 6  # the classic environment's actions that press A and B
SCORE_POINTS = 1 * 6 * 3  # fitness of one point: score x health x lives left

# The demo's memory without its pictures: the player's x + 8 at 0xC001 starts at 84, and once a frame
# right adds one to it and left takes one away.
WALKER_PROGRAM = with_frame_loop(
    bytes([
        0x3E, 84, 0xEA, 0x01, 0xC0,                # ld a,84; ld (0xC001),a
        0x3E, 0x91, 0xE0, 0x40,                    # ld a,0x91; ldh (LCDC),a: display on
    ]),
    bytes([
        0x3E, 0x20, 0xE0, 0x00, 0xF0, 0x00, 0x2F, 0x47,  # select the directions; b = the pressed ones
        0x21, 0x01, 0xC0,                          # ld hl,0xC001
        0xCB, 0x40, 0x28, 0x01, 0x34,              # bit 0,b; jr z,+1; inc (hl): right
        0xCB, 0x48, 0x28, 0x01, 0x35,              # bit 1,b; jr z,+1; dec (hl): left
    ]),
)
RIGHT, LEFT = 1, 2


def load(name):
    """The example's module, imported from its file."""
    found = importlib.util.spec_from_file_location(f"examples_{name}", os.path.join(EXAMPLES, name + ".py"))
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


@pytest.fixture(scope="module")
def adapter():
    return load("gymnasium_adapter")


@pytest.fixture(scope="module")
def custom_env():
    return load("custom_env")


@pytest.fixture
def kirby_rom(make_rom):
    return make_rom(KIRBY_PROGRAM, name="kirby.gb", title="KIRBY DREAM LA")


@pytest.fixture
def walker_rom(make_rom):
    return make_rom(WALKER_PROGRAM, name="walker.gb", title="WALKER")


@pytest.fixture
def closing():
    """closing(env) -> env, closed at the end of the test."""
    envs = []
    yield lambda env: envs.append(env) or env
    for env in envs:
        env.close()


def strictly_checked(env):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        check_env(env)


# ---- the classic environment and its adapter -----------------------------------------------------------


@pytest.mark.parametrize(
    "use, error, message",
    [
        (lambda make: make().reset(seed=0), TypeError, "unexpected keyword argument 'seed'"),
        (lambda make: TimeLimit(make(), 10).step(0), ValueError, "not enough values to unpack"),
        (lambda make: check_env(make()), AssertionError, "was not a tuple"),
        (lambda make: SyncVectorEnv([make, make]).reset(), TypeError, "unexpected keyword argument 'seed'"),
    ],
    ids=["reset-seed", "time-limit-step", "check-env", "sync-vector-env"],
)
def test_the_classic_environment_fails_gymnasiums_tools(kirby_rom, closing, use, error, message):
    def make():
        return closing(Zemno(kirby_rom, window_type="dummy", game_wrapper=True).palestro())

    with pytest.raises(error, match=message):
        use(make)


def test_adapter_passes_check_env(adapter, kirby_rom, closing):
    # Made by gymnasium.make, so that check_env also makes it anew for every render mode and close().
    strictly_checked(closing(adapter.make(kirby_rom, render_mode="rgb_array")).unwrapped)


def test_adapter_steps_with_terminated_and_truncated(adapter, kirby_rom, closing):
    env = closing(adapter.GymnasiumZemno(kirby_rom, render_mode="rgb_array"))
    observation, info = env.reset(seed=1)
    assert observation.shape == (16, 20) and observation[0, 0] == 0 and info == {}
    observation, reward, terminated, truncated, info = env.step(A)
    assert (reward, terminated, truncated, info) == (SCORE_POINTS, False, False, {})
    assert observation[0, 0] == 1  # the score as the map's first tile
    assert env.step(0)[1:4] == (0, False, False)
    assert env.step(B)[1:4] == (-SCORE_POINTS, True, False)
    picture = env.render()
    assert picture.shape == (144, 160, 3) and picture.dtype == np.uint8 and picture.flags.c_contiguous
    assert env.reset()[0][0, 0] == 0


def test_adapter_in_a_sync_vector_env(adapter, kirby_rom, closing):
    # Three emulators in one process; the third ends its game at once and starts anew at the next step.
    vector = closing(adapter.make_vector_env(kirby_rom, envs=3, max_episode_steps=4))
    observations, _ = vector.reset(seed=0)
    assert observations.shape == (3, 16, 20)
    steps = [vector.step(np.array(actions)) for actions in ([A, 0, B], [A, A, A], [0, 0, 0], [0, 0, 0])]
    assert [list(rewards) for _, rewards, _, _, _ in steps] == [
        [SCORE_POINTS, 0, 0], [SCORE_POINTS, SCORE_POINTS, 0], [0, 0, 0], [0, 0, 0]]
    assert [list(terminated) for _, _, terminated, _, _ in steps] == [[False, False, True]] + [[False] * 3] * 3
    assert list(steps[-1][3]) == [True, True, False]  # four steps since the reset; the third has had two
    assert [list(observations[:, 0, 0]) for observations, *_ in steps] == [[1, 0, 0], [2, 1, 0], [2, 1, 0],
                                                                           [2, 1, 0]]


# ---- an environment over a game without a wrapper ---------------------------------------------------------


def test_custom_env_passes_check_env(custom_env, walker_rom, closing):
    strictly_checked(closing(custom_env.make(walker_rom, render_mode="rgb_array")).unwrapped)


def test_custom_env_rewards_the_walk_to_the_edge(custom_env, walker_rom, closing):
    env = closing(custom_env.SmileyEnv(walker_rom))
    observation, info = env.reset(seed=3)
    assert info == {"x": 84} and observation.shape == (144, 160)
    np.testing.assert_array_equal(observation, env.screen.screen_ndarray()[:, :, 0])
    # Each action holds its key for its own frame only.
    assert [env.step(action)[1] for action in (RIGHT, 0, LEFT, LEFT, 0)] == [1, 0, -1, -1, 0]
    steps = [env.step(RIGHT) for _ in range(custom_env.RIGHT_EDGE - 83)]
    assert [reward for _, reward, _, _, _ in steps] == [1.0] * len(steps)
    assert [terminated for _, _, terminated, _, _ in steps] == [False] * (len(steps) - 1) + [True]
    assert steps[-1][4] == {"x": custom_env.RIGHT_EDGE}


@pytest.mark.parametrize("held_over_a_frame, moved", [(False, 0), (True, 1)], ids=["same-tick", "one-frame"])
def test_a_key_reaches_the_game_only_when_held_over_a_frame(make_front, held_over_a_frame, moved):
    z = make_front(WALKER_PROGRAM)
    z.tick()
    z.send_input(WindowEvent.PRESS_ARROW_RIGHT)
    if held_over_a_frame:
        z.tick()
    z.send_input(WindowEvent.RELEASE_ARROW_RIGHT)
    z.tick()
    z.tick()
    assert z.get_memory_value(0xC001) == 84 + moved


# ---- the bot and the scripts -----------------------------------------------------------------------------


def test_bot_walks_under_the_bouncer():
    bot = load("bot")
    z = Zemno(bot.DEMO, window_type="headless")
    player, bouncer = bot.follow(z, 300)
    z.stop(False)
    assert bouncer is not None and abs(player - (bouncer - 3.5)) <= 1


@pytest.mark.parametrize(
    "script, rom, arguments, expected",
    [
        ("gymnasium_adapter", "kirby", ["--envs", "2", "--steps", "30"], "check_env passed\nemulator 0: total reward"),
        ("custom_env", "walker", ["--steps", "30"], "check_env passed\n30 steps, total reward"),
        ("bot", None, ["--frames", "100"], "after 100 frames: player at x = "),
    ],
    ids=["gymnasium_adapter", "custom_env", "bot-on-the-demo"],
)
def test_script_runs(request, tmp_path, script, rom, arguments, expected):
    command = [sys.executable, os.path.join(EXAMPLES, script + ".py")]
    if rom:
        command.append(request.getfixturevalue(rom + "_rom"))
    result = subprocess.run(command + arguments, capture_output=True, text=True, timeout=120, cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert result.stdout.startswith(expected) and result.stderr == ""
