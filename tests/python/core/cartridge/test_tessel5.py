from zemno.core.cartridge import load_cartridge
from zemno.core.cartridge.tessel5 import Tessel5


def test_sixteen_ram_banks_in_the_battery_file(make_rom, tmp_path):
    cart = load_cartridge(make_rom(cart_type=0x1B, ram_size=0x04))
    assert type(cart) is Tessel5
    cart.stop()
    assert len((tmp_path / "test.gb.ram").read_bytes()) == 16 * 8192
