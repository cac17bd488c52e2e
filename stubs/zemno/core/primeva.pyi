# nanobind 3.1.0 stub generator, Python 3.11
class Primeva:
    """The 256-byte boot image."""

    def __init__(self, primeva_file: object | None) -> None: ...
