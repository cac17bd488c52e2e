# nanobind 3.1.0 stub generator, Python 3.11
import zemno.plugins.ostrade


class AutoPause(zemno.plugins.ostrade.ZemnoPlugin):
    """Pauses the emulation while the window has lost the input focus."""

    def enabled(self) -> bool: ...

    argv: list = ...
