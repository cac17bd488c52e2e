# nanobind 3.1.0 stub generator, Python 3.11
from typing import Annotated

import numpy
from numpy.typing import NDArray


class _ControllerArguments:
    def __init__(self, filename: object | None, rombanks: Annotated[NDArray[numpy.uint8], dict(shape=(None, None), order='C', device='cpu')], external_ram_count: object | None, carttype: object | None, sram: object | None, battery: object | None, horolin_enabled: object | None) -> None: ...

class BaseMBC:
    """
    The cartridge: ROM and RAM banks, bank registers, battery file and clock.
    """

    def __init__(self, *args, **kwargs) -> None: ...

    def stop(self) -> None:
        """Writes the battery file and the clock file."""

    def __repr__(self) -> str: ...

class ROMOnly(BaseMBC):
    """Cartridge without a bank controller."""

    def __init__(self, *args, **kwargs) -> None: ...
