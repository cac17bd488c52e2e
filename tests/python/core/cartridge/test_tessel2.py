from zemno.core.cartridge import load_cartridge
from zemno.core.cartridge.tessel2 import Tessel2


def test_battery_file_is_still_kept(make_rom, tmp_path):
    cart = load_cartridge(make_rom(cart_type=0x06))
    assert type(cart) is Tessel2
    cart.stop()
    assert (tmp_path / "test.gb.ram").read_bytes() == bytes(8192)
