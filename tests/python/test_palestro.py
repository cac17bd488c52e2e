import json
import os
import subprocess
import sys
import textwrap

import gymnasium
import numpy as np
import pytest

# Imported before the environment: it provides what the environment loads but bot support lacks yet.
import palestro_doubles as doubles
from palestro_doubles import START_FITNESS, make_front
from zemno import palestro
from zemno.palestro import ZemnoGymEnv
from zemno.utils import WindowEvent

BUTTONS = [
    "ARROW_UP", "ARROW_DOWN", "ARROW_RIGHT", "ARROW_LEFT", "BUTTON_A", "BUTTON_B", "BUTTON_SELECT", "BUTTON_START",
]
PRESSES = ["PRESS_" + b for b in BUTTONS]
RELEASES = ["RELEASE_" + b for b in BUTTONS]


def names(codes):
    return [doubles.name_of(code) for code in codes]


def test_module_binds_gymnasium_env_and_spaces():
    assert palestro.enabled is True
    assert palestro.Env is gymnasium.Env
    assert issubclass(ZemnoGymEnv, gymnasium.Env)
    spaces = gymnasium.spaces
    bound = (palestro.Discrete, palestro.MultiDiscrete, palestro.Box)
    assert bound == (spaces.Discrete, spaces.MultiDiscrete, spaces.Box)
    assert palestro.TILES == 384


# ---- loading without the library ---------------------------------------------------------------

LOAD_PRELUDE = """
import json, sys, types
sys.path.insert(0, {tests!r})
import palestro_doubles
"""

LOAD_CASES = {
    "neither_library": """
        sys.modules["gymnasium"] = None
        sys.modules["gym"] = None
        import zemno.palestro as p
        env = p.ZemnoGymEnv.__new__(p.ZemnoGymEnv)
        try:
            env.__init__(palestro_doubles.make_front(), "tiles", "press")
            error = None
        except NameError as e:
            error = str(e)
        print(json.dumps({"enabled": p.enabled, "env_bases": [b.__name__ for b in p.Env.__bases__],
                          "env_members": sorted(k for k in vars(p.Env) if not k.startswith("__")),
                          "spaces": [n for n in ("Discrete", "MultiDiscrete", "Box") if hasattr(p, n)],
                          "error": error, "actions": len(env.actions)}))
    """,
    "old_gym_only": """
        import gymnasium.spaces as spaces
        gym = types.ModuleType("gym")
        gym.Env = type("Env", (), {})
        gym.spaces = types.ModuleType("gym.spaces")
        gym.spaces.Discrete, gym.spaces.MultiDiscrete = spaces.Discrete, spaces.MultiDiscrete
        gym.spaces.Box = spaces.Box
        sys.modules.update({"gym": gym, "gym.spaces": gym.spaces, "gymnasium": None})
        import zemno.palestro as p
        env = p.ZemnoGymEnv(palestro_doubles.make_front())
        print(json.dumps({"enabled": p.enabled, "env_is_gym": p.Env is gym.Env,
                          "derived": isinstance(env, gym.Env), "n": int(env.action_space.n)}))
    """,
}

LOAD_EXPECTED = {
    "neither_library": {
        "enabled": False,
        "env_bases": ["object"],
        "env_members": [],
        "spaces": [],
        "error": "name 'Discrete' is not defined",
        "actions": 9,
    },
    "old_gym_only": {"enabled": True, "env_is_gym": True, "derived": True, "n": 9},
}


def run_python(code, extra_path=None):
    env = dict(os.environ)
    if extra_path:
        env["PYTHONPATH"] = os.pathsep.join([str(extra_path), env.get("PYTHONPATH", "")])
    prelude = LOAD_PRELUDE.format(tests=os.path.dirname(__file__))
    return subprocess.run(
        [sys.executable, "-c", prelude + textwrap.dedent(code)], env=env, capture_output=True, text=True, timeout=120
    )


