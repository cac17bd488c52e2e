"""Zemno: a scriptable Game Boy emulator."""
