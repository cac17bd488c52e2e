import logging
import os
import subprocess
import sys

import numpy as np
import pytest

from zemno.botsupport import tile
from zemno.botsupport.mosaro import Mosaro
from zemno.botsupport.tile import Tile

NO_PILLOW = 'zemno.botsupport.tile: Missing dependency "Pillow".'
OUT_OF_RANGE = "Identifier out of range"
NO_MOTHERBOARD = "Tile has no Motherboard to read from"

PATTERN = bytes([0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x3C, 0x7E, 0x81, 0x42, 0xA5, 0x5A, 0x0F, 0xF0])


def model_words(data, bgp, palette):
    """The 8 x 8 pixel words of tile data, decoded apart from the view."""
    words = []
    for y in range(8):
        low, high = data[2 * y], data[2 * y + 1]
        row = []
        for x in range(8):
            number = ((high >> (7 - x)) & 1) << 1 | ((low >> (7 - x)) & 1)
            row.append(0xFF000000 | palette[(bgp >> (2 * number)) & 3])
        words.append(row)
    return words


def words_of(view):
    return [[view[y, x] for x in range(8)] for y in range(8)]


@pytest.mark.parametrize("identifier", [0, 1, 255, 256, 383])
def test_identifier_gives_the_data_address(mb, identifier):
    t = Tile(mb, identifier)
    assert (t.tile_identifier, t.data_address, t.shape) == (identifier, 0x8000 + 16 * identifier, (8, 8))
    assert repr(t) == str(t) == f"Tile: {identifier}"


@pytest.mark.parametrize("identifier, error, message", [
    (-1, AssertionError, OUT_OF_RANGE),
    (384, AssertionError, OUT_OF_RANGE),
    ("7", TypeError, None),
    (None, TypeError, None),
])
def test_identifier_out_of_range(mb, identifier, error, message):
    with pytest.raises(error) as info:
        Tile(mb, identifier)
    if message:
        assert str(info.value) == message


def test_a_fractional_identifier_is_truncated_through_the_address(mb):
    t = Tile(mb, 2.5)
    assert (t.data_address, t.tile_identifier) == (0x8000 + 40, 2)


@pytest.mark.parametrize("bgp", [0xFC, 0xE4, 0x1B, 0x00])
def test_image_data_decodes_with_the_background_palette(machine, bgp):
    machine.tile(300, PATTERN)
    machine.mb.setitem(0xFF47, bgp)
    view = Tile(machine.mb, 300).image_data()
    assert view.shape == (8, 8) and view.nbytes == 256
    assert words_of(view) == model_words(PATTERN, bgp, machine.palette)


def test_image_data_is_a_writable_uint32_array_indexed_either_way(machine):
    machine.tile(300, PATTERN)
    machine.mb.setitem(0xFF47, 0xE4)
    data = Tile(machine.mb, 300).image_data()
    assert type(data) is np.ndarray and data.shape == (8, 8) and data.dtype == np.uint32
    assert data.flags.writeable and data.flags.c_contiguous
    model = model_words(PATTERN, 0xE4, machine.palette)
    assert [[data[y][x] for x in range(8)] for y in range(8)] == words_of(data) == model
    # Its buffer: the 64 words row by row, least significant byte first.
    assert bytes(data) == b"".join(word.to_bytes(4, "little") for row in model for word in row)


def test_both_addressing_modes_reach_the_same_tiles(machine):
    # Unsigned entry 5 is tile 5 at 0x8050; signed entry 5 is tile 261 at 0x9050.
    machine.tile(5, PATTERN)
    machine.tile(261, PATTERN[::-1])
    machine.mb.setitem(0xFF47, 0xE4)
    machine.poke(0x9800, [5])
    machine.lcdc(0x91)
    unsigned = Mosaro(machine.mb, "BACKGROUND").tile(0, 0)
    machine.lcdc(0x81)
    signed = Mosaro(machine.mb, "BACKGROUND").tile(0, 0)
    assert (unsigned.tile_identifier, signed.tile_identifier) == (5, 261)
    assert (unsigned.data_address, signed.data_address) == (0x8050, 0x9050)
    assert words_of(unsigned.image_data()) == model_words(PATTERN, 0xE4, machine.palette)
    assert words_of(signed.image_data()) == model_words(PATTERN[::-1], 0xE4, machine.palette)


