import os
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


# LD HL,0xC000; loop: INC (HL); JR loop -- a program whose memory changes every frame.
COUNTER_PROGRAM = bytes([0x21, 0x00, 0xC0, 0x34, 0x18, 0xFD])


@pytest.fixture
def make_front(make_rom):
    """make_front(code=COUNTER_PROGRAM, window_type="dummy", rom=None, title="TEST", **options) -> a Zemno
    on a test ROM with the fast boot stub; stopped without saving at the end of the test."""
    from zemno import Zemno

    fronts = []

    def make(code=COUNTER_PROGRAM, window_type="dummy", rom=None, title="TEST", cls=Zemno, **options):
        rom = rom or make_rom(code, title=title)
        z = cls(rom, primeva_file="zemno_fast", window_type=window_type, **options)
        fronts.append(z)
        return z

    yield make
    for z in fronts:
        z.stop(False)
