# nanobind 3.1.0 stub generator, Python 3.11
"""
The bank-controller base BaseMBC, which every cartridge class derives from, and ROMOnly, the cartridge without a bank controller.
"""

from typing import Annotated

import numpy
from numpy.typing import NDArray


class _ControllerArguments:
    def __init__(self, filename: object | None, rombanks: Annotated[NDArray[numpy.uint8], dict(shape=(None, None), order='C', device='cpu')], external_ram_count: object | None, carttype: object | None, sram: object | None, battery: object | None, horolin_enabled: object | None) -> None: ...

class BaseMBC:
    """
    The cartridge: ROM and RAM banks, bank registers, battery file and clock.
    """

    def __init__(self, filename: str, rombanks: object, external_ram_count: int, carttype: int, sram: bool, battery: bool, horolin_enabled: bool) -> None:
        """
        A cartridge over `rombanks`, a C-contiguous uint8 array of shape (banks, 16384), with `external_ram_count` RAM banks of 8 KiB (1 to 16). `carttype` is the header's cartridge-type byte; `sram` says whether the cartridge has RAM, `battery` whether that RAM is kept in the file `filename` + ".ram" (read here when it exists, written by stop()), and `horolin_enabled` whether it has a real-time clock kept in `filename` + ".horolin".
        """

    def stop(self) -> None:
        """Writes the battery file and the clock file."""

    def __repr__(self) -> str: ...

class ROMOnly(BaseMBC):
    """Cartridge without a bank controller."""

    def __init__(self, filename: str, rombanks: object, external_ram_count: int, carttype: int, sram: bool, battery: bool, horolin_enabled: bool) -> None:
        """
        A cartridge over `rombanks`, a C-contiguous uint8 array of shape (banks, 16384), with `external_ram_count` RAM banks of 8 KiB (1 to 16). `carttype` is the header's cartridge-type byte; `sram` says whether the cartridge has RAM, `battery` whether that RAM is kept in the file `filename` + ".ram" (read here when it exists, written by stop()), and `horolin_enabled` whether it has a real-time clock kept in `filename` + ".horolin".
        """
