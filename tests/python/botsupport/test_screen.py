import logging

import numpy as np
import pytest

from zemno.botsupport import screen
from zemno.botsupport.screen import Screen

NO_PILLOW = 'Cannot generate screen image. Missing dependency "Pillow".'
NO_MOTHERBOARD = "Screen has no Motherboard to read from"

PATTERN = bytes([0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x3C, 0x7E, 0x81, 0x42, 0xA5, 0x5A, 0x0F, 0xF0])
TILES = {0: bytes(16), 1: bytes([0xFF, 0x00] * 8), 2: PATTERN}
BGP = 0xD2  # colour numbers 0, 1, 2, 3 -> shades 2, 0, 1, 3


def channels(colour):
    """The three colour bytes the views hand out for a configured colour, in their order."""
    return colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF


def draw_picture(machine):
    """Three tiles on the background map in a diagonal pattern; returns the expected (144, 160, 3) screen."""
    for n, data in TILES.items():
        machine.tile(n, data)
    tile_map = [[(r + c) % 3 for c in range(32)] for r in range(32)]
    machine.poke(0x9800, [t for row in tile_map for t in row])
    machine.mb.setitem(0xFF47, BGP)
    machine.lcdc(0x91)
    machine.frames()

    expected = np.zeros((144, 160, 3), dtype=np.uint8)
    for y in range(144):
        for x in range(160):
            data = TILES[tile_map[y // 8][x // 8]]
            low, high = data[2 * (y % 8)], data[2 * (y % 8) + 1]
            bit = 7 - x % 8
            number = ((high >> bit) & 1) << 1 | ((low >> bit) & 1)
            expected[y, x] = channels(machine.palette[(BGP >> (2 * number)) & 3])
    return expected


def test_before_the_first_frame_everything_is_blank(mb):
    s = Screen(mb)
    assert s.raw_screen_buffer() == b"\xff" * 92160
    assert (s.screen_ndarray() == 255).all()
    assert s.screen_image().getextrema() == ((255, 255),) * 3
    assert s.mosaro_position_list() == [[0, 0, 0, 0]] * 144
    assert s.mosaro_position() == ((0, 0), (-7, 0))


def test_screen_ndarray_shows_the_picture_as_a_read_only_view(machine):
    expected = draw_picture(machine)
    s = Screen(vostra=machine.mb)
    array = s.screen_ndarray()
    assert array.shape == (144, 160, 3) and array.dtype == np.uint8
    assert array.strides == (640, 4, 1)
    assert not array.flags.writeable
    with pytest.raises(ValueError):
        array[0, 0, 0] = 1
    np.testing.assert_array_equal(array, expected)

    # The array is its own copy: the next frame does not reach it.
    machine.mb.setitem(0xFF47, 0x00)
    machine.frames()
    np.testing.assert_array_equal(array, expected)
    assert s.screen_ndarray() is not array


def test_screen_image_equals_the_array(machine):
    expected = draw_picture(machine)
    image = Screen(machine.mb).screen_image()
    assert image.mode == "RGB" and image.size == (160, 144)
    np.testing.assert_array_equal(np.asarray(image), expected)


def test_raw_buffer_byte_order_and_channel_order(machine_with):
    # A blank frame fills the screen with colour 0: 0x123456 is the word 0x123456FF, stored low byte first.
    machine = machine_with()
    machine.frames()
    s = Screen(machine.mb)
    raw = s.raw_screen_buffer()
    assert isinstance(raw, bytes) and len(raw) == 92160
    assert raw[:4] == bytes([0xFF, 0x56, 0x34, 0x12]) and raw[-4:] == raw[:4]
    assert tuple(s.screen_ndarray()[143, 159]) == (0x56, 0x34, 0x12)
    assert s.screen_image().getpixel((0, 0)) == (0x56, 0x34, 0x12)
    assert s.raw_screen_buffer_dims() == (160, 144) and s.raw_screen_buffer_format() == "RGBA"
    assert s.raw_screen_buffer_dims() is Screen(machine.mb).raw_screen_buffer_dims()
    assert s.raw_screen_buffer_format() is s.raw_screen_buffer_format()


def test_position_list_follows_per_line_scroll_writes(machine_with):
    machine = machine_with(machine_with.scroll_per_line)
    machine.frames(2)  # the program turns the display on during the first
    s = Screen(machine.mb)
    lines = s.mosaro_position_list()
    assert [line[0] for line in lines] == list(range(144))
    assert all(line[1:] == [0, -7, 0] for line in lines)
    # The position is the register now, the list the values each line was drawn with.
    assert s.mosaro_position() == ((machine.peek(0xFF43), 0), (-7, 0))

    lines[5][0] = 99
    lines.append("x")
    again = s.mosaro_position_list()
    assert again is not lines and again[5][0] == 5 and len(again) == 144


@pytest.mark.parametrize("wx, x", [(0, -7), (6, -1), (7, 0), (166, 159), (255, 248)])
def test_window_x_is_reduced_by_7(mb, wx, x):
    mb.setitem(0xFF4B, wx)
    mb.setitem(0xFF4A, 40)
    mb.setitem(0xFF43, 200)
    mb.setitem(0xFF42, 100)
    assert Screen(mb).mosaro_position() == ((200, 100), (x, 40))


def test_without_pillow_screen_image_logs_every_call(mb, monkeypatch, caplog):
    monkeypatch.setattr(screen, "Image", None)
    s = Screen(mb)
    with caplog.at_level(logging.ERROR, logger="zemno.botsupport.screen"):
        assert s.screen_image() is None
        assert s.screen_image() is None
    assert [r.getMessage() for r in caplog.records] == [NO_PILLOW, NO_PILLOW]
    assert s.screen_ndarray().shape == (144, 160, 3)


def test_module_names():
    import PIL.Image

    assert screen.Image is PIL.Image and screen.np is np
    assert (screen.COLS, screen.ROWS) == (160, 144)
    assert screen.logger is logging.getLogger("zemno.botsupport.screen")


def test_a_subclass_changes_the_source_of_the_array_and_the_image(mb):
    class Striped(Screen):
        def raw_screen_buffer(self):
            return bytes(range(256)) * 360

    class Dark(Screen):
        def screen_ndarray(self):
            return np.zeros((144, 160, 3), dtype=np.uint8)

    array = Striped(mb).screen_ndarray()
    assert array.shape == (144, 160, 3) and not array.flags.writeable
    assert tuple(array[0, 0]) == (1, 2, 3) and tuple(array[0, 1]) == (5, 6, 7)
    assert Striped(mb).screen_image().getpixel((1, 0)) == (5, 6, 7)
    assert Dark(mb).screen_image().getpixel((0, 0)) == (0, 0, 0)


@pytest.mark.parametrize("call", ["mosaro_position", "mosaro_position_list", "raw_screen_buffer",
                                  "raw_screen_buffer_dims", "raw_screen_buffer_format", "screen_ndarray",
                                  "screen_image"])
def test_a_screen_without_motherboard_refuses_to_read(call):
    with pytest.raises(TypeError) as info:
        getattr(Screen(None), call)()
    assert str(info.value) == NO_MOTHERBOARD


def test_constructor_arguments(mb):
    with pytest.raises(TypeError) as info:
        Screen(5)
    assert str(info.value) == "Cannot convert int to zemno.core.vostra.Motherboard"
    for args, kwargs in [((), {}), ((mb, mb), {}), ((), {"board": mb})]:
        with pytest.raises(TypeError):
            Screen(*args, **kwargs)
