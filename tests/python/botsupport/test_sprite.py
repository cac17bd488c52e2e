import pytest

from zemno.botsupport import sprite
from zemno.botsupport.sprite import Sprite, _bit
from zemno.botsupport.tile import Tile

NO_MOTHERBOARD = "Sprite needs a Motherboard to read its entry from"
FLAGS = ["attr_obj_bg_priority", "attr_y_flip", "attr_x_flip", "attr_palette_number"]


def test_an_entry_at_the_origin(machine):
    machine.entry(3, 16, 8, 42, 0x00)
    s = Sprite(machine.mb, 3)
    assert (s.y, s.x, s.tile_identifier, s.shape, s.on_screen) == (0, 0, 42, (8, 8), True)
    assert s.tiles == [Tile(machine.mb, 42)]
    assert not any(getattr(s, f) for f in FLAGS)
    assert (s.sprite_index, s._offset) == (3, 12)


@pytest.mark.parametrize("attributes, flags", [
    (0xF0, [True, True, True, True]),
    (0x0F, [False, False, False, False]),
    (0x80, [True, False, False, False]),
    (0x40, [False, True, False, False]),
    (0x20, [False, False, True, False]),
    (0x10, [False, False, False, True]),
])
def test_attribute_bits(machine, attributes, flags):
    machine.entry(0, 16, 8, 0, attributes)
    s = Sprite(machine.mb, 0)
    assert [getattr(s, f) for f in FLAGS] == flags


@pytest.mark.parametrize("y_byte, x_byte, tall, on_screen", [
    (0, 0, False, False),
    (9, 8, False, True), (8, 8, False, False),
    (159, 8, False, True), (160, 8, False, False),
    (1, 8, True, True), (0, 8, True, False),
    (16, 1, False, True), (16, 167, False, True),
    (16, 0, False, False), (16, 168, False, False),
], ids=["all_zero", "y_-7", "y_-8", "y_143", "y_144", "tall_y_-15", "tall_y_-16",
        "x_-7", "x_159", "x_-8", "x_160"])
def test_on_screen_bounds(machine, y_byte, x_byte, tall, on_screen):
    machine.lcdc(0x84 if tall else 0x80)
    machine.entry(1, y_byte, x_byte, 0)
    s = Sprite(machine.mb, 1)
    assert (s.y, s.x) == (y_byte - 16, x_byte - 8)
    assert s.on_screen is on_screen


@pytest.mark.parametrize("tile, tiles", [(13, [13, 14]), (12, [12, 13]), (255, [255, 256])])
def test_8x16_mode_shows_the_tile_and_the_next(machine, tile, tiles):
    machine.lcdc(0x84)
    machine.entry(2, 40, 40, tile)
    s = Sprite(machine.mb, 2)
    assert s.shape == (8, 16)
    assert [t.tile_identifier for t in s.tiles] == tiles
    assert s.tiles[1].data_address == 0x8000 + 16 * tiles[1]


def test_a_sprite_is_a_snapshot(machine):
    machine.lcdc(0x84)
    machine.entry(4, 50, 60, 7, 0x20)
    s = Sprite(machine.mb, 4)
    machine.lcdc(0x80)
    machine.entry(4, 0, 0, 9, 0x00)
    assert (s.y, s.x, s.tile_identifier, s.attr_x_flip, s.shape, len(s.tiles), s.on_screen) == \
        (34, 52, 7, True, (8, 16), 2, True)
    fresh = Sprite(machine.mb, 4)
    assert (fresh.y, fresh.tile_identifier, fresh.shape, fresh.on_screen) == (-16, 9, (8, 8), False)


