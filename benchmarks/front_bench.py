"""Frames per second through the public API, beside the C++ runner's figure for the same ROM.

    python benchmarks/front_bench.py [--build build/dev] [--frames 6000] [--windows] [--screen-reads] [ROM ...]

Without ROM arguments it runs the busy benchmark ROM and the bundled demo. For each ROM it
prints the frame rate of ``while z.tick()`` with the dummy window (no drawing) and the headless
window (drawing), the headless rate with rewind recording every frame (and the bytes it stores per
frame), the rate of a bot's loop (headless, ``screen().screen_ndarray()`` read every frame), the
``zemno-run`` rates with and without drawing, and the cost of a save plus load of a state into
``io.BytesIO``, and what each way of reading the screen adds to a headless frame. With ``--windows`` it
also runs the SDL2 and OpenGL windows (speed 0, scale 3) under a private Xvfb server, each in a process of
its own, beside the headless rate; ``--screen-reads`` prints only the screen-read costs.
"""

import argparse
import io
import os
import re
import subprocess
import sys
import time

import numpy as np


def start_front(zemno_cls, rom, window_type, **options):
    # The bundled boot image: it turns the display on, which the busy ROM waits for.
    z = zemno_cls(rom, window_type=window_type, **options)
    z.set_emulation_speed(0)
    for _ in range(60):  # past start-up
        z.tick()
    return z


def run_front(zemno_cls, rom, frames, window_type, per_frame=None):
    z = start_front(zemno_cls, rom, window_type)
    start = time.perf_counter()
    if per_frame is None:
        for _ in range(frames):
            z.tick()
    else:
        for _ in range(frames):
            z.tick()
            per_frame(z)
    seconds = time.perf_counter() - start
    return z, frames / seconds


def state_bytes_of(z):
    stream = io.BytesIO()
    z.save_state(stream)
    return stream.getvalue()


def state_round_trip(z, repeats=200):
    start = time.perf_counter()
    for _ in range(repeats):
        stream = io.BytesIO()
        z.save_state(stream)
        stream.seek(0)
        z.load_state(stream)
    return (time.perf_counter() - start) / repeats


