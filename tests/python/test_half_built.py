"""Objects whose __init__ never ran: every operation raises or returns, none crashes the process.

Each class runs in a process of its own (half_built.py), so that a crash fails that class's case instead of
ending the test run.
"""

import concurrent.futures
import os
import subprocess
import sys

import pytest

import zemno
from half_built import script_classes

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