def test_ndarray_and_image_carry_the_colour_bytes_low_byte_first(machine):
    # Colour number 2 everywhere, shade 2 (BGP 0xE4) is configured as 0x0000FF.
    machine.tile(9, bytes([0x00, 0xFF] * 8))
    machine.mb.setitem(0xFF47, 0xE4)
    t = Tile(machine.mb, 9)
    array = t.image_ndarray()
    assert array.shape == (8, 8, 4) and array.dtype == np.uint8
    assert (array == [0xFF, 0x00, 0x00, 0xFF]).all()
    image = t.image()
    assert image.mode == "RGBA" and image.size == (8, 8)
    assert image.getpixel((3, 4)) == (255, 0, 0, 255)


def test_power_on_palette_decodes_an_empty_tile_as_colour_0(machine_with):
    machine = machine_with(palette=machine_with.default_palette)
    t = Tile(machine.mb, 0)
    assert words_of(t.image_data()) == [[0xFFFFFFFF] * 8] * 8
    assert (t.image_ndarray() == 255).all()


def test_every_call_decodes_anew_into_a_new_array(machine):
    machine.mb.setitem(0xFF47, 0xE4)
    t = Tile(machine.mb, 4)
    first, array = t.image_data(), t.image_ndarray()
    first[0, 0] = 7
    assert t.image_data()[0, 0] == 0xFF000000 | machine.palette[0]
    machine.tile(4, bytes([0xFF] * 16))
    machine.mb.setitem(0xFF47, 0x1B)
    assert t.image_data()[7, 7] == 0xFF000000 | machine.palette[0]  # colour 3 -> shade 0 under 0x1B
    machine.mb.setitem(0xFF47, 0xE4)
    assert t.image_data()[7, 7] == 0xFF000000 | machine.palette[3]
    assert first[0, 0] == 7 and (array[..., :3] == [0x56, 0x34, 0x12]).all()


def test_written_fields_are_independent(mb):
    t = Tile(mb, 7)
    t.tile_identifier = 9
    assert repr(t) == "Tile: 9" and t.data_address == 0x8000 + 16 * 7
    assert t == Tile(mb, 7) and t != Tile(mb, 9)
    assert words_of(t.image_data()) == words_of(Tile(mb, 7).image_data())
    t.shape = (1, 2)
    assert t.image_ndarray().shape == (8, 8, 4)
    t.shape = None
    assert t.shape is None


@pytest.mark.parametrize("address", [0x7FFF, 0x9FF1, 0xA000, 0, -16, 2**31 - 1])
def test_a_moved_data_address_never_reads_outside_video_memory(mb, address):
    t = Tile(mb, 0)
    t.data_address = address
    with pytest.raises(IndexError, match="outside video memory"):
        t.image_data()
    with pytest.raises(IndexError):
        t.image()


def test_the_last_tile_of_video_memory_decodes(mb):
    t = Tile(mb, 0)
    t.data_address = 0x9FF0
    assert t.image_data().shape == (8, 8)


def test_without_assertions_an_identifier_outside_the_tiles_is_still_refused(make_rom, tmp_path):
    # With -O the range assertion is skipped; decoding must still stay inside video memory.
    rom = make_rom(bytes([0x18, 0xFE]))
    script = (
        "from zemno.core.vostra import Motherboard\n"
        "from zemno.botsupport.tile import Tile\n"
        f"mb = Motherboard({rom!r}, 'zemno_fast', (0, 0, 0, 0), False, False)\n"
        "for identifier in (-1, 600):\n"
        "    t = Tile(mb, identifier)\n"
        "    try:\n"
        "        t.image_data()\n"
        "    except IndexError as e:\n"
        "        print(t.tile_identifier, 'refused')\n"
    )
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    out = subprocess.run([sys.executable, "-O", "-c", script], capture_output=True, text=True, env=env, check=True)
    assert out.stdout.split("\n")[:2] == ["-1 refused", "600 refused"]


