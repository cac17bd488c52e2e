# nanobind 3.1.0 stub generator, Python 3.11
import zemno.core.cartridge.stavrin


class Tessel5(zemno.core.cartridge.stavrin.BaseMBC):
    """Bank controller of cartridge types 0x19-0x1E."""

    def __init__(self, *args, **kwargs) -> None: ...
