"""Zemno: a scriptable Game Boy emulator."""

from zemno.utils import WindowEvent
from zemno.zemno import Zemno

__all__ = ["Zemno", "WindowEvent"]
