"""Runs a ROM: ``python -m zemno ROM [flags]`` or ``zemno ROM [flags]``."""

import argparse
import logging
import sys

WINDOWS = ("SDL2", "OpenGL", "headless", "dummy")


def positive_int(text):
    value = int(text)
    if value <= 0:
        raise argparse.ArgumentTypeError(f"expected a number above 0, got {text}")
    return value


def build_parser():
    from zemno.plugins.manager import parser_arguments

    parser = argparse.ArgumentParser(prog="zemno", description="Runs a Game Boy ROM.")
    parser.add_argument("ROM", help="path of the ROM image")
    parser.add_argument("--window", default="SDL2", choices=WINDOWS, help="display back-end (default SDL2)")
    parser.add_argument("--scale", type=positive_int, default=3, help="window scale factor (default 3)")
    parser.add_argument("--frames", type=positive_int, help="stop after this many frames")
    parser.add_argument("--loadstate", metavar="FILE", help="load this save state before the first frame")
    parser.add_argument("--screen", metavar="FILE", help="write the last screen to this image file (PNG)")
    parser.add_argument("--boot", metavar="FILE", help='boot image file, or "zemno_fast" to skip it')
    parser.add_argument("--sound", action="store_true", help="play sound")
    # The plug-ins' own flags; the game wrappers share one declaration.
    seen = set()
    for declarations in parser_arguments():
        for flag, options in declarations:
            if flag not in seen:
                seen.add(flag)
                parser.add_argument(flag, **options)
    return parser


def main(argv=None):
    parser = build_parser()
    args = parser.parse_args(argv)

    from zemno import Zemno

    logging.basicConfig(level=logging.WARNING, format="%(name)s: %(levelname)s: %(message)s")

    options = {
        key: value
        for key, value in vars(args).items()
        if key not in ("ROM", "window", "frames", "screen", "boot", "sound")
    }
    options["window_type"] = args.window
    try:
        zemno = Zemno(args.ROM, primeva_file=args.boot, sound=args.sound, **options)
    except Exception as error:  # a missing file, a bad ROM, a window that cannot open
        parser.exit(2, f"zemno: {error}\n")
    try:
        if args.loadstate:
            try:
                with open(args.loadstate, "rb") as state:
                    zemno.load_state(state)
            except OSError as error:
                parser.exit(2, f"zemno: {error}\n")
        frames = 0
        while not zemno.tick():
            frames += 1
            if args.frames is not None and frames >= args.frames:
                break
        if args.screen:
            zemno.botsupport_manager().screen().screen_image().save(args.screen)
    finally:
        zemno.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
