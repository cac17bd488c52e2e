# nanobind 3.1.0 stub generator, Python 3.11
"""Debug, the debug window's plug-in (option "debug", flag --debug)."""

import zemno.plugins.ostrade


class Debug(zemno.plugins.ostrade.ZemnoWindowPlugin):
    """The debug window's plug-in."""

    def enabled(self) -> bool:
        """
        True when the option "debug" is set. The plug-in manager asks once, right after building it.
        """

    argv: list = ...
