"""Bot support: read-only views of the running machine (screen, sprites, tiles, tile maps)."""

from .manager import BotSupportManager

__all__ = ["BotSupportManager"]
