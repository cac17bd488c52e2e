"""The launcher, as a user runs it: python -m zemno ROM [flags]."""

import importlib.metadata
import os
import signal
import subprocess
import sys

import pytest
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


def test_version_is_the_packages():
    result = launch("--version")
    assert result.returncode == 0 and result.stdout == f"zemno {zemno.__version__}\n"
    if zemno.__version__ != "0+unknown":  # installed, not a bare build tree
        assert zemno.__version__ == importlib.metadata.version("zemno")


def test_headless_run_of_the_demo_writes_its_screen(tmp_path):
    screen = tmp_path / "demo.png"
    result = launch(DEMO, "--window", "headless", "--frames", "120", "--screen", screen)
    assert result.returncode == 0, result.stderr
    image = Image.open(screen)
    assert image.size == (160, 144) and len(image.getcolors()) > 1


def test_a_failed_screen_write_keeps_the_earlier_file(tmp_path, make_rom):
    rom = make_rom()
    (tmp_path / "shots").mkdir()
    screen = tmp_path / "shots" / "shot.png"
    screen.write_bytes(b"earlier")

    def small_files():  # writes past 64 bytes fail with EFBIG, as on a full disk
        import resource

        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (64, resource.RLIM_INFINITY))

    result = subprocess.run([sys.executable, "-m", "zemno", rom, "--window", "headless", "--frames", "2",
                             "--boot", "zemno_fast", "--screen", str(screen)], capture_output=True, text=True, timeout=60,
                            preexec_fn=small_files)
    # (The side files the stop writes next to the ROM fail too, and are reported on their own.)
    last_line = result.stderr.splitlines()[-1]
    assert result.returncode == 2 and last_line.startswith(f"zemno: --screen {screen}: "), result.stderr
    assert screen.read_bytes() == b"earlier"
    assert os.listdir(screen.parent) == ["shot.png"]


def test_a_state_to_load_and_the_errors_a_user_meets(tmp_path, make_rom):
    rom = make_rom()
    state = tmp_path / "run.state"
    from zemno import Zemno

    z = Zemno(rom, window_type="dummy", primeva_file="zemno_fast")
    with open(state, "wb") as f:
        z.save_state(f)
    z.stop(False)
    for flag in ("--load-state", "--loadstate"):
        assert launch(rom, "--window", "dummy", "--frames", "3", flag, state, "--boot", "zemno_fast").returncode == 0
    cases = [
        ((tmp_path / "missing.gb", "--window", "dummy"), "zemno: ROM file "),
        ((rom, "--window", "dummy", "--loadstate", tmp_path / "none.state"), "zemno: [Errno 2]"),
        ((rom, "--frames", "0"), "expected a number above 0"),
        ((rom, "--window", "nothing"), "invalid choice"),
    ]
    for args, message in cases:
        result = launch(*args)
        assert result.returncode == 2 and message in result.stderr, (args, result.stderr)


# LD A,0x0A; LD (0x0000),A (RAM on); LD A,0x42; LD (0xA000),A; loop: JR loop -- one byte of battery RAM.
BATTERY_PROGRAM = bytes([0x3E, 0x0A, 0xEA, 0x00, 0x00, 0x3E, 0x42, 0xEA, 0x00, 0xA0, 0x18, 0xFE])

# The launcher with a front that sends the process argv[1] at its 30th frame, then the launcher's arguments.
SIGNAL_AT_FRAME_30 = """
import signal, sys
import zemno.zemno


class Front(zemno.zemno.Zemno):
    def tick(self):
        if self.frame_count == 30:
            signal.raise_signal(int(sys.argv[1]))
        return super().tick()


zemno.zemno.Zemno = Front
from zemno.__main__ import main
sys.exit(main(sys.argv[2:]))
"""


@pytest.mark.parametrize("number, window", [(signal.SIGTERM, "headless"), (signal.SIGHUP, "headless"),
                                            (signal.SIGTERM, "SDL2")], ids=["sigterm", "sighup", "sigterm-sdl2"])
def test_a_stop_signal_ends_the_run_in_order(make_rom, number, window):
    rom = make_rom(BATTERY_PROGRAM, cart_type=0x03, ram_size=0x02)  # battery RAM
    result = subprocess.run([sys.executable, "-c", SIGNAL_AT_FRAME_30, str(int(number)), rom, "--window", window,
                             "--boot", "zemno_fast", "--record-input"], capture_output=True, text=True, timeout=120,
                            env=dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy"))
    assert result.returncode == 128 + number, result.stderr
    assert "Traceback" not in result.stderr
    with open(rom + ".ram", "rb") as ram:
        assert ram.read(1) == b"\x42"
    assert os.path.isfile(rom + ".replay")


@pytest.mark.parametrize("content, reason", [
    (b"", "The state stream is empty"),
    (b"\xff" * 16, "State version 255 is newer than the supported version"),
], ids=["empty", "from-the-future"])
def test_a_state_the_machine_refuses_ends_the_launcher(tmp_path, make_rom, content, reason):
    state = tmp_path / "bad.state"
    state.write_bytes(content)
    result = launch(make_rom(), "--window", "dummy", "--boot", "zemno_fast", "--loadstate", state)
    assert result.returncode == 2
    assert len(result.stderr.splitlines()) == 1 and result.stderr.startswith(f"zemno: --load-state {state}: {reason}")


@pytest.mark.parametrize("window, name, message", [
    ("headless", "missing/last.png", "zemno: --screen {path}: the folder {folder} does not exist"),
    ("headless", "last.xyz", "zemno: --screen {path}: no image format to write for the extension '.xyz'"),
    ("headless", "last.psd", "zemno: --screen {path}: no image format to write for the extension '.psd'"),
    ("headless", "last", "zemno: --screen {path}: no image format to write for the extension '(none)'"),
    ("dummy", "last.png", "zemno: --screen needs a window that draws the screen; the dummy window draws nothing "
                          "(use --window headless)"),
], ids=["missing-folder", "unknown-extension", "read-only-format", "no-extension", "dummy-window"])
def test_a_screen_file_that_cannot_be_written_is_refused_before_the_run(tmp_path, make_rom, window, name, message):
    rom = make_rom(BATTERY_PROGRAM, cart_type=0x03, ram_size=0x02)
    path = tmp_path / name
    result = launch(rom, "--window", window, "--boot", "zemno_fast", "--frames", "2", "--screen", path)
    assert (result.returncode, result.stderr) == (2, message.format(path=path, folder=path.parent) + "\n")
    assert not os.path.exists(path) and not os.path.exists(rom + ".ram")  # nothing ran


def test_a_window_that_cannot_open_ends_the_launcher(make_rom):
    from zemno.plugins import lucerno

    env = {key: value for key, value in os.environ.items() if key != "DISPLAY"}
    result = subprocess.run([sys.executable, "-m", "zemno", make_rom(), "--window", "OpenGL", "--frames", "2"],
                            capture_output=True, text=True, timeout=60, env=env)
    assert result.returncode == 2
    if lucerno.opengl_enabled:  # no display to open it on
        assert result.stderr == "zemno: OpenGL couldn't initialize!\n"
    else:
        assert result.stderr == ('zemno.plugins.lucerno: ERROR: Missing depencency "PyOpenGL". OpenGL window disabled\n'
                                 "zemno: --window OpenGL: the window cannot open\n")
