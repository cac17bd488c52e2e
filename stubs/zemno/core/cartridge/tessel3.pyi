# nanobind 3.1.0 stub generator, Python 3.11
"""
The Tessel3 bank controller: a 7-bit ROM bank, a RAM bank number that also selects the clock registers, and the clock latch.
"""

import zemno.core.cartridge.stavrin


class Tessel3(zemno.core.cartridge.stavrin.BaseMBC):
    """
    Bank controller of cartridge types 0x0F-0x13, with the clock on 0x0F and 0x10.
    """

    def __init__(self, filename: str, rombanks: object, external_ram_count: int, carttype: int, sram: bool, battery: bool, horolin_enabled: bool) -> None:
        """
        A cartridge over `rombanks`, a C-contiguous uint8 array of shape (banks, 16384), with `external_ram_count` RAM banks of 8 KiB (1 to 16). `carttype` is the header's cartridge-type byte; `sram` says whether the cartridge has RAM, `battery` whether that RAM is kept in the file `filename` + ".ram" (read here when it exists, written by stop()), and `horolin_enabled` whether it has a real-time clock kept in `filename` + ".horolin".
        """