@pytest.mark.parametrize("other, equal", [
    (lambda mb, other_mb: Tile(mb, 3), True),
    (lambda mb, other_mb: Tile(other_mb, 3), True),  # equality ignores the machine
    (lambda mb, other_mb: Tile(mb, 4), False),
    (lambda mb, other_mb: type("Like", (), {"data_address": 0x8030})(), True),
], ids=["same", "other_machine", "other_tile", "any_object_with_the_address"])
def test_equality_compares_the_data_address(machine_with, other, equal):
    mb, other_mb = machine_with().mb, machine_with(name="other.gb").mb
    t = Tile(mb, 3)
    assert (t == other(mb, other_mb)) is equal
    assert (t != other(mb, other_mb)) is (not equal)


def test_no_hash_no_order_and_attribute_error_against_other_objects(mb):
    with pytest.raises(AttributeError):
        Tile(mb, 0) == 5
    with pytest.raises(TypeError):
        hash(Tile(mb, 0))
    with pytest.raises(TypeError):
        Tile(mb, 0) < Tile(mb, 1)


@pytest.mark.parametrize("field", ["tile_identifier", "data_address"])
def test_integer_fields(mb, field):
    t = Tile(mb, 0)
    setattr(t, field, 3.7)
    assert getattr(t, field) == 3
    for bad in ("3", None):
        with pytest.raises(TypeError, match="an integer is required"):
            setattr(t, field, bad)
    with pytest.raises(OverflowError):
        setattr(t, field, 2**31)
    with pytest.raises(NotImplementedError, match="__del__"):
        delattr(t, field)
    assert getattr(t, field) == 3


def test_shape_takes_only_a_tuple_or_none(mb):
    t = Tile(mb, 0)
    for bad in ([8, 8], type("T", (tuple,), {})((8, 8))):
        with pytest.raises(TypeError) as info:
            t.shape = bad
        assert str(info.value) == f"Expected tuple, got {type(bad).__name__}"
    del t.shape
    assert t.shape is None


def test_a_subclass_image_data_feeds_ndarray_and_image(mb):
    class Red(Tile):
        def image_data(self):
            return memoryview(bytearray([0xFF, 0, 0, 0xFF] * 64)).cast("I", (8, 8))

    t = Red(mb, 0)
    assert (t.image_ndarray() == [0xFF, 0, 0, 0xFF]).all()
    assert t.image().getpixel((0, 0)) == (255, 0, 0, 255)


def test_without_pillow_image_logs_every_call(mb, monkeypatch, caplog):
    monkeypatch.setattr(tile, "Image", None)
    t = Tile(mb, 0)
    with caplog.at_level(logging.ERROR, logger="zemno.botsupport.tile"):
        assert t.image() is None and t.image() is None
    assert [r.getMessage() for r in caplog.records] == [NO_PILLOW, NO_PILLOW]


def test_a_tile_without_motherboard_refuses_to_decode():
    t = Tile(None, 0)
    for call in (t.image_data, t.image_ndarray, t.image):
        with pytest.raises(TypeError) as info:
            call()
        assert str(info.value) == NO_MOTHERBOARD


@pytest.mark.parametrize("args, kwargs, message", [
    ((), {}, "__init__() takes exactly 2 positional arguments (0 given)"),
    ((None,), {}, "__init__() takes exactly 2 positional arguments (1 given)"),
    ((None, 1, 2), {}, "__init__() takes exactly 2 positional arguments (3 given)"),
    ((None,), {"tile": 1}, "__init__() got an unexpected keyword argument 'tile'"),
    ((None, 1), {"vostra": None}, "__init__() got multiple values for keyword argument 'vostra'"),
    ((5, 1), {}, "Cannot convert int to zemno.core.vostra.Motherboard"),
])
def test_constructor_arguments(args, kwargs, message):
    with pytest.raises(TypeError) as info:
        Tile(*args, **kwargs)
    assert str(info.value) == message
    assert Tile(vostra=None, identifier=5).tile_identifier == 5


def test_module_names():
    import PIL.Image

    from zemno import utils

    assert tile.Image is PIL.Image and tile.np is np and tile.color_code is utils.color_code
    assert (tile.LOW_TILEDATA, tile.VRAM_OFFSET) == (0x8000, 0x8000)
    assert tile.logger is logging.getLogger("zemno.botsupport.tile")
