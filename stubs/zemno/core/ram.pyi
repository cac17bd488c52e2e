# nanobind 3.1.0 stub generator, Python 3.11
INTERNAL_RAM0: int = 8192

NON_IO_INTERNAL_RAM0: int = 96

IO_PORTS: int = 76

NON_IO_INTERNAL_RAM1: int = 52

INTERNAL_RAM1: int = 127

INTERRUPT_ENABLE_REGISTER: int = 1

class RAM:
    """Work RAM, high RAM and the I/O register file."""

    def __init__(self, random: object | None = False) -> None: ...
