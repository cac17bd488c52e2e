import os
import sys
import time

import numpy as np
import pytest

# SDL must never open a real device in tests.
os.environ.setdefault("SDL_VIDEODRIVER", "dummy")
os.environ.setdefault("SDL_AUDIODRIVER", "dummy")

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
# Test helpers beside the tests (palestro_doubles), importable under --import-mode=importlib.
sys.path.insert(0, os.path.dirname(__file__))

import romkit  # noqa: E402


@pytest.fixture
def make_rom(tmp_path):
    """make_rom(code=b"", name="test.gb", **header) -> path of a ROM file in a temporary folder."""

    def make(code=b"", name="test.gb", **kwargs):
        return romkit.write_rom(tmp_path / name, code, **kwargs)

    return make


@pytest.fixture
def unraisable(monkeypatch):
    """Collects (context, exception) pairs reported through sys.unraisablehook."""
    seen = []

    def hook(info):
        seen.append((info.object, info.exc_value))

    monkeypatch.setattr(sys, "unraisablehook", hook)
    return seen


@pytest.fixture
def make_front(make_rom):
    """make_front(code=romkit.COUNTER_PROGRAM, window_type="dummy", rom=None, title="TEST", **options) -> a Zemno
    on a test ROM with the fast boot stub; stopped without saving at the end of the test."""
    from zemno import Zemno

    fronts = []

    def make(code=romkit.COUNTER_PROGRAM, window_type="dummy", rom=None, title="TEST", cls=Zemno, **options):
        rom = rom or make_rom(code, title=title)
        z = cls(rom, primeva_file="zemno_fast", window_type=window_type, **options)
        fronts.append(z)
        return z

    yield make
    for z in fronts:
        z.stop(False)


DIV = 0xFF04
PALETTE = (0xFFFFFF, 0x999999, 0x555555, 0x000000)

# Draws a known background and spins: tile 1 gives every row the colours
# 0,0,2,2,1,1,3,3 (its two bit planes 0x0F and 0x33), map row 0 is tile 1, the
# rest tile 0 (blank); palette 0xE4 maps colour n to shade n.
PATTERN_CODE = bytes([
    0xAF, 0xE0, 0x40,                    # xor a; ldh (LCDC),a: display off
    0x21, 0x00, 0x80, 0x06, 0x10,        # ld hl,0x8000; ld b,16
    0x22, 0x05, 0x20, 0xFC,              # ld (hl+),a; dec b; jr nz,-4: tile 0 blank
    0x06, 0x08,                          # ld b,8
    0x3E, 0x0F, 0x22, 0x3E, 0x33, 0x22,  # ld a,0x0F; ld (hl+),a; ld a,0x33; ld (hl+),a
    0x05, 0x20, 0xF7,                    # dec b; jr nz,-9: tile 1
    0x21, 0x00, 0x98, 0x01, 0x00, 0x04,  # ld hl,0x9800; ld bc,0x400
    0xAF, 0x22, 0x0B, 0x78, 0xB1, 0x20, 0xF9,  # xor a; ld (hl+),a; dec bc; ld a,b; or c; jr nz,-7
    0x21, 0x00, 0x98, 0x06, 0x20, 0x3E, 0x01,  # ld hl,0x9800; ld b,32; ld a,1
    0x22, 0x05, 0x20, 0xFC,              # ld (hl+),a; dec b; jr nz,-4: map row 0
    0xAF, 0xE0, 0x42, 0xE0, 0x43,        # xor a; ldh (SCY),a; ldh (SCX),a
    0x3E, 0xE4, 0xE0, 0x47,              # ld a,0xE4; ldh (BGP),a
    0x3E, 0x91, 0xE0, 0x40,              # ld a,0x91; ldh (LCDC),a: display and background on
    0x18, 0xFE,                          # jr -2
])
# Frames after which the pattern is on screen.
PATTERN_FRAMES = 10


def pattern_screen():
    """The pattern as the screen view's bytes: rows, columns, then the colour's bytes low to high."""
    row = [(0, 0, 2, 2, 1, 1, 3, 3)[x % 8] for x in range(160)]
    shades = np.zeros((144, 160), dtype=np.uint8)
    shades[:8] = row
    colours = np.array([[(c >> s) & 0xFF for s in (0, 8, 16)] for c in PALETTE], dtype=np.uint8)
    return colours[shades]


@pytest.fixture
def tick_emulated():
    """tick_emulated(z): ticks once; true when the machine ran a frame (the timer's DIV register moved)."""

    def tick(z):
        before = z.get_memory_value(DIV)
        z.tick()
        return z.get_memory_value(DIV) != before

    return tick


@pytest.fixture
def pattern_front(make_front):
    """pattern_front(**options) -> a drawing front whose screen shows the known pattern."""

    def make(**options):
        z = make_front(PATTERN_CODE, window_type="headless", title="PATTERN", **options)
        for _ in range(PATTERN_FRAMES):
            z.tick()
        return z

    return make


# 13:45:09 on 17 May 2020, local time.
CAPTURE_TIME = time.struct_time((2020, 5, 17, 13, 45, 9, 6, 138, -1))
CAPTURE_STAMP = "-2020.05.17-13.45.09"


@pytest.fixture
def capture_dir(tmp_path, monkeypatch):
    """A fresh working directory for the recorders' folders, with the local time fixed at CAPTURE_TIME."""
    work = tmp_path / "work"
    work.mkdir()
    monkeypatch.chdir(work)
    strftime = time.strftime
    monkeypatch.setattr(time, "strftime", lambda pattern, t=CAPTURE_TIME: strftime(pattern, t))
    return work
