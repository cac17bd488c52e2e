# nanobind 3.1.0 stub generator, Python 3.11
P10: int = 0

P11: int = 1

P12: int = 2

P13: int = 3

class Interaction:
    """The joypad's key state."""

    def __init__(self) -> None: ...

def reset_bit(x: object | None, bit: object | None) -> int: ...

def set_bit(x: object | None, bit: object | None) -> int: ...
