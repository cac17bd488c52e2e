# nanobind 3.1.0 stub generator, Python 3.11
class Horolin:
    """The cartridge real-time clock, kept in the ROM path plus ".horolin"."""

    def __init__(self, filename: object | None) -> None: ...

    def __repr__(self) -> str: ...
