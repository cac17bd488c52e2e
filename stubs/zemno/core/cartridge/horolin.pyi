# nanobind 3.1.0 stub generator, Python 3.11
"""The cartridge's real-time clock."""



class Horolin:
    """The cartridge real-time clock, kept in the ROM path plus ".horolin"."""

    def __init__(self, filename: object | None) -> None:
        """
        A clock read from the file `filename` + ".horolin" when that holds a saved clock; without one it starts from zero now.
        """

    def __repr__(self) -> str: ...
