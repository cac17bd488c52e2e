"""A bot's loop: read the screen cheaply every frame, hold a key for one frame.

    python examples/bot.py [ROM] [--frames 600] [--screen last.png]

On the bundled demo (the default ROM) the bot finds the bouncing smiley on the screen and walks the
player's smiley under it. The screen rows and the shade it looks for are the demo's.
"""
import argparse
import os

import numpy as np

import zemno
from zemno import WindowEvent, Zemno

DEMO = os.path.join(os.path.dirname(zemno.__file__), "demo.gb")
PLAYER_X = 0xC001  # the player's sprite x + 8
BOUNCER_ROWS = slice(80, 88)  # the screen rows the bouncer walks along
BOUNCER_SHADE = 0x55  # its face; the wall behind it is white and light grey


def follow(z, frames):
    """Plays `frames` frames; returns the player's and the bouncer's screen x (None when not seen)."""
    screen = z.botsupport_manager().screen()  # one view for the whole loop: each call reads the current frame
    bouncer = None
    for _ in range(frames):
        # The view is read-only and not contiguous; taking one channel (the default palette is grey)
        # costs a fraction of copying all of it with np.array.
        rows = screen.screen_ndarray()[BOUNCER_ROWS, :, 0]
        columns = np.flatnonzero((rows == BOUNCER_SHADE).any(axis=0))
        bouncer = columns.mean() if columns.size else None
        player = z.get_memory_value(PLAYER_X) - 8 + 3.5  # the middle of its 8 columns
        key = None
        if bouncer is not None and abs(bouncer - player) >= 1:
            key = "ARROW_RIGHT" if bouncer > player else "ARROW_LEFT"
        if key:
            # Press, tick, release: held for exactly this frame. A press and its release sent before the
            # same tick() would both be handled before the game reads the keys, which then never sees it.
            z.send_input(getattr(WindowEvent, "PRESS_" + key))
            z.tick()
            z.send_input(getattr(WindowEvent, "RELEASE_" + key))
        else:
            z.tick()
    return z.get_memory_value(PLAYER_X) - 8, bouncer


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("rom", metavar="ROM", nargs="?", default=DEMO, help="default: the bundled demo")
    parser.add_argument("--frames", type=int, default=600)
    parser.add_argument("--screen", metavar="PNG", help="write the last screen to this file (needs Pillow)")
    args = parser.parse_args(argv)

    z = Zemno(args.rom, window_type="headless")
    z.set_emulation_speed(0)
    player, bouncer = follow(z, args.frames)
    print(f"after {args.frames} frames: player at x = {player}, bouncer at x = "
          + ("(not seen)" if bouncer is None else f"{bouncer - 3.5:g}"))
    if args.screen:
        z.botsupport_manager().screen().screen_image().save(args.screen)
    z.stop(False)


if __name__ == "__main__":
    main()