@pytest.mark.parametrize("case", sorted(LOAD_CASES))
def test_module_loads_with_fallback_library(case):
    result = run_python(LOAD_CASES[case])
    assert result.returncode == 0, result.stderr
    assert json.loads(result.stdout) == LOAD_EXPECTED[case]


def test_module_load_fails_on_a_broken_library(tmp_path):
    # Only a missing library is tolerated; any other import error is the installation's to fix.
    (tmp_path / "gymnasium").mkdir()
    (tmp_path / "gymnasium" / "__init__.py").write_text("raise RuntimeError('broken install')\n")
    result = run_python("import zemno.palestro\n", extra_path=tmp_path)
    assert result.returncode != 0
    assert "RuntimeError: broken install" in result.stderr


# ---- construction ---------------------------------------------------------------------------------


class DerivedZemno(doubles.Zemno):
    pass


def invalid(kind, value):
    return "{} {} is invalid".format(kind, value)


REFUSALS = [
    # id, front, arguments, exception, message
    ("derived_front", lambda: DerivedZemno(doubles.WRAPPERS["tetris"]()), {}, TypeError, palestro.MSG_NOT_A_FRONT),
    ("not_a_front", lambda: object(), {}, TypeError, palestro.MSG_NOT_A_FRONT),
    ("front_name_elsewhere", lambda: type("Zemno", (), {})(), {}, TypeError, palestro.MSG_NOT_A_FRONT),
    (
        "no_wrapper_before_bad_arguments",
        lambda: make_front(None),
        dict(observation_type="bogus", action_type="bogus", simultaneous_actions=True),
        ValueError,
        palestro.MSG_NO_GAME_WRAPPER,
    ),
    ("action_type_case", make_front, dict(action_type="Press"), ValueError, invalid("action_type", "Press")),
    ("action_type_none", make_front, dict(action_type=None), ValueError, invalid("action_type", None)),
    (
        "action_type_before_simultaneous",
        make_front,
        dict(action_type="bogus", simultaneous_actions=True),
        ValueError,
        invalid("action_type", "bogus"),
    ),
    (
        "simultaneous_before_observation_type",
        make_front,
        dict(observation_type="bogus", simultaneous_actions=True),
        NotImplementedError,
        palestro.MSG_SIMULTANEOUS,
    ),
    ("simultaneous_truthy", make_front, dict(simultaneous_actions=1), NotImplementedError, palestro.MSG_SIMULTANEOUS),
    (
        "observation_type_case",
        make_front,
        dict(observation_type="Tiles"),
        NotImplementedError,
        invalid("observation_type", "Tiles"),
    ),
    (
        "compressed_without_table",
        lambda: make_front("kirby"),
        dict(observation_type="compressed"),
        AttributeError,
        "You need to add the tiles_compressed attibute to the game_wrapper to use the compressed observation_type",
    ),
    (
        "minimal_without_table",
        lambda: make_front("kirby"),
        dict(observation_type="minimal"),
        AttributeError,
        "You need to add the tiles_minimal attibute to the game_wrapper to use the minimal observation_type",
    ),
]


@pytest.mark.parametrize(
    "front_factory, arguments, exception, message", [r[1:] for r in REFUSALS], ids=[r[0] for r in REFUSALS]
)
def test_construction_refusals(front_factory, arguments, exception, message):
    front = front_factory()
    with pytest.raises(exception) as caught:
        ZemnoGymEnv(front, **arguments)
    assert type(caught.value) is exception
    assert str(caught.value) == message
    if isinstance(front, doubles.Zemno):
        assert "tick" not in front.trace and front.frame_count == 0
    if isinstance(front, DerivedZemno):
        assert front.trace == []  # refused before the front is asked for its wrapper


def test_construction_passes_front_errors_through():
    front = make_front()

    def broken():
        raise RuntimeError("no wrapper today")

    front.game_wrapper = broken
    with pytest.raises(RuntimeError, match="no wrapper today"):
        ZemnoGymEnv(front)


def test_construction_takes_at_most_four_positional_arguments():
    with pytest.raises(TypeError):
        ZemnoGymEnv(make_front(), "tiles", "press", False, "extra")


