# nanobind 3.1.0 stub generator, Python 3.11
import zemno.core.cartridge.stavrin


class Tessel2(zemno.core.cartridge.stavrin.BaseMBC):
    """Bank controller of cartridge types 0x05 and 0x06."""

    def __init__(self, *args, **kwargs) -> None: ...
