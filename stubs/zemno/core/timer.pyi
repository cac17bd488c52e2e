# nanobind 3.1.0 stub generator, Python 3.11
class Timer:
    """DIV and the programmable timer."""

    def __init__(self) -> None: ...
