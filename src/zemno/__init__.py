"""Zemno: a scriptable Game Boy emulator.

``from zemno import Zemno, WindowEvent`` gives the front and the event codes. They are
loaded on first use, so importing one of the package's modules loads only what it needs.
"""

from importlib import metadata as _metadata

__all__ = ["Zemno", "WindowEvent", "__version__"]

try:
    __version__ = _metadata.version(__name__)
except _metadata.PackageNotFoundError:  # a build tree on PYTHONPATH, never installed
    __version__ = "0+unknown"


def __getattr__(name):
    if name == "Zemno":
        from zemno.zemno import Zemno

        return Zemno
    if name == "WindowEvent":
        from zemno.utils import WindowEvent

        return WindowEvent
    raise AttributeError(f"module 'zemno' has no attribute {name!r}")
