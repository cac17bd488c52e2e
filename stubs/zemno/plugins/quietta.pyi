# nanobind 3.1.0 stub generator, Python 3.11
"""
WindowHeadless, the window of window_type "headless": nothing is shown, every frame is drawn for the bot-support views.
"""

import logging

import zemno.plugins.ostrade


class WindowHeadless(zemno.plugins.ostrade.ZemnoWindowPlugin):
    """A window that shows nothing; frames are still drawn."""

    def enabled(self) -> bool:
        """
        True when the option "window_type" is "headless". The plug-in manager asks once, right after building it.
        """

logger: logging.Logger = ...
