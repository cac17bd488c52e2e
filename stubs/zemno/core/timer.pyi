# nanobind 3.1.0 stub generator, Python 3.11
"""The timer: the divider register DIV and the programmable counter TIMA."""



class Timer:
    """DIV and the programmable timer."""

    def __init__(self) -> None:
        """A timer with every register zero and the counter stopped."""
