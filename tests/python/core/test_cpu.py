from zemno.core import cpu


def test_constants():
    assert (cpu.FLAGC, cpu.FLAGH, cpu.FLAGN, cpu.FLAGZ) == (4, 5, 6, 7)
    assert (cpu.VBLANK, cpu.LCDC, cpu.TIMER, cpu.SERIAL, cpu.HIGHTOLOW) == (0, 1, 2, 3, 4)
    assert (cpu.IF_ADDRESS, cpu.IE_ADDRESS) == (0xFF0F, 0xFFFF)
