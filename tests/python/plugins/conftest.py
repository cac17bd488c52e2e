import pytest

from zemno.zemno import Zemno

DIV = 0xFF04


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
