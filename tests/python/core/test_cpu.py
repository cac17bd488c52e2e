import pytest

from zemno.core import cpu


def test_constants():
    assert (cpu.FLAGC, cpu.FLAGH, cpu.FLAGN, cpu.FLAGZ) == (4, 5, 6, 7)
    assert (cpu.VBLANK, cpu.LCDC, cpu.TIMER, cpu.SERIAL, cpu.HIGHTOLOW) == (0, 1, 2, 3, 4)
    assert (cpu.IF_ADDRESS, cpu.IE_ADDRESS) == (0xFF0F, 0xFFFF)


def test_constructor_refuses_anything_but_a_motherboard(make_rom):
    from zemno.core import vostra

    mb = vostra.Motherboard(make_rom(), "zemno_fast", (0xFFFFFF, 0x999999, 0x555555, 0x000000), False, False)
    cpu.CPU(mb, profiling=[0])  # any object's truth value selects profiling
    # None is refused too: a CPU without a bus could not run.
    for wrong, name in [(object(), "object"), (None, "NoneType"), (0xC000, "int")]:
        with pytest.raises(TypeError) as error:
            cpu.CPU(wrong)
        assert "zemno.core.vostra.Motherboard" in str(error.value)
        assert f"got {name}" in str(error.value)
    assert not hasattr(cpu.CPU(mb), "step")  # none of its operations is script-visible
