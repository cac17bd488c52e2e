"""Objects whose __init__ never ran: every operation raises or returns, none crashes the process.

The table runs each class in a process of its own (half_built.py), so that a crash fails that class's case
instead of ending the test run.
"""

import concurrent.futures
import os
import subprocess
import sys

import pytest

import zemno
from half_built import script_classes
from zemno.botsupport.screen import Screen
from zemno.core.vostra import Motherboard
from zemno.plugins.manager import PluginManager
from zemno.plugins.quietta import WindowHeadless

PROBE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "half_built.py")
# The package this run tests, also for a child in another working folder.
PACKAGE_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(zemno.__file__)))

CLASSES = script_classes()


@pytest.fixture(scope="module")
def outcomes(tmp_path_factory):
    """The probe's process for each class, run a few at a time."""
    base = tmp_path_factory.mktemp("half_built")
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy",
               PYTHONPATH=os.pathsep.join([PACKAGE_ROOT, os.environ.get("PYTHONPATH", "")]))

    def probe(case):
        module, name = case
        folder = base / f"{module}.{name}"
        folder.mkdir()
        # In its own folder: a recorder's save() writes beside the working folder.
        return subprocess.run([sys.executable, PROBE, module, name, str(folder)], capture_output=True, text=True,
                              timeout=600, cwd=folder, env=env)

    with concurrent.futures.ThreadPoolExecutor(max_workers=min(8, os.cpu_count() or 1)) as pool:
        return dict(zip(CLASSES, pool.map(probe, CLASSES)))


def test_the_table_holds_the_classes_scripts_build_on():
    names = {name for _, name in CLASSES}
    assert {"Zemno", "PluginManager", "ZemnoPlugin", "ZemnoWindowPlugin", "ZemnoGameWrapper", "WindowSDL2",
            "WindowHeadless", "GameWrapperTetris", "BotSupportManager", "Mosaro", "Screen", "Sprite", "Tile",
            "FixedAllocBuffers", "IntIOWrapper", "Motherboard", "RecordReplay", "ZemnoGymEnv"} <= names


@pytest.mark.parametrize("case", CLASSES, ids=[f"{module}.{name}" for module, name in CLASSES])
def test_every_operation_on_a_half_built_object_raises_or_returns(outcomes, case):
    result = outcomes[case]
    assert result.stdout.startswith(f"package {zemno.__file__}\n"), result.stdout[:500] + result.stderr[-2000:]
    tail = "\n".join(result.stdout.splitlines()[-6:])
    assert result.returncode == 0 and result.stdout.endswith("DONE\n"), (
        f"exit status {result.returncode} after:\n{tail}\n{result.stderr[-2000:]}")


def never_initialized(cls):
    return type("Half" + cls.__name__, (cls,), {"__init__": lambda self, *args: None})


@pytest.mark.parametrize("hand_over, target", [
    (lambda z, half: setattr(z, "plugin_manager", half(PluginManager)(z, None, {})),
     "zemno.plugins.manager.PluginManager"),
    (lambda z, half: Screen(half(Motherboard)()), "zemno.core.vostra.Motherboard"),
    (lambda z, half: WindowHeadless(z, half(Motherboard)(), {"window_type": "headless"}),
     "zemno.core.vostra.Motherboard"),
], ids=["front-manager", "view-motherboard", "plugin-motherboard"])
def test_an_object_whose_init_never_ran_is_refused_where_it_is_handed_over(make_front, hand_over, target):
    z = make_front()
    with pytest.raises(TypeError, match=f"^Cannot convert Half[A-Za-z]* to {target}: the object was never "
                                        "initialized$"):
        hand_over(z, never_initialized)
    assert z.tick() is False
