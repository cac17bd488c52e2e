import contextlib
import os
import resource
import signal
import sys
import time

import pytest

# SDL must never open a real device in tests.
os.environ.setdefault("SDL_VIDEODRIVER", "dummy")
os.environ.setdefault("SDL_AUDIODRIVER", "dummy")

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
# Test helpers beside the tests (palestro_doubles), importable under --import-mode=importlib.
sys.path.insert(0, os.path.dirname(__file__))

import romkit  # noqa: E402
import screen_pattern  # noqa: E402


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
    """pattern_front(**options) -> a drawing front whose screen shows screen_pattern.pattern_screen()."""

    def make(**options):
        z = make_front(screen_pattern.PATTERN_PROGRAM, window_type="headless", title="PATTERN",
                       color_palette=screen_pattern.PALETTE, **options)
        for _ in range(screen_pattern.PATTERN_FRAMES):
            z.tick()
        return z

    return make


# 13:45:09 on 17 May 2020, local time.
CAPTURE_TIME = time.struct_time((2020, 5, 17, 13, 45, 9, 6, 138, -1))


@pytest.fixture
def capture_time(tmp_path, monkeypatch):
    """Runs the test in a fresh working directory for the recorders' folders, with the local
    time fixed at 13:45:09 on 17 May 2020; gives that time as file names show it."""
    work = tmp_path / "work"
    work.mkdir()
    monkeypatch.chdir(work)
    strftime = time.strftime
    monkeypatch.setattr(time, "strftime", lambda pattern, t=CAPTURE_TIME: strftime(pattern, t))
    return "-2020.05.17-13.45.09"


@pytest.fixture
def file_size_limit():
    """with file_size_limit(n): writes past n bytes fail with EFBIG, as on a full disk (also for root)."""

    @contextlib.contextmanager
    def limit(size):
        previous = resource.getrlimit(resource.RLIMIT_FSIZE)
        handler = signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (size, previous[1]))
        try:
            yield
        finally:
            resource.setrlimit(resource.RLIMIT_FSIZE, previous)
            signal.signal(signal.SIGXFSZ, handler)

    return limit


class LoggingFailure(Exception):
    pass


@pytest.fixture(params=[KeyboardInterrupt, SystemExit], ids=["ctrl-c", "exit"])
def interrupt(request):
    """What a script's Ctrl-C or sys.exit() raises: neither may be reported and dropped."""
    return request.param


@pytest.fixture
def failing_logger():
    """failing_logger(name, error=LoggingFailure): every record on that logger raises `error` (DEBUG enabled);
    returns `error`."""
    import logging

    touched = []

    def install(name, error=LoggingFailure):
        def fail(record):
            raise error(record.getMessage())

        logger = logging.getLogger(name)
        touched.append((logger, logger.level, fail))
        logger.setLevel(logging.DEBUG)
        logger.addFilter(fail)
        return error

    yield install
    for logger, level, fail in touched:
        logger.removeFilter(fail)
        logger.setLevel(level)


@pytest.fixture
def xserver():
    """A private Xvfb server for one test: its display name (":N"). Skips the test without Xvfb."""
    import windowkit

    if not windowkit.xvfb_available():
        pytest.skip("Xvfb or libX11 is not installed")
    server = windowkit.XServer()
    yield server.display
    server.stop()




@pytest.fixture
def python_calls():
    """python_calls(run) -> "module.function" of each Python function of the package and of Pillow
    that run() calls, in call order; the per-frame path is C++, so a quiet frame calls none."""

    def calls(run):
        seen = []

        def profile(frame, event, arg):
            module = frame.f_globals.get("__name__") or ""
            if event == "call" and module.split(".")[0] in ("zemno", "PIL"):
                seen.append(f"{module}.{frame.f_code.co_name}")

        sys.setprofile(profile)
        try:
            run()
        finally:
            sys.setprofile(None)
        return seen

    return calls