def test_construction_state_and_defaults():
    front = make_front()
    front._wrapper.fitness = 42
    env = ZemnoGymEnv(front, world_level=(1, 1), timer_div=3)
    assert env.zemno is front and env.game_wrapper is front._wrapper
    assert (env.observation_type, env.action_type) == ("tiles", "toggle")
    assert env.last_fitness == 42
    assert env._started is False
    assert env._kwargs == {"world_level": (1, 1), "timer_div": 3}
    assert env._DO_NOTHING == WindowEvent.PASS
    assert names(env._buttons) == PRESSES and names(env._buttons_release) == RELEASES
    assert env._button_is_pressed == {code: False for code in env._buttons}
    pairs = {doubles.name_of(p): doubles.name_of(r) for p, r in env._release_button.items()}
    assert pairs == dict(zip(PRESSES, RELEASES))
    # Construction emulates nothing, sends nothing and does not start the game.
    assert front.trace == ["game_wrapper"] and front._wrapper.calls == []


@pytest.mark.parametrize(
    "action_type, expected",
    [("press", ["PASS"] + PRESSES), ("toggle", ["PASS"] + PRESSES), ("all", ["PASS"] + PRESSES + RELEASES)],
    ids=["press", "toggle", "all"],
)
def test_actions_and_action_space(action_type, expected):
    env = ZemnoGymEnv(make_front(), "tiles", action_type)
    assert names(env.actions) == expected
    assert isinstance(env.action_space, gymnasium.spaces.Discrete)
    assert env.action_space.n == len(expected)


@pytest.mark.parametrize(
    "wrapper, observation_type, rows_columns, values",
    [
        ("tetris", "tiles", (18, 10), 384),
        ("tetris", "compressed", (18, 10), 10),
        ("tetris", "minimal", (18, 10), 5),
        ("kirby", "tiles", (16, 20), 384),
        ("mario", "compressed", (16, 20), 12),
        ("mario", "minimal", (16, 20), 4),
        ("full_tables", "minimal", (16, 20), 256),
    ],
    ids=lambda v: "x".join(map(str, v)) if isinstance(v, tuple) else str(v),
)
def test_tile_observation_spaces(wrapper, observation_type, rows_columns, values):
    env = ZemnoGymEnv(make_front(wrapper), observation_type)
    space = env.observation_space
    assert isinstance(space, gymnasium.spaces.MultiDiscrete)
    assert space.nvec.shape == rows_columns
    assert (space.nvec == values).all()
    observation = env.reset()
    assert observation.shape == rows_columns
    assert space.contains(observation)


@pytest.mark.parametrize("wrapper", ["tetris", "kirby"])
def test_raw_observation_space(wrapper):
    front = make_front(wrapper)
    env = ZemnoGymEnv(front, "raw")
    space = env.observation_space
    assert isinstance(space, gymnasium.spaces.Box)
    assert space.shape == (144, 160, 3) and space.dtype == np.uint8
    assert (space.low == 0).all() and (space.high == 255).all()
    assert front.frame_count == 0 and front.managers == 1
    assert space.contains(env.reset())


# ---- playing ---------------------------------------------------------------------------------------


@pytest.mark.parametrize(
    "action_type, script, trace",
    [
        ("press", [0], ["tick"]),
        ("toggle", [0], ["tick"]),
        ("all", [0], ["tick"]),
        ("press", [5], ["PRESS_BUTTON_A", "tick", "RELEASE_BUTTON_A"]),
        ("all", [5], ["PRESS_BUTTON_A", "tick"]),
        ("all", [13], ["RELEASE_BUTTON_A", "tick"]),
        ("toggle", [1, 1, 1], ["PRESS_ARROW_UP", "tick", "RELEASE_ARROW_UP", "tick", "PRESS_ARROW_UP", "tick"]),
        ("toggle", [1, "reset", 1], ["PRESS_ARROW_UP", "tick", "PRESS_ARROW_UP", "tick"]),
        ("toggle", [1, 2, 1], ["PRESS_ARROW_UP", "tick", "PRESS_ARROW_DOWN", "tick", "RELEASE_ARROW_UP", "tick"]),
    ],
    ids=["press-nothing", "toggle-nothing", "all-nothing", "press-A", "all-press-A", "all-release-A",
         "toggle-twice", "toggle-reset", "toggle-two-buttons"],
)
def test_step_sends_inputs_around_one_frame(action_type, script, trace):
    front = make_front()
    env = ZemnoGymEnv(front, "tiles", action_type)
    front.trace.clear()
    for action in script:
        if action == "reset":
            env.reset()
        else:
            env.step(action)
    assert front.trace == trace


