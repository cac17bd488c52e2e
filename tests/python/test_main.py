"""The launcher, as a user runs it: python -m zemno ROM [flags]."""

import os
import subprocess
import sys

from PIL import Image

import zemno

DEMO = os.path.join(os.path.dirname(zemno.__file__), "demo.gb")


def launch(*args, cwd=None):
    return subprocess.run([sys.executable, "-m", "zemno", *map(str, args)], capture_output=True, text=True,
                          timeout=60, cwd=cwd)


def test_help_lists_every_flag():
    out = launch("--help").stdout
    for flag in ("--window", "--scale", "--frames", "--loadstate", "--screen", "--game-wrapper", "--rewind",
                 "--record-input", "--autopause", "--no-input", "--debug"):
        assert flag in out
    assert out.count("--game-wrapper") == 2  # the usage line and its one entry


def test_headless_run_of_the_demo_writes_its_screen(tmp_path):
    screen = tmp_path / "demo.png"
    result = launch(DEMO, "--window", "headless", "--frames", "120", "--screen", screen)
    assert result.returncode == 0, result.stderr
    image = Image.open(screen)
    assert image.size == (160, 144) and len(image.getcolors()) > 1


def test_a_state_to_load_and_the_errors_a_user_meets(tmp_path, make_rom):
    rom = make_rom()
    state = tmp_path / "run.state"
    from zemno import Zemno

    z = Zemno(rom, window_type="dummy", primeva_file="zemno_fast")
    with open(state, "wb") as f:
        z.save_state(f)
    z.stop(False)
    assert launch(rom, "--window", "dummy", "--frames", "3", "--loadstate", state, "--boot", "zemno_fast").returncode == 0
    cases = [
        ((tmp_path / "missing.gb", "--window", "dummy"), "zemno: ROM file "),
        ((rom, "--window", "dummy", "--loadstate", tmp_path / "none.state"), "zemno: [Errno 2]"),
        ((rom, "--frames", "0"), "expected a number above 0"),
        ((rom, "--window", "nothing"), "invalid choice"),
    ]
    for args, message in cases:
        result = launch(*args)
        assert result.returncode == 2 and message in result.stderr, (args, result.stderr)
