import contextlib
import os
import resource
import signal
import sys

import pytest

# SDL must never open a real device in tests.
os.environ.setdefault("SDL_VIDEODRIVER", "dummy")
os.environ.setdefault("SDL_AUDIODRIVER", "dummy")

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))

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


@pytest.fixture
def failing_logger():
    """failing_logger(name): every record on that logger raises LoggingFailure (DEBUG enabled)."""
    import logging

    touched = []

    def fail(record):
        raise LoggingFailure(record.getMessage())

    def install(name):
        logger = logging.getLogger(name)
        touched.append((logger, logger.level))
        logger.setLevel(logging.DEBUG)
        logger.addFilter(fail)
        return LoggingFailure

    yield install
    for logger, level in touched:
        logger.removeFilter(fail)
        logger.setLevel(level)
