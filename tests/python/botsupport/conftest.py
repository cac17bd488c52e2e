import pytest

from zemno.core.vostra import Motherboard

# Colours whose three bytes differ, so that byte and channel order show.
PALETTE = (0x123456, 0xABCDEF, 0x0000FF, 0xFF0000)
DEFAULT_PALETTE = (0xFFFFFF, 0x999999, 0x555555, 0x000000)

JR_SELF = bytes([0x18, 0xFE])
# LCDC = 0x91, then SCX = LY for ever: every line is drawn with its own scroll.
SCROLL_PER_LINE = bytes([0x3E, 0x91, 0xE0, 0x40, 0xF0, 0x44, 0xE0, 0x43, 0x18, 0xFA])


class Machine:
    """A Motherboard on a cartridge that only loops, and the writes a game makes."""

    def __init__(self, mb, palette):
        self.mb = mb
        self.palette = palette

    def poke(self, address, data):
        for i, b in enumerate(bytes(data)):
            self.mb.setitem(address + i, b)

    def peek(self, address):
        return self.mb.getitem(address)

    def tile(self, identifier, data):
        """The 16 bytes of tile `identifier` (0x8000 + 16 n)."""
        self.poke(0x8000 + 16 * identifier, data)

    def entry(self, index, y, x, tile, attributes=0):
        self.poke(0xFE00 + 4 * index, [y, x, tile, attributes])

    def lcdc(self, value):
        self.mb.setitem(0xFF40, value)

    def frames(self, n=1):
        for _ in range(n):
            self.mb.tickframe()


@pytest.fixture
def machine_with(make_rom):
    """machine_with(code=JR_SELF, palette=PALETTE) -> a Machine; SCROLL_PER_LINE is `machine_with.scroll_per_line`."""

    def make(code=JR_SELF, palette=PALETTE, name="test.gb"):
        return Machine(Motherboard(make_rom(code, name=name), "zemno_fast", palette, False, False), palette)

    make.scroll_per_line = SCROLL_PER_LINE
    make.default_palette = DEFAULT_PALETTE
    return make


@pytest.fixture
def machine(machine_with):
    return machine_with()


@pytest.fixture
def mb(machine):
    return machine.mb
