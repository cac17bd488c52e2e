import os
import sys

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


@pytest.fixture
def xserver():
    """A private Xvfb server for one test: its display name (":N"). Skips the test without Xvfb."""
    import windowkit

    if not windowkit.xvfb_available():
        pytest.skip("Xvfb or libX11 is not installed")
    server = windowkit.XServer()
    yield server.display
    server.stop()