def headless_with_and_without_rewind(zemno_cls, rom, frames, block=250):
    """Headless frame rates without and with rewind, run in alternating blocks so that a busy
    machine slows both alike. Returns the rewind front and the two rates."""
    fronts = [start_front(zemno_cls, rom, "headless"), start_front(zemno_cls, rom, "headless", rewind=True)]
    blocks = max(1, frames // block)
    seconds = [0.0, 0.0]
    for _ in range(blocks):
        for i, z in enumerate(fronts):
            start = time.perf_counter()
            for _ in range(block):
                z.tick()
            seconds[i] += time.perf_counter() - start
    fronts[0].stop(False)
    return fronts[1], blocks * block / seconds[0], blocks * block / seconds[1]


def stored_per_frame(z):
    """Mean coded bytes per recorded state over the history the rewind buffer keeps."""
    from zemno.plugins.rewind import FIXED_BUFFER_SIZE

    sections = z.plugin_manager.rewind.rewind_buffer.sections
    return ((sections[-1] - sections[0]) % FIXED_BUFFER_SIZE) / max(1, len(sections) - 1)


# A bot's ways of taking the frame from a Screen view, one call per frame after tick().
SCREEN_READS = {
    "tick()": None,
    "+ screen_ndarray() view": lambda screen: screen.screen_ndarray(),
    "+ np.array(view)": lambda screen: np.array(screen.screen_ndarray()),
    "+ np.array(view[:, :, 0])": lambda screen: np.array(screen.screen_ndarray()[:, :, 0]),
    "+ np.frombuffer(raw_screen_buffer())":
        lambda screen: np.frombuffer(screen.raw_screen_buffer(), np.uint8).reshape(144, 160, 4),
}


def screen_read_costs(zemno_cls, rom, frames, block=250):
    """{way: microseconds per frame} of a headless tick() alone and followed by each way of reading
    the screen, one front per way, run in alternating blocks so that a busy machine slows all alike."""
    fronts = {way: start_front(zemno_cls, rom, "headless") for way in SCREEN_READS}
    screens = {way: z.botsupport_manager().screen() for way, z in fronts.items()}
    blocks = max(1, frames // block)
    seconds = dict.fromkeys(SCREEN_READS, 0.0)
    for _ in range(blocks):
        for way, read in SCREEN_READS.items():
            z, screen = fronts[way], screens[way]
            start = time.perf_counter()
            if read is None:
                for _ in range(block):
                    z.tick()
            else:
                for _ in range(block):
                    z.tick()
                    read(screen)
            seconds[way] += time.perf_counter() - start
    for z in fronts.values():
        z.stop(False)
    return {way: seconds[way] / (blocks * block) * 1e6 for way in SCREEN_READS}


def print_screen_reads(costs):
    tick = costs["tick()"]
    for way, cost in costs.items():
        extra = "" if way == "tick()" else f" ({cost - tick:+6.1f} us: {tick / cost:4.0%} of the tick's rate)"
        print(f"  {way:37} {cost:6.1f} us per frame{extra}")


def zemno_run(build, rom, frames, render):
    tool = os.path.join(build, "bin", "zemno-run")
    if not os.path.exists(tool):
        return None
    command = [tool, rom, "--frames", str(frames), "-q"]
    if not render:
        command.append("--no-render")
    out = subprocess.run(command, capture_output=True, text=True, check=True).stdout
    match = re.search(r"([0-9.]+) frames per second", out)
    return float(match.group(1)) if match else None


def window_rates(build, roms, frames):
    """{(rom, window type): frames per second} of the SDL2 and OpenGL windows under a private Xvfb,
    each run in a child process; None when Xvfb is missing."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "python"))
    import windowkit

    if not windowkit.xvfb_available():
        return None
    server = windowkit.XServer("1024x768x24")
    rates = {}
    try:
        env = dict(os.environ, DISPLAY=server.display, SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="dummy")
        for rom in roms:
            for window_type in ("SDL2", "OpenGL"):
                command = [sys.executable, __file__, "--build", build, "--frames", str(frames), "--window-child",
                           window_type, rom]
                child = subprocess.run(command, env=env, capture_output=True, text=True)
                match = re.search(r"([0-9.]+) fps", child.stdout)
                rates[rom, window_type] = float(match.group(1)) if match else None
    finally:
        server.stop()
    return rates


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("roms", nargs="*", metavar="ROM")
    parser.add_argument("--build", default="build/dev", help="CMake build folder (default build/dev)")
    parser.add_argument("--frames", type=int, default=6000)
    parser.add_argument("--windows", action="store_true", help="also the SDL2 and OpenGL windows under Xvfb")
    parser.add_argument("--screen-reads", action="store_true", help="only the costs of reading the screen")
    parser.add_argument("--window-child", metavar="WINDOW_TYPE", help=argparse.SUPPRESS)
    args = parser.parse_args()

    sys.path.insert(0, os.path.join(args.build, "python"))
    from zemno import Zemno

    if args.window_child:  # one window's rate, under the X server in DISPLAY
        z, rate = run_front(Zemno, args.roms[0], args.frames, args.window_child)
        z.stop(False)
        print(f"{rate:.1f} fps")
        return

    roms = args.roms or [os.path.join(args.build, "roms", "busy.gb"), os.path.join(args.build, "python", "zemno", "demo.gb")]
    if args.screen_reads:
        for rom in roms:
            print(f"== {os.path.basename(rom)} ({args.frames} frames), headless")
            print_screen_reads(screen_read_costs(Zemno, rom, args.frames))
        return
    windows = window_rates(args.build, roms, args.frames) if args.windows else {}
    for rom in roms:
        print(f"== {os.path.basename(rom)} ({args.frames} frames)")
        z, dummy = run_front(Zemno, rom, args.frames, "dummy")
        z.stop(False)
        z, headless = run_front(Zemno, rom, args.frames, "headless")
        round_trip = state_round_trip(z)
        state_bytes = len(state_bytes_of(z))
        z.stop(False)
        z, paired, rewind = headless_with_and_without_rewind(Zemno, rom, args.frames)
        per_frame = stored_per_frame(z)
        z.stop(False)
        calls = []

        def read_screen(front):
            calls.append(front.botsupport_manager().screen().screen_ndarray())
            calls.clear()

        z, bot = run_front(Zemno, rom, args.frames, "headless", read_screen)
        z.stop(False)
        native = zemno_run(args.build, rom, args.frames, render=True)
        native_no_render = zemno_run(args.build, rom, args.frames, render=False)

        def ratio(a, b):
            return f" ({a / b:.0%} of zemno-run)" if b else ""

        print(f"dummy      {dummy:10.0f} fps{ratio(dummy, native_no_render)}")
        print(f"headless   {headless:10.0f} fps{ratio(headless, native)}")
        print(f"+ rewind   {rewind:10.0f} fps ({rewind / paired:.0%} of {paired:.0f} fps headless in alternating "
              f"blocks), {per_frame:.0f} bytes stored per frame of a {state_bytes}-byte state")
        print(f"bot loop   {bot:10.0f} fps ({bot / headless:.0%} of headless)")
        if native:
            print(f"zemno-run  {native:10.0f} fps, {native_no_render:.0f} fps without drawing")
        print(f"save+load  {round_trip * 1e6:10.1f} us ({round_trip * headless:.2f} headless frames)")
        print("screen reads, headless:")
        print_screen_reads(screen_read_costs(Zemno, rom, args.frames))
        if windows is None:
            print("windows    (Xvfb is not installed)")
        for window_type in ("SDL2", "OpenGL") if windows else ():
            rate = windows[rom, window_type]
            if rate is None:
                print(f"{window_type:10} did not run")
            else:
                print(f"{window_type:10} {rate:10.0f} fps under Xvfb ({rate / headless:.0%} of headless)")


if __name__ == "__main__":
    main()
