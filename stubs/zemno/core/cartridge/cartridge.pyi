# nanobind 3.1.0 stub generator, Python 3.11
import zemno.core.cartridge.stavrin


def load_cartridge(filename: object | None) -> zemno.core.cartridge.stavrin.BaseMBC:
    """Reads a ROM file and returns its bank controller."""
