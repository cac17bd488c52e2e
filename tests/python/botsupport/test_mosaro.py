import numpy as np
import pytest

from zemno.botsupport import mosaro
from zemno.botsupport.mosaro import Mosaro
from zemno.botsupport.tile import Tile

COLUMN_ERROR = "column is out of bounds. Value of 0 to 31 is allowed"
ROW_ERROR = "row is out of bounds. Value of 0 to 31 is allowed"
NO_MOTHERBOARD = "Mosaro needs a Motherboard to read from"


def ident(c, r):
    """What the numbered map below holds at (column, row), in unsigned mode."""
    return (r * 7 + c) & 0xFF


@pytest.fixture
def numbered(machine):
    """The background map at 0x9800, unsigned mode, entry (c, r) = ident(c, r)."""
    machine.poke(0x9800, [ident(c, r) for r in range(32) for c in range(32)])
    machine.lcdc(0x91)
    return Mosaro(machine.mb, "BACKGROUND")


@pytest.mark.parametrize("select, lcdc, address, signed", [
    ("BACKGROUND", 0x91, 0x9800, False),
    ("BACKGROUND", 0x99, 0x9C00, False),
    ("BACKGROUND", 0x00, 0x9800, True),
    ("WINDOW", 0xC1, 0x9C00, True),
    ("WINDOW", 0x89, 0x9800, True),
    ("WINDOW", 0x50, 0x9C00, False),
])
def test_the_lcdc_selects_map_and_mode(machine, select, lcdc, address, signed):
    machine.lcdc(lcdc)
    m = Mosaro(machine.mb, select)
    assert m._tile_address(0, 0) == address
    assert repr(m).split("\n")[0] == f"Tile Map Address: {address:#06x}, Signed Tile Data: {'Yes' if signed else 'No'}"


def test_the_snapshot_changes_only_at_refresh(machine):
    machine.lcdc(0x91)
    m = Mosaro(machine.mb, "BACKGROUND")
    machine.lcdc(0x99)
    assert m._tile_address(0, 0) == 0x9800
    assert m.refresh_lcdc() is None
    assert m._tile_address(0, 0) == 0x9C00


@pytest.mark.parametrize("lcdc, identifiers", [(0x91, [0, 127, 128, 255]), (0x81, [256, 383, 128, 255])],
                         ids=["unsigned", "signed"])
def test_entries_become_identifiers(machine, lcdc, identifiers):
    machine.poke(0x9800 + 32 * 5, [0x00, 0x7F, 0x80, 0xFF])
    machine.lcdc(lcdc)
    m = Mosaro(machine.mb, "BACKGROUND")
    assert [m.tile_identifier(c, 5) for c in range(4)] == identifiers
    assert m[0:4, 5] == identifiers


def test_entries_are_read_live(numbered, machine):
    assert numbered.tile_identifier(3, 2) == ident(3, 2)
    machine.poke(0x9800 + 32 * 2 + 3, [200])
    assert numbered.tile_identifier(column=3, row=2) == 200 == numbered[3, 2]


def test_addresses_and_their_bounds(numbered):
    assert numbered._tile_address(0, 0) == 0x9800
    assert numbered._tile_address(31, 31) == 0x9800 + 1023
    assert numbered._tile_address(row=1, column=5) == 0x9800 + 37
    for column, row, message in [(32, 0, COLUMN_ERROR), (0, -1, ROW_ERROR), (40, 40, COLUMN_ERROR),
                                 (2**70, 0, COLUMN_ERROR), (0, -2**70, ROW_ERROR)]:
        for call in (numbered._tile_address, numbered.tile_identifier, numbered.tile):
            with pytest.raises(IndexError) as info:
                call(column, row)
            assert str(info.value) == message
    with pytest.raises(TypeError):
        numbered.tile_identifier("a", 0)
    with pytest.raises(TypeError) as info:
        numbered._tile_address(1)
    assert str(info.value) == "_tile_address() takes exactly 2 positional arguments (1 given)"


FULL = slice(None)

