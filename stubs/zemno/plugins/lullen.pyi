# nanobind 3.1.0 stub generator, Python 3.11
"""
AutoPause, the plug-in that pauses the emulation while the window has lost the input focus (option "autopause", flag --autopause).
"""

import zemno.plugins.ostrade


class AutoPause(zemno.plugins.ostrade.ZemnoPlugin):
    """Pauses the emulation while the window has lost the input focus."""

    def enabled(self) -> bool:
        """
        True when the option "autopause" is set. The plug-in manager asks once, right after building it.
        """

    argv: list = ...
