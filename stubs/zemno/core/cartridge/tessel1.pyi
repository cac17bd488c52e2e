# nanobind 3.1.0 stub generator, Python 3.11
"""
The Tessel1 bank controller: a 5-bit ROM bank register, a 2-bit upper register and two banking modes.
"""

import zemno.core.cartridge.stavrin


class Tessel1(zemno.core.cartridge.stavrin.BaseMBC):
    """Bank controller of cartridge types 0x01-0x03."""

    def __init__(self, filename: str, rombanks: object, external_ram_count: int, carttype: int, sram: bool, battery: bool, horolin_enabled: bool) -> None:
        """
        A cartridge over `rombanks`, a C-contiguous uint8 array of shape (banks, 16384), with `external_ram_count` RAM banks of 8 KiB (1 to 16). `carttype` is the header's cartridge-type byte; `sram` says whether the cartridge has RAM, `battery` whether that RAM is kept in the file `filename` + ".ram" (read here when it exists, written by stop()), and `horolin_enabled` whether it has a real-time clock kept in `filename` + ".horolin".
        """
