import numpy as np
import pytest

from zemno.zemno import Zemno

DIV = 0xFF04
PALETTE = (0xFFFFFF, 0x999999, 0x555555, 0x000000)

# Draws a known background and spins: tile 1 gives every row the colours
# 0,0,2,2,1,1,3,3 (its two bit planes 0x0F and 0x33), map row 0 is tile 1, the
# rest tile 0 (blank, cleared by the boot image); palette 0xE4 maps colour n to shade n.
PATTERN_CODE = bytes([
    0xAF, 0xE0, 0x40,                    # xor a; ldh (LCDC),a: display off
    0x21, 0x10, 0x80, 0x06, 0x08,        # ld hl,0x8010; ld b,8
    0x3E, 0x0F, 0x22, 0x3E, 0x33, 0x22,  # ld a,0x0F; ld (hl+),a; ld a,0x33; ld (hl+),a
    0x05, 0x20, 0xF7,                    # dec b; jr nz,-9
    0x21, 0x00, 0x98, 0x06, 0x20, 0x3E, 0x01,  # ld hl,0x9800; ld b,32; ld a,1
    0x22, 0x05, 0x20, 0xFC,              # ld (hl+),a; dec b; jr nz,-4
    0x3E, 0xE4, 0xE0, 0x47,              # ld a,0xE4; ldh (BGP),a
    0x3E, 0x91, 0xE0, 0x40,              # ld a,0x91; ldh (LCDC),a: display and background on
    0x18, 0xFE,                          # jr -2
])
# Frames after which the boot image has run and the pattern is on screen.
PATTERN_FRAMES = 30


def pattern_screen():
    """The pattern as the screen view's bytes: rows, columns, then the colour's bytes low to high."""
    row = [(0, 0, 2, 2, 1, 1, 3, 3)[x % 8] for x in range(160)]
    shades = np.zeros((144, 160), dtype=np.uint8)
    shades[:8] = row
    colours = np.array([[(c >> s) & 0xFF for s in (0, 8, 16)] for c in PALETTE], dtype=np.uint8)
    return colours[shades]


@pytest.fixture
def make_front(make_rom):
    """make_front(rom=None, **options) -> a headless Zemno on a fresh test ROM unless `rom` is given."""

    def make(rom=None, **options):
        options.setdefault("window_type", "headless")
        return Zemno(rom or make_rom(), **options)

    return make


@pytest.fixture
def tick_emulated():
    """tick_emulated(z): ticks once; true when the machine ran a frame (the timer's DIV register moved)."""

    def tick(z):
        before = z.get_memory_value(DIV)
        z.tick()
        return z.get_memory_value(DIV) != before

    return tick


@pytest.fixture
def pattern_front(make_rom, make_front):
    """pattern_front(**options) -> a front whose screen shows the known pattern."""

    def make(**options):
        z = make_front(make_rom(PATTERN_CODE, title="PATTERN"), **options)
        for _ in range(PATTERN_FRAMES):
            z.tick()
        return z

    return make
