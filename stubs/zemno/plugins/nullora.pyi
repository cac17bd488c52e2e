# nanobind 3.1.0 stub generator, Python 3.11
"""
WindowDummy, the window of window_type "dummy": nothing is shown and frames are not drawn.
"""

import logging

import zemno.plugins.ostrade


class WindowDummy(zemno.plugins.ostrade.ZemnoWindowPlugin):
    """A window that shows nothing and turns rendering off."""

    def __init__(self, zemno: object | None, vostra: object | None, zemno_argv: object | None) -> None:
        """
        Builds the window base; when enabled, switches the Motherboard's rendering off. Its titles go to the module's logger.
        """

    def enabled(self) -> bool:
        """
        True when the option "window_type" is "dummy". The plug-in manager asks once, right after building it.
        """

logger: logging.Logger = ...