INDEX_CASES = [
    ("single", (10, 10), ident(10, 10)),
    ("bool_is_int", (True, False), ident(1, 0)),
    ("row_piece", (slice(0, 10), 10), [ident(c, 10) for c in range(10)]),
    ("rectangle", (slice(0, 10), slice(0, 4)), [[ident(c, r) for c in range(10)] for r in range(4)]),
    ("column_piece", (3, slice(0, 5)), [ident(3, r) for r in range(5)]),
    ("whole_map", (FULL, FULL), [[ident(c, r) for c in range(32)] for r in range(32)]),
    ("row_7", (FULL, 7), [ident(c, 7) for c in range(32)]),
    ("column_7", (7, FULL), [ident(7, r) for r in range(32)]),
    ("even_columns", (slice(0, 32, 2), 0), [ident(c, 0) for c in range(0, 32, 2)]),
    ("negative_start", (slice(-4, 32), 0), [ident(c, 0) for c in range(28, 32)]),
    ("no_start", (slice(None, 10), 0), [ident(c, 0) for c in range(10)]),
    ("start_before_0", (slice(-40, 10), 0), [ident(c, 0) for c in range(10)]),
    ("negative_step", (slice(31, 0, -1), 0), []),
    ("start_after_stop", (slice(5, 3), 0), []),
    ("negative_stop", (slice(0, -1), 0), []),
    ("no_rows", (slice(0, 40), slice(0, 0)), []),
    ("list_key", [2, 3], ident(2, 3)),
    ("iterator_key", iter([4, 5]), ident(4, 5)),
]


@pytest.mark.parametrize("key, expected", [c[1:] for c in INDEX_CASES], ids=[c[0] for c in INDEX_CASES])
def test_indexing(numbered, key, expected):
    assert numbered[key] == expected


ERROR_CASES = [
    ("open_stop", (slice(3, None), 0), TypeError, None),
    ("open_stop_with_step", (slice(None, None, 1), 0), TypeError, None),
    ("zero_step", (slice(0, 10, 0), 0), ValueError, None),
    ("stop_past_map", (slice(0, 33), 0), IndexError, COLUMN_ERROR),
    ("row_32", (0, 32), IndexError, ROW_ERROR),
    ("row_slice_past_map", (0, slice(30, 33)), IndexError, ROW_ERROR),
    ("no_wrap_around", (-1, 0), IndexError, COLUMN_ERROR),
    ("column_before_row", (slice(31, 33), slice(31, 33)), IndexError, COLUMN_ERROR),
    ("stop_far_past_map", (slice(0, 10 ** 9), 0), IndexError, COLUMN_ERROR),
    ("stop_past_any_size", (slice(0, 10 ** 30), 0), IndexError, COLUMN_ERROR),
    ("rectangle_past_any_size", (slice(0, 10 ** 30), slice(0, 10 ** 30)), IndexError, COLUMN_ERROR),
    ("rows_past_any_size", (3, slice(0, 10 ** 12)), IndexError, ROW_ERROR),
    ("fraction", (1.5, 0), AssertionError, ""),
    ("text", ("a", 0), AssertionError, ""),
    ("one_integer", 5, TypeError, None),
    ("one_value", (1,), ValueError, "need more than 1 value to unpack"),
    ("no_value", (), ValueError, "need more than 0 values to unpack"),
    ("three_values", (1, 2, 3), ValueError, "too many values to unpack (expected 2)"),
]


@pytest.mark.parametrize("key, error, message", [c[1:] for c in ERROR_CASES], ids=[c[0] for c in ERROR_CASES])
def test_indexing_errors(numbered, key, error, message):
    with pytest.raises(error) as info:
        numbered[key]
    if message is not None:
        assert str(info.value) == message


def test_a_view_cannot_be_iterated(numbered):
    with pytest.raises(TypeError):
        list(numbered)


def test_tile_objects(numbered, machine):
    machine.poke(0x9800 + 32 * 9 + 1, [ident(2, 3)])
    a, b = numbered.tile(2, 3), numbered.tile(1, 9)
    assert a is not b and a == b and repr(a) == repr(b) == f"Tile: {ident(2, 3)}"
    assert numbered.use_tile_objects(True) is None
    t = numbered[2, 3]
    assert isinstance(t, Tile) and t == numbered.tile(2, 3)
    assert [x.tile_identifier for x in numbered[0:3, 1]] == [ident(c, 1) for c in range(3)]
    with pytest.raises(TypeError):
        numbered.search_for_identifiers([1])
    numbered.use_tile_objects(0)
    assert numbered[2, 3] == ident(2, 3)


def test_search_for_identifiers(machine):
    machine.lcdc(0x91)
    machine.poke(0x9800 + 32 * 2 + 4, [43])
    machine.poke(0x9800 + 32 * 7 + 1, [44])
    machine.poke(0x9800 + 5, [44])
    m = Mosaro(machine.mb, "BACKGROUND")
    assert m.search_for_identifiers([43, 123]) == [[[2, 4]], []]
    assert m.search_for_identifiers(iter([44, 43, 43])) == [[[0, 5], [7, 1]], [[2, 4]], [[2, 4]]]
    # Values are compared as NumPy compares them with the identifiers.
    assert m.search_for_identifiers([43.0, -1, 2**70]) == [[[2, 4]], [], []]
    assert len(m.search_for_identifiers([0])[0]) == 1024 - 3
    assert m.search_for_identifiers([]) == []
    with pytest.raises(TypeError):
        m.search_for_identifiers(5)


