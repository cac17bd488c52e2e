import gc
import sys

import pytest

import zemno.botsupport
from zemno.botsupport import BotSupportManager
from zemno.botsupport.mosaro import Mosaro
from zemno.botsupport.screen import Screen
from zemno.botsupport.sprite import Sprite
from zemno.botsupport.tile import Tile


class Front:
    """Stands in for the emulator front, which the manager only keeps."""


def test_the_package_offers_the_manager():
    from zemno.botsupport import manager

    assert zemno.botsupport.BotSupportManager is manager.BotSupportManager


def test_views_read_the_same_machine(machine):
    manager = BotSupportManager(Front(), machine.mb)
    machine.lcdc(0xC1)  # window map at 0x9C00, background at 0x9800
    machine.poke(0x9800, [7])
    machine.poke(0x9C00, [9])
    machine.entry(3, 16, 8, 5)
    machine.mb.setitem(0xFF43, 21)

    background, window = manager.mosaro_background(), manager.mosaro_window()
    assert isinstance(background, Mosaro) and isinstance(window, Mosaro)
    assert (background[0, 0], window[0, 0]) == (256 + 7, 256 + 9)
    assert isinstance(manager.screen(), Screen) and manager.screen().mosaro_position()[0] == (21, 0)
    assert manager.sprite(3) == Sprite(machine.mb, 3) and manager.sprite(3).tile_identifier == 5
    assert manager.tile(300) == Tile(machine.mb, 300)
    assert manager.screen() is not manager.screen() and manager.mosaro_background() is not background


def test_the_views_checks_apply(mb):
    manager = BotSupportManager(None, mb)
    with pytest.raises(AssertionError, match="Sprite index of 40 is out of range"):
        manager.sprite(40)
    with pytest.raises(AssertionError, match="Identifier out of range"):
        manager.tile(384)


def test_sprite_by_tile_identifier(machine):
    machine.entry(0, 16, 8, 5)
    machine.entry(3, 16, 8, 9)
    machine.entry(4, 0, 0, 5)  # off screen
    machine.entry(39, 80, 80, 20)  # shows 21 too in 8x16 mode
    manager = BotSupportManager(None, machine.mb)
    # Every other entry shows tile 0, off screen.
    assert manager.sprite_by_tile_identifier([5, 9, 21, 1]) == [[0], [3], [], []]
    assert manager.sprite_by_tile_identifier([5], on_screen=False) == [[0, 4]]
    assert manager.sprite_by_tile_identifier(iter([0]), False) == [[i for i in range(40) if i not in (0, 3, 4, 39)]]
    machine.lcdc(0x84)
    assert manager.sprite_by_tile_identifier([21, 20, 6]) == [[39], [39], [0]]
    with pytest.raises(TypeError):
        manager.sprite_by_tile_identifier(5)


def test_construction(mb):
    front = Front()
    BotSupportManager(front, mb)
    BotSupportManager(zemno=None, vostra=mb)
    with pytest.raises(TypeError) as info:
        BotSupportManager(front, None)
    assert str(info.value) == "BotSupportManager needs a Motherboard"
    with pytest.raises(TypeError) as info:
        BotSupportManager(front, front)
    assert str(info.value) == "Cannot convert Front to zemno.core.vostra.Motherboard"
    with pytest.raises(TypeError):
        BotSupportManager(mb)


def test_views_keep_the_machine_alive_and_let_the_collector_see_it(machine):
    mb = machine.mb
    view = BotSupportManager(None, mb).mosaro_background()
    del machine
    assert mb in gc.get_referents(view)
    before = sys.getrefcount(mb)
    # A cycle through a view's own field is collected with the references it holds.
    t = Tile(mb, 0)
    t.shape = (t,)
    s = Sprite(mb, 0)
    s.tiles = [s]
    del t, s
    gc.collect()
    assert sys.getrefcount(mb) == before
    del mb
    assert view[0, 0] == 256