def test_text_form(machine):
    machine.entry(5, 20, 30, 17)
    s = Sprite(machine.mb, 5)
    assert repr(s) == str(s) == "Sprite [5]: Position: (22, 4), Shape: (8, 8), Tiles: (Tile: 17), On screen: True"
    machine.lcdc(0x84)
    s = Sprite(machine.mb, 5)
    s.sprite_index = 9  # the text keeps the index given at construction
    assert repr(s) == "Sprite [5]: Position: (22, 4), Shape: (8, 16), Tiles: (Tile: 17, Tile: 18), On screen: True"
    del s.tiles
    with pytest.raises(TypeError, match="'NoneType' object is not iterable"):
        repr(s)


@pytest.mark.parametrize("index", [-1, 40, 100])
def test_index_out_of_range(mb, index):
    with pytest.raises(AssertionError) as info:
        Sprite(mb, index)
    assert str(info.value) == f"Sprite index of {index} is out of range (0-40)"


def test_first_and_last_index(mb):
    assert Sprite(mb, 0)._offset == 0 and Sprite(sprite_index=39, vostra=mb)._offset == 156


def test_refusals(mb):
    with pytest.raises(TypeError) as info:
        Sprite(None, 0)
    assert str(info.value) == NO_MOTHERBOARD
    with pytest.raises(TypeError) as info:
        Sprite("board", 0)
    assert str(info.value) == "Cannot convert str to zemno.core.vostra.Motherboard"
    with pytest.raises(TypeError):
        Sprite(mb, 1.5)
    with pytest.raises(TypeError):
        Sprite(mb)


def test_equality_compares_the_entry(machine_with):
    machine = machine_with()
    other = machine_with(name="other.gb")
    first = Sprite(machine.mb, 6)
    machine.entry(6, 99, 99, 99)
    assert first == Sprite(machine.mb, 6) and not first != Sprite(machine.mb, 6)
    assert first == Sprite(other.mb, 6)
    assert first != Sprite(machine.mb, 7)
    assert first == type("Like", (), {"_offset": 24})()
    with pytest.raises(AttributeError):
        first == 5
    with pytest.raises(TypeError):
        hash(first)
    with pytest.raises(TypeError):
        first < Sprite(machine.mb, 7)


def test_property_writes(mb):
    s = Sprite(mb, 0)
    s.x = 3.7
    assert s.x == 3
    with pytest.raises(TypeError, match="an integer is required"):
        s.x = "3"
    with pytest.raises(OverflowError):
        s.y = 2**31
    with pytest.raises(NotImplementedError, match="__del__"):
        del s.x
    with pytest.raises(NotImplementedError, match="__del__"):
        del s.on_screen
    s.attr_y_flip, s.on_screen = "yes", None
    assert (s.attr_y_flip, s.on_screen) == (True, False)
    s._offset = 8
    assert s == Sprite(mb, 2)


@pytest.mark.parametrize("field, good, bad, message", [
    ("shape", (1, 2), [1, 2], "Expected tuple, got list"),
    ("tiles", [], (), "Expected list, got tuple"),
])
def test_container_fields(mb, field, good, bad, message):
    s = Sprite(mb, 0)
    setattr(s, field, good)
    assert getattr(s, field) is good
    with pytest.raises(TypeError) as info:
        setattr(s, field, bad)
    assert str(info.value) == message
    assert getattr(s, field) is good
    delattr(s, field)
    assert getattr(s, field) is None


def test_bit_and_module_names():
    assert [_bit(0b1010, i) for i in range(4)] == [0, 1, 0, 1]
    assert _bit(val=0x80, bit=7) == 1
    from zemno.core.lcd import LCDCRegister

    assert sprite.LCDCRegister is LCDCRegister and sprite.Tile is Tile
    assert (sprite.LCDC_OFFSET, sprite.OAM_OFFSET, sprite.SPRITES) == (0xFF40, 0xFE00, 40)
    assert sprite.__doc__.startswith("This class presents the sprites held in OAM")


def test_a_script_subclass(mb):
    class Tagged(Sprite):
        def __init__(self, vostra, index):
            super().__init__(vostra, index)
            self.tag = index * 2

    s = Tagged(mb, 4)
    assert s.tag == 8 and s == Sprite(mb, 4)
