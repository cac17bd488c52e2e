import numpy as np

import romkit
from zemno.core.cartridge.stavrin import BaseMBC
from zemno.core.cartridge.tessel1 import Tessel1


def test_built_with_the_base_arguments(tmp_path):
    rombanks = np.frombuffer(bytearray(romkit.build_rom(rom_banks=8, cart_type=0x03)), np.uint8).reshape(8, 0x4000)
    cart = Tessel1(str(tmp_path / "g.gb"), rombanks, external_ram_count=4, carttype=3, sram=True, battery=True,
                   horolin_enabled=False)
    assert isinstance(cart, BaseMBC)
    text = repr(cart)
    assert "Number of ROM banks: 8\nActive ROM bank: 1\n" in text
    assert "Cartridge type: 0x3\n" in text
