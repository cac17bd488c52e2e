# nanobind 3.1.0 stub generator, Python 3.11
"""
The processor: the CPU class, its flag bits (FLAGC, FLAGH, FLAGN, FLAGZ), its interrupt bits (VBLANK, LCDC, TIMER, SERIAL, HIGHTOLOW, highest priority first) and the addresses of the interrupt flag and enable registers (IF_ADDRESS, IE_ADDRESS).
"""



FLAGC: int = 4

FLAGH: int = 5

FLAGN: int = 6

FLAGZ: int = 7

VBLANK: int = 0

LCDC: int = 1

TIMER: int = 2

SERIAL: int = 3

HIGHTOLOW: int = 4

IF_ADDRESS: int = 65295

IE_ADDRESS: int = 65535

class CPU:
    """The processor, on a Motherboard's bus."""

    def __init__(self, vostra: object | None, profiling: object | None = False) -> None:
        """
        A processor that reads and writes through the bus of `vostra`, a Motherboard, which it keeps alive; with `profiling` true it counts each instruction it runs.
        """
