"""Zemno: a scriptable Game Boy emulator.

``from zemno import Zemno, WindowEvent`` gives the front and the event codes, and
``zemno.__version__`` the installed version. They are loaded on first use, so importing one
of the package's modules loads only what it needs.
"""

__all__ = ["Zemno", "WindowEvent", "__version__"]


def __getattr__(name):
    if name == "__version__":
        # Read once, when asked: importlib.metadata takes longer to import than the rest of the package.
        from importlib import metadata

        try:
            version = metadata.version(__name__)
        except metadata.PackageNotFoundError:  # a build tree on PYTHONPATH, never installed
            version = "0+unknown"
        globals()["__version__"] = version
        return version
    if name == "Zemno":
        from zemno.zemno import Zemno

        return Zemno
    if name == "WindowEvent":
        from zemno.utils import WindowEvent

        return WindowEvent
    raise AttributeError(f"module 'zemno' has no attribute {name!r}")
