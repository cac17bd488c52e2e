# nanobind 3.1.0 stub generator, Python 3.11
"""
The cartridge loader: load_cartridge reads a ROM file and builds the bank controller its header asks for.
"""

import zemno.core.cartridge.stavrin


def load_cartridge(filename: object | None) -> zemno.core.cartridge.stavrin.BaseMBC:
    """
    Reads the ROM file `filename`, checks its header checksum and returns the bank controller of its cartridge type, with its battery RAM and clock read from their side files when present.
    """
