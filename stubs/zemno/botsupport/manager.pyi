# nanobind 3.1.0 stub generator, Python 3.11
"""BotSupportManager, the door to the bot-support views of one emulator."""

import zemno.botsupport.mosaro
import zemno.botsupport.screen


class BotSupportManager:
    """
    Hands out the bot-support views of one emulator: screen(), mosaro_background(), mosaro_window(), sprite(index), tile(identifier) and sprite_by_tile_identifier(identifiers).
    """

    def __init__(self, zemno: object | None, vostra: object | None) -> None:
        """
        The views of the front `zemno` and its Motherboard `vostra`; the front's botsupport_manager() builds one.
        """

    def screen(self) -> zemno.botsupport.screen.Screen:
        """A new Screen view of the emulator's screen."""

    def mosaro_background(self) -> zemno.botsupport.mosaro.Mosaro:
        """A new Mosaro view of the background tile map."""

    def mosaro_window(self) -> zemno.botsupport.mosaro.Mosaro:
        """A new Mosaro view of the window tile map."""

    def sprite(self, index: object | None) -> object:
        """A new Sprite view of sprite-attribute entry `index` (0..39)."""

    def tile(self, identifier: object | None) -> object:
        """A new Tile view of tile `identifier` (0..383)."""

    def sprite_by_tile_identifier(self, tile_identifiers: object | None, on_screen: object | None = True) -> list:
        """
        For each of the given tile identifiers, the indices of the sprites that show it (with either of their tiles in 8x16 mode), as a list per identifier; with on_screen (the default) only the sprites on the screen:

            >>> manager.sprite_by_tile_identifier([0, 1])
            [[0, 2, 4], []]
        """
