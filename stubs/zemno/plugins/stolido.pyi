# nanobind 3.1.0 stub generator, Python 3.11
"""
DisableInput, the plug-in that drops every input and command event (option "no_input", flag --no-input).
"""

import zemno.plugins.ostrade


class DisableInput(zemno.plugins.ostrade.ZemnoPlugin):
    """Drops every input and command event; for runs without a user."""

    def enabled(self) -> bool:
        """
        True when the option "no_input" is set. The plug-in manager asks once, right after building it.
        """

    argv: list = ...
