# nanobind 3.1.0 stub generator, Python 3.11
"""
The joypad: Interaction, the bit numbers of its four key lines P10 to P13 (right or A, left or B, up or Select, down or Start) and the bit helpers set_bit and reset_bit.
"""



P10: int = 0

P11: int = 1

P12: int = 2

P13: int = 3

class Interaction:
    """The joypad's key state."""

    def __init__(self) -> None:
        """A joypad with every key released."""

def reset_bit(x: object | None, bit: object | None) -> int:
    """The byte `x` (0 to 255) with bit `bit` (taken modulo 8) cleared."""

def set_bit(x: object | None, bit: object | None) -> int:
    """The byte `x` (0 to 255) with bit `bit` (taken modulo 8) set."""
