"""Cartridges: the loader, the bank controllers and the real-time clock."""

from .cartridge import load_cartridge

__all__ = ["load_cartridge"]
