# nanobind 3.1.0 stub generator, Python 3.11
import zemno.plugins.ostrade


class DisableInput(zemno.plugins.ostrade.ZemnoPlugin):
    """Drops every input and command event; for runs without a user."""

    def enabled(self) -> bool: ...

    argv: list = ...
