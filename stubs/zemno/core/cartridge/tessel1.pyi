# nanobind 3.1.0 stub generator, Python 3.11
import zemno.core.cartridge.stavrin


class Tessel1(zemno.core.cartridge.stavrin.BaseMBC):
    """Bank controller of cartridge types 0x01-0x03."""

    def __init__(self, *args, **kwargs) -> None: ...
