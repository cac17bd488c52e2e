# nanobind 3.1.0 stub generator, Python 3.11
import logging

import zemno.plugins.ostrade


class WindowDummy(zemno.plugins.ostrade.ZemnoWindowPlugin):
    """A window that shows nothing and turns rendering off."""

    def __init__(self, zemno: object | None, vostra: object | None, zemno_argv: object | None) -> None: ...

    def enabled(self) -> bool: ...

logger: logging.Logger = ...
