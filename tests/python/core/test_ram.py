import pytest

from zemno.core import ram


def test_ram_constants_and_random_refused():
    assert (ram.INTERNAL_RAM0, ram.NON_IO_INTERNAL_RAM0, ram.IO_PORTS, ram.NON_IO_INTERNAL_RAM1,
            ram.INTERNAL_RAM1, ram.INTERRUPT_ENABLE_REGISTER) == (0x2000, 0x60, 0x4C, 0x34, 0x7F, 1)
    ram.RAM()
    ram.RAM(random=False)
    ram.RAM(0)
    for value in (True, 1, "yes"):
        with pytest.raises(Exception, match="^Random RAM not implemented$"):
            ram.RAM(value)
    with pytest.raises(TypeError):
        ram.RAM(False, 1)
    with pytest.raises(TypeError):
        ram.RAM(seed=1)
