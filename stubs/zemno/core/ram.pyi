# nanobind 3.1.0 stub generator, Python 3.11
"""
Internal RAM: the RAM class and the sizes of its areas in bytes (INTERNAL_RAM0, NON_IO_INTERNAL_RAM0, IO_PORTS, NON_IO_INTERNAL_RAM1, INTERNAL_RAM1, INTERRUPT_ENABLE_REGISTER).
"""



INTERNAL_RAM0: int = 8192

NON_IO_INTERNAL_RAM0: int = 96

IO_PORTS: int = 76

NON_IO_INTERNAL_RAM1: int = 52

INTERNAL_RAM1: int = 127

INTERRUPT_ENABLE_REGISTER: int = 1

class RAM:
    """Work RAM, high RAM and the I/O register file."""

    def __init__(self, random: object | None = False) -> None:
        """
        Work RAM, high RAM and the I/O register file, all zero. A true `random` raises Exception: random contents are not implemented.
        """