@pytest.mark.parametrize(
    "action_type, script, rewards",
    [
        # A pressed for one frame scores once; its release lands at the start of the next frame.
        ("press", [5, 0, 6, 3, 0], [10, 0, -5, 1, 0]),
        # A held from its press to its release, which lands at the start of the releasing frame.
        ("toggle", [5, 0, 3, 5, 0, 3], [10, 10, 11, 1, 1, 0]),
        ("all", [5, 6, 13, 0, 14], [10, 5, -5, -5, 0]),
    ],
    ids=["press", "toggle", "all"],
)
def test_episode_rewards_are_fitness_changes(action_type, script, rewards):
    front = make_front()
    wrapper = front._wrapper
    env = ZemnoGymEnv(front, "raw", action_type, timer_div=9)
    first = env.reset()
    assert wrapper.calls == [("start_game", 9)] and env._started
    assert env.last_fitness == START_FITNESS
    assert first.dtype == np.uint8 and first.shape == (144, 160, 3)

    seen, infos = [], []
    for action in script:
        observation, reward, done, info = env.step(action)
        seen.append(reward)
        infos.append(info)
        assert done is False
        assert observation[0, 0, 0] == front.frame_count  # taken after the step's frame
        assert env.last_fitness == wrapper.fitness
    assert seen == rewards
    assert wrapper.fitness - START_FITNESS == sum(rewards)
    assert front.frame_count == len(script)
    assert all(info == {} for info in infos) and len({id(info) for info in infos}) == len(infos)


def test_reset_measures_from_the_start_and_passes_keywords_only_once():
    front = make_front()
    wrapper = front._wrapper
    env = ZemnoGymEnv(front, "tiles", "toggle", timer_div=7)
    assert env.last_fitness == 0
    env.reset()
    assert env.step(6)[1] == -5  # from the fitness after the start, not the constructor's
    assert env.step(0)[1] == -5  # B still held
    env.reset()
    assert env._button_is_pressed == {code: False for code in env._buttons}
    assert env.last_fitness == START_FITNESS
    env.reset()
    assert wrapper.calls == [("start_game", 7), ("reset_game", None), ("reset_game", None)]


def test_keywords_that_start_game_refuses_fail_at_the_first_reset():
    wrapper = make_front()._wrapper
    env = ZemnoGymEnv(wrapper.zemno, world_level=(1, 1))
    for _ in range(2):
        with pytest.raises(TypeError):
            env.reset()
        assert env._started is False
    assert wrapper.calls == []


@pytest.mark.parametrize(
    "quit_at, over_at, done, asked",
    [
        (None, None, False, 1),
        (None, START_FITNESS + 10, True, 1),
        (1, None, True, 0),
        (1, START_FITNESS + 10, True, 0),
    ],
    ids=["playing", "game-over", "quit", "quit-and-game-over"],
)
def test_done(quit_at, over_at, done, asked):
    front = make_front(over_at=over_at)
    front.quit_at = quit_at
    env = ZemnoGymEnv(front, "tiles", "press")
    env.reset()
    assert env.step(5)[2] is done
    assert front._wrapper.game_over_asked == asked