def test_text_form(numbered, machine):
    text = repr(numbered)
    lines = text.split("\n")
    assert len(lines) == 35 and not text.endswith("\n")
    assert lines[0] == "Tile Map Address: 0x9800, Signed Tile Data: No"
    assert lines[1] == "     " + "".join(f"{c:<4}" for c in range(32))
    assert lines[2] == "_" * 130
    assert all(len(line) == 133 for line in lines[1:2] + lines[3:])
    for r in range(32):
        assert lines[3 + r] == f"{r:<3}| " + "".join(str(ident(c, r)).ljust(4) for c in range(32))
    numbered.use_tile_objects(True)
    assert repr(numbered) == text
    assert isinstance(numbered[0, 0], Tile)  # the setting is left as it was


def test_text_form_restores_tile_objects_when_it_fails(numbered, machine):
    class Flaky(Mosaro):
        fail = False

        def tile_identifier(self, column, row):
            if self.fail:
                raise RuntimeError("no")
            return super().tile_identifier(column, row)

    m = Flaky(machine.mb, "BACKGROUND")
    m.use_tile_objects(True)
    m.fail = True
    with pytest.raises(RuntimeError):
        repr(m)
    m.fail = False
    assert isinstance(m[0, 0], Tile)


def test_subclass_lookups_are_honoured(numbered, machine):
    class Shifted(Mosaro):
        def _tile_address(self, column, row):
            return super()._tile_address((column + 1) % 32, row)

    class Doubled(Mosaro):
        def tile_identifier(self, column, row):
            return 2 * super().tile_identifier(column, row)

    class Refreshing(Mosaro):
        refreshed = 0

        def refresh_lcdc(self):
            self.refreshed += 1
            super().refresh_lcdc()

    shifted, doubled = Shifted(machine.mb, "BACKGROUND"), Doubled(machine.mb, "BACKGROUND")
    assert shifted.tile_identifier(2, 3) == ident(3, 3) and shifted[0:2, 3] == [ident(1, 3), ident(2, 3)]
    assert doubled[1, 1] == 2 * ident(1, 1) and doubled[0:2, 0:1] == [[0, 2]]
    assert doubled.tile(1, 0) == Tile(machine.mb, 2)
    assert doubled.search_for_identifiers([2]) == [[[0, 1]]]
    assert repr(doubled).split("\n")[3].startswith("0  | 0   2   4   ")
    assert Refreshing(machine.mb, "BACKGROUND").refreshed == 1


@pytest.mark.parametrize("args, error, message", [
    ((None, "BACKGROUND"), TypeError, NO_MOTHERBOARD),
    ((5, "BACKGROUND"), TypeError, "Cannot convert int to zemno.core.vostra.Motherboard"),
    (("mb", 5), TypeError, "Expected str, got int"),
    (("mb", "window"), KeyError, "Invalid mosaro selected: window"),
    (("mb", None), KeyError, "Invalid mosaro selected: None"),
    (("mb",), TypeError, "__init__() takes exactly 2 positional arguments (1 given)"),
], ids=["no_motherboard", "not_a_motherboard", "selection_type", "lower_case", "no_selection", "one_argument"])
def test_constructor_errors(mb, args, error, message):
    args = tuple(mb if a == "mb" else a for a in args)
    with pytest.raises(error) as info:
        Mosaro(*args)
    assert info.value.args[0] == message


def test_shape(numbered):
    assert numbered.shape == (32, 32)
    numbered.shape = (1, 2)
    assert numbered[31, 31] == ident(31, 31)
    numbered.shape = None
    with pytest.raises(TypeError) as info:
        numbered.shape = [32, 32]
    assert str(info.value) == "Expected tuple, got list"
    del numbered.shape
    assert numbered.shape is None


def test_module_names():
    from zemno.core.lcd import LCDCRegister

    assert mosaro.LCDCRegister is LCDCRegister and mosaro.Tile is Tile and mosaro.np is np
    assert (mosaro.HIGH_MOSARO, mosaro.LOW_MOSARO, mosaro.LCDC_OFFSET, mosaro.LOW_TILEDATA_NTILES) == \
        (0x9C00, 0x9800, 0xFF40, 256)
    assert mosaro.__doc__.startswith("The Game Boy has two tile maps")
