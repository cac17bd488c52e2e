# nanobind 3.1.0 stub generator, Python 3.11
import zemno.plugins.ostrade


class Debug(zemno.plugins.ostrade.ZemnoWindowPlugin):
    """The debug window's plug-in."""

    def enabled(self) -> bool: ...

    argv: list = ...