def test_episode_ends_on_game_over():
    front = make_front(over_at=START_FITNESS + 30)
    env = ZemnoGymEnv(front, "minimal", "toggle")
    env.reset()
    results = [env.step(5)]  # hold A: 10 points a frame
    while not results[-1][2]:
        results.append(env.step(0))
    assert [r[1] for r in results] == [10, 10, 10]
    assert front._wrapper.fitness == START_FITNESS + 30


@pytest.mark.parametrize("action_id", [9, 10, 10**6], ids=str)
def test_invalid_action_changes_nothing(action_id):
    front = make_front()
    env = ZemnoGymEnv(front, "tiles", "toggle")
    env.reset()
    env.step(1)
    front.trace.clear()
    before = (env.last_fitness, dict(env._button_is_pressed), front.frame_count)
    with pytest.raises(IndexError):
        env.step(action_id)
    assert front.trace == []
    assert (env.last_fitness, env._button_is_pressed, front.frame_count) == before


def test_numpy_action_ids_are_taken():
    env = ZemnoGymEnv(make_front(), "tiles", "press")
    env.reset()
    assert env.step(np.int64(5))[1] == 10
    assert env.step(env.action_space.sample()) is not None


def test_observation_type_changed_to_invalid_fails_after_the_frame():
    front = make_front()
    env = ZemnoGymEnv(front, "tiles", "press")
    env.reset()
    env.observation_type = "bogus"
    with pytest.raises(NotImplementedError) as caught:
        env.step(5)
    assert str(caught.value) == invalid("observation_type", "bogus")
    assert front.frame_count == 1 and env.last_fitness == START_FITNESS + 10
    with pytest.raises(NotImplementedError):
        env.reset()
    assert front._wrapper.calls[-1] == ("reset_game", None)


@pytest.mark.parametrize("observation_type", ["tiles", "compressed", "minimal", "raw"])
def test_observations_are_new_arrays(observation_type):
    front = make_front()
    env = ZemnoGymEnv(front, observation_type)
    first, second = env._get_observation(), env._get_observation()
    assert first is not second and np.array_equal(first, second)
    after_frame = env.step(0)[0]
    assert not np.array_equal(first, after_frame)
    if observation_type == "raw":
        assert first.dtype == np.uint8
        assert front.managers == 1 + 3  # one per observation, none kept
    else:
        assert np.array_equal(after_frame, front._wrapper._game_area_np(observation_type))


def test_classic_api_render_and_close():
    front = make_front()
    env = ZemnoGymEnv(front, "tiles", "press")
    assert isinstance(env.reset(), np.ndarray)
    with pytest.raises(TypeError):
        env.reset(seed=1)
    assert len(env.step(0)) == 4
    assert env.render() is None
    with pytest.raises(TypeError):
        env.render("human")
    front.trace.clear()
    assert env.close() is None
    assert front.trace == [("stop", False)]


# ---- over a real front and game wrapper ---------------------------------------------------------


def test_episode_over_a_real_front(make_front):
    """Kirby's wrapper on a synthetic ROM: the menu tiles are put into the map before the start, the game's
    values are written between steps; the rewards are the fitness changes and game over ends the episode."""
    from scripted_front import LCD_ON_COUNTER, map_address

    z = make_front(code=LCD_ON_COUNTER, title="KIRBY DREAM LA", game_wrapper=True)
    z.tick()
    for i, tile in enumerate([231, 224, 235]):
        z.set_memory_value(map_address(i, 16), tile)
    env = z.palestro()
    assert env is not None and env.game_wrapper is z.game_wrapper()
    observation = env.reset()
    assert observation.shape == (16, 20)
    score, health, lives = 0xD070, 0xD086, 0xD089
    rewards = []
    for value in (1, 2, 3):
        z.set_memory_value(score + 3, value)  # the score's last digit
        z.set_memory_value(health, 6)
        z.set_memory_value(lives, 3)
        _, reward, done, _ = env.step(0)
        rewards.append(reward)
        assert not done
    fitness = z.game_wrapper().fitness
    assert sum(rewards) == fitness - 0 and fitness > 0
    z.set_memory_value(health, 0)
    assert env.step(0)[2] is True
