import pytest

from zemno.botsupport import constants


@pytest.mark.parametrize("name, value", [
    ("COLS", 160), ("ROWS", 144), ("TILES", 384), ("VRAM_OFFSET", 0x8000), ("LOW_TILEDATA", 0x8000),
    ("LOW_TILEDATA_NTILES", 256), ("LOW_MOSARO", 0x9800), ("HIGH_MOSARO", 0x9C00), ("OAM_OFFSET", 0xFE00),
    ("SPRITES", 40), ("LCDC_OFFSET", 0xFF40),
])
def test_constants(name, value):
    assert getattr(constants, name) == value
