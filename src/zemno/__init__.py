"""Zemno: a scriptable Game Boy emulator.

``from zemno import Zemno, WindowEvent`` gives the front and the event codes. They are
loaded on first use, so importing one of the package's modules loads only what it needs.
"""

__all__ = ["Zemno", "WindowEvent"]


def __getattr__(name):
    if name == "Zemno":
        from zemno.zemno import Zemno

        return Zemno
    if name == "WindowEvent":
        from zemno.utils import WindowEvent

        return WindowEvent
    raise AttributeError(f"module 'zemno' has no attribute {name!r}")
