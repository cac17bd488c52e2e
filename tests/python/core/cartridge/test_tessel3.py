import struct

from zemno.core.cartridge import load_cartridge
from zemno.core.cartridge.tessel3 import Tessel3


def test_clock_cartridge_keeps_its_clock_file(make_rom, tmp_path):
    (tmp_path / "test.gb.horolin").write_bytes(struct.pack("<f", 1.5e9) + b"\x00\x01")
    cart = load_cartridge(make_rom(cart_type=0x10, ram_size=0x03))
    assert type(cart) is Tessel3
    cart.stop()
    assert (tmp_path / "test.gb.horolin").read_bytes() == struct.pack("<f", 1.5e9) + b"\x00\x01"
    assert len((tmp_path / "test.gb.ram").read_bytes()) == 4 * 8192


def test_no_clock_file_without_the_clock(make_rom, tmp_path):
    load_cartridge(make_rom(cart_type=0x13)).stop()
    assert not (tmp_path / "test.gb.horolin").exists()
