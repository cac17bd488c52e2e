import pytest

from zemno.core.lcd import LCD, LCDCRegister, PaletteRegister, Renderer

FLAGS = ["lcd_enable", "windowmap_select", "window_enable", "tiledata_select", "backgroundmap_select",
         "sprite_height", "sprite_enable", "background_enable"]
DEFAULT_PALETTE = (0xFFFFFF, 0x999999, 0x555555, 0x000000)


def flags(reg):
    return [getattr(reg, name) for name in FLAGS]


def test_lcd_takes_no_arguments_and_shows_nothing():
    lcd = LCD()
    assert [n for n in dir(lcd) if not n.startswith("__")] == []
    with pytest.raises(TypeError):
        LCD(0)


@pytest.mark.parametrize("value, expected", [
    (0x00, [False] * 8),
    (0x91, [True, False, False, True, False, False, False, True]),
    (0xFF, [True] * 8),
    (0x6A, [False, True, True, False, True, False, True, False]),
    (0x1FF, [True] * 8),  # only the low byte counts
])
def test_lcdc_register_flags(value, expected):
    reg = LCDCRegister(value)
    assert flags(reg) == expected
    assert all(type(f) is bool for f in flags(reg))
    assert flags(LCDCRegister(value=value)) == expected


def test_lcdc_flag_writes_change_that_flag_alone():
    reg = LCDCRegister(0xFF)
    # The eight flags are all scripts see: no value, no set.
    assert sorted(n for n in dir(reg) if not n.startswith("__")) == sorted(FLAGS)
    reg.sprite_enable = False
    assert flags(reg) == [True] * 6 + [False, True]
    reg.lcd_enable = 0
    reg.background_enable = []
    reg.sprite_enable = "yes"  # any truth value
    assert flags(reg) == [False] + [True] * 6 + [False]
    with pytest.raises(NotImplementedError, match="^__del__$"):
        del reg.window_enable
    assert reg.window_enable is True


@pytest.mark.parametrize("cls", [LCDCRegister, PaletteRegister])
@pytest.mark.parametrize("args, error, message", [
    ((-1,), OverflowError, "can't convert negative value to uint64_t"),
    ((2 ** 64,), OverflowError, "value too large to convert to uint64_t"),
    (("1",), TypeError, "an integer is required"),
    ((1.0,), TypeError, "an integer is required"),
    ((), TypeError, None),
    ((1, 2), TypeError, None),
])
def test_register_constructor_errors(cls, args, error, message):
    with pytest.raises(error) as info:
        cls(*args)
    if message:
        assert str(info.value) == message


def test_palette_register_is_built_from_an_integer():
    assert PaletteRegister(0xE4) is not None
    assert PaletteRegister(value=True) is not None
    assert [n for n in dir(PaletteRegister(0)) if not n.startswith("__")] == []


def test_renderer_shows_only_blank_screen():
    r = Renderer(DEFAULT_PALETTE)
    assert [n for n in dir(r) if not n.startswith("__")] == ["blank_screen"]
    assert r.blank_screen() is None
    Renderer(color_palette=[1, 2, 3, 4])


@pytest.mark.parametrize("palette, error, message", [
    ((1, 2, 3), IndexError, "not enough values found during array assignment, expected 4, got 3"),
    ((1, 2, 3, 4, 5), IndexError, "too many values found during array assignment, expected 4"),
    ((-1, 0, 0, 0), OverflowError, "can't convert negative value to uint32_t"),
    ((0, 0, 0, 0x1000000), OverflowError, "value too large to convert to uint32_t"),
    ((0, "a", 0, 0), TypeError, "an integer is required"),
    (5, TypeError, None),
])
def test_renderer_palette_errors(palette, error, message):
    with pytest.raises(error) as info:
        Renderer(palette)
    if message:
        assert str(info.value) == message


def test_renderer_accepts_largest_colour_and_any_iterable():
    Renderer(iter([0xFFFFFF, 0, 0, 0])).blank_screen()
    with pytest.raises(TypeError):
        Renderer()
