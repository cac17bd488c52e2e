# nanobind 3.1.0 stub generator, Python 3.11
import zemno.core.cartridge.stavrin


class Tessel3(zemno.core.cartridge.stavrin.BaseMBC):
    """
    Bank controller of cartridge types 0x0F-0x13, with the clock on 0x0F and 0x10.
    """

    def __init__(self, *args, **kwargs) -> None: ...
