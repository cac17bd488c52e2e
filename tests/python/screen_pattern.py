"""A program that draws a known background, and the screen it gives, for tests that compare
pictures (recordings, screenshots, replay files) with the screen."""
import numpy as np

# Colours whose three bytes differ, so that byte and channel order show.
PALETTE = (0x123456, 0xABCDEF, 0x0000FF, 0xFF0000)

# Draws a known background and spins: tile 1 gives every row the colours
# 0,0,2,2,1,1,3,3 (its two bit planes 0x0F and 0x33), map row 0 is tile 1, the
# rest tile 0 (blank); palette 0xE4 maps colour n to shade n.
PATTERN_PROGRAM = bytes([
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


def pattern_screen(palette=PALETTE):
    """The pattern as the screen view gives it: rows, columns, then the colour's bytes low to high."""
    row = [(0, 0, 2, 2, 1, 1, 3, 3)[x % 8] for x in range(160)]
    shades = np.zeros((144, 160), dtype=np.uint8)
    shades[:8] = row
    colours = np.array([[(c >> s) & 0xFF for s in (0, 8, 16)] for c in palette], dtype=np.uint8)
    return colours[shades]
