"""The C++ runner zemno-run, as a user calls it."""

import os
import re
import subprocess

import pytest

import zemno

# The VBLANK handler inverts the first row of tile 0 (LD HL,8000; LD A,(HL); CPL; LD (HL),A; RETI);
# main enables it and halts.
VBLANK_HANDLER = bytes([0x21, 0x00, 0x80, 0x7E, 0x2F, 0x77, 0xD9])
# LCDC=0x91 (display and background on); IE=VBLANK; EI; HALT; JR -3
HALT_LOOP = bytes([0x3E, 0x91, 0xE0, 0x40, 0x3E, 0x01, 0xE0, 0xFF, 0xFB, 0x76, 0x18, 0xFD])


def runner():
    package = os.path.dirname(zemno.__file__)
    for path in (os.path.join(package, "bin", "zemno-run"), os.path.join(package, "..", "..", "bin", "zemno-run")):
        if os.path.exists(path):
            return path
    pytest.skip("zemno-run is not built")


def run(*args):
    return subprocess.run([runner(), *map(str, args)], capture_output=True, text=True, timeout=20)


@pytest.mark.parametrize(
    "args, message",
    [
        (["--frames", "99999999999"], "bad frame count '99999999999'"),
        (["--frames", "-1"], "bad frame count '-1'"),
        (["--press", "a@90-30"], "bad key press 'a@90-30'"),
    ],
    ids=["frames-overflow", "frames-negative", "press-reversed"],
)
def test_bad_arguments_are_refused(make_rom, args, message):
    result = run(make_rom(), *args)
    assert result.returncode == 2 and message in result.stderr


def test_unsupported_ram_size_code_is_named(make_rom):
    result = run(make_rom(ram_size=0x07))
    assert result.returncode == 1
    assert "RAM-size code 7 is not supported" in result.stderr


def test_picture_without_drawing_equals_the_drawn_one(make_rom, tmp_path):
    rom = make_rom(HALT_LOOP, data={0x40: VBLANK_HANDLER})
    for frames in (3, 4):
        drawn, undrawn = tmp_path / f"drawn{frames}.ppm", tmp_path / f"undrawn{frames}.ppm"
        assert run(rom, "--boot", "zemno_fast", "--frames", frames, "--screen", drawn, "-q").returncode == 0
        assert run(rom, "--boot", "zemno_fast", "--frames", frames, "--no-render", "--screen", undrawn,
                   "-q").returncode == 0
        assert drawn.read_bytes() == undrawn.read_bytes()


def test_version_is_the_packages():
    with open(os.path.join(os.path.dirname(__file__), "..", "..", "pyproject.toml")) as f:
        version = re.search(r'^version = "([^"]+)"$', f.read(), re.M).group(1)
    result = run("--version")
    assert result.returncode == 0 and result.stdout == f"zemno-run {version}\n"


@pytest.mark.parametrize("flag", ["--load-state", "--loadstate"])
def test_a_saved_state_loads_under_either_spelling(make_rom, tmp_path, flag):
    rom, state = make_rom(HALT_LOOP), tmp_path / "run.state"
    assert run(rom, "--boot", "zemno_fast", "--frames", "3", "--save-state", state).returncode == 0
    result = run(rom, "--boot", "zemno_fast", "--frames", "3", flag, state)
    assert result.returncode == 0, result.stderr
