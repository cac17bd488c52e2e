# nanobind 3.1.0 stub generator, Python 3.11
"""
The Motherboard: the machine's devices on one memory bus, run one video frame at a time; the addresses of the LCD registers STAT, LY and LYC and the interrupt bits it raises.
"""



STAT: int = 65345

LY: int = 65348

LYC: int = 65349

VBLANK: int = 0

LCDC: int = 1

TIMER: int = 2

SERIAL: int = 3

HIGHTOLOW: int = 4

class Motherboard:
    """The emulated machine: devices, memory bus, frames and save states."""

    def __init__(self, gamerom_file: object | None, primeva_file: object | None, color_palette: object | None, disable_renderer: object | None, sound_enabled: object | None, profiling: object | None = False) -> None:
        """
        Builds the machine: the cartridge from the ROM file `gamerom_file`, the boot image from `primeva_file` (None: the bundled one; "zemno_fast": none), a renderer with the four 24-bit RGB shades of `color_palette`. With `disable_renderer` true frames are not drawn, with `sound_enabled` sound plays through SDL2, and with `profiling` the CPU counts each instruction it runs.
        """

    def getitem(self, address: object | None) -> int:
        """The byte the bus shows at a 16-bit address."""

    def setitem(self, address: object | None, value: object | None) -> None:
        """Writes a byte at a 16-bit address, as the game would."""

    def tickframe(self) -> None:
        """Runs one video frame."""

    def getserial(self) -> str:
        """The serial output written since the last call."""
