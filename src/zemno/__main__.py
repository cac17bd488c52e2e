"""Runs a ROM: ``python -m zemno ROM [flags]`` or ``zemno ROM [flags]``."""

import argparse
import logging
import os
import signal
import sys

import zemno

# The plug-in manager's place of each window.
WINDOW_PLACES = {"SDL2": "vindara", "OpenGL": "lucerno", "headless": "quietta", "dummy": "nullora"}
WINDOWS = tuple(WINDOW_PLACES)
# Signals that end a run the way its end does: the battery RAM and the other side files are written.
STOP_SIGNALS = tuple(getattr(signal, name) for name in ("SIGTERM", "SIGHUP") if hasattr(signal, name))


class LauncherError(Exception):
    """A problem with what the user asked for: one line on stderr, exit status 2."""


def positive_int(text):
    """The integer that `text` spells, for argparse; refuses one below 1."""
    value = int(text)
    if value <= 0:
        raise argparse.ArgumentTypeError(f"expected a number above 0, got {text}")
    return value


class _VersionAction(argparse.Action):
    """--version: prints the launcher's name and the installed version, then exits; the version is read only then."""

    def __init__(self, option_strings, dest, **kwargs):
        super().__init__(option_strings, dest, nargs=0, default=argparse.SUPPRESS,
                         help="print the version and exit")

    def __call__(self, parser, namespace, values, option_string=None):
        print(f"{parser.prog} {zemno.__version__}")
        parser.exit()


def build_parser():
    """The launcher's argument parser: its own flags, then the plug-ins' declarations (each flag once)."""
    from zemno.plugins.manager import parser_arguments

    parser = argparse.ArgumentParser(prog="zemno", description="Runs a Game Boy ROM.")
    parser.add_argument("ROM", help="path of the ROM image")
    parser.add_argument("--version", action=_VersionAction)
    parser.add_argument("--window", default="SDL2", choices=WINDOWS, help="display back-end (default SDL2)")
    parser.add_argument("--scale", type=positive_int, default=3, help="window scale factor (default 3)")
    parser.add_argument("--frames", type=positive_int, help="stop after this many frames")
    parser.add_argument("--load-state", "--loadstate", dest="loadstate", metavar="FILE",
                        help="load this save state before the first frame")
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


def save_screen(zemno, path):
    """Writes the last screen through the one safe writer: an earlier file survives a failed save."""
    from zemno.plugins import _save_image

    _save_image(zemno.botsupport_manager().screen().screen_image(), path)


def check_screen(path, window):
    """Refuses a --screen file that could not be written, before anything runs."""
    if window == "dummy":
        raise LauncherError("--screen needs a window that draws the screen; the dummy window draws nothing "
                            "(use --window headless)")
    folder = os.path.dirname(os.path.abspath(path))
    if not os.path.isdir(folder):
        raise LauncherError(f"--screen {path}: the folder {folder} does not exist")
    try:
        from PIL import Image
    except ImportError:
        raise LauncherError("--screen needs Pillow") from None
    extension = os.path.splitext(path)[1].lower()
    if Image.registered_extensions().get(extension) not in Image.SAVE:
        raise LauncherError(f"--screen {path}: no image format to write for the extension {extension or '(none)'!r}")


def load_state(zemno, path):
    """Loads the state file, or raises LauncherError when it cannot be read or the machine refuses it."""
    refused = []
    hook = sys.unraisablehook
    # The front reports a state it refuses instead of raising.
    sys.unraisablehook = lambda report: refused.append(report.exc_value)
    try:
        with open(path, "rb") as state:
            zemno.load_state(state)
    except OSError as error:
        raise LauncherError(error) from None
    finally:
        sys.unraisablehook = hook
    if refused:
        raise LauncherError(f"--load-state {path}: {refused[0]}")


def stop_on_signal(signum, frame):
    """Ends the run as its end does (the side files are written), with exit status 128 + `signum`."""
    # Once: a second signal must not cut the stop short.
    for number in STOP_SIGNALS:
        signal.signal(number, signal.SIG_IGN)
    raise SystemExit(128 + signum)


def main(argv=None):
    """Runs the launcher with the arguments `argv` (default: the command line) and returns the exit status;
    a request it cannot carry out ends it with one line on stderr and status 2."""
    parser = build_parser()
    args = parser.parse_args(argv)
    try:
        return run(args)
    except LauncherError as error:
        parser.exit(2, f"zemno: {error}\n")


def run(args):
    """Builds the front from the parsed `args`, loads the state, ticks until a quit or the frame count, writes
    the screen file and stops the front; returns 0, or raises LauncherError."""
    from zemno import Zemno

    logging.basicConfig(level=logging.WARNING, format="%(name)s: %(levelname)s: %(message)s")
    if args.screen:
        check_screen(args.screen, args.window)

    options = {
        key: value
        for key, value in vars(args).items()
        if key not in ("ROM", "window", "frames", "screen", "boot", "sound")
    }
    options["window_type"] = args.window
    previous = {number: signal.signal(number, stop_on_signal) for number in STOP_SIGNALS}
    try:
        try:
            zemno = Zemno(args.ROM, primeva_file=args.boot, sound=args.sound, **options)
        except Exception as error:  # a missing file, a bad ROM, a window that cannot open
            raise LauncherError(error) from None
        if not getattr(zemno.plugin_manager, WINDOW_PLACES[args.window]).enabled():
            zemno.stop(False)
            raise LauncherError(f"--window {args.window}: the window cannot open")
        try:
            if args.loadstate:
                load_state(zemno, args.loadstate)
            frames = 0
            while not zemno.tick():
                frames += 1
                if args.frames is not None and frames >= args.frames:
                    break
            if args.screen:
                try:
                    save_screen(zemno, args.screen)
                except (OSError, ValueError) as error:
                    raise LauncherError(f"--screen {args.screen}: {error}") from None
        finally:
            zemno.stop()
    finally:
        for number, handler in previous.items():
            if handler is not None:  # None: not set from Python, nothing to put back
                signal.signal(number, handler)
    return 0


if __name__ == "__main__":
    sys.exit(main())
