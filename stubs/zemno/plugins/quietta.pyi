# nanobind 3.1.0 stub generator, Python 3.11
import logging

import zemno.plugins.ostrade


class WindowHeadless(zemno.plugins.ostrade.ZemnoWindowPlugin):
    """A window that shows nothing; frames are still drawn."""

    def enabled(self) -> bool: ...

logger: logging.Logger = ...
