import pytest

from zemno.core import interaction


def test_constants_bit_functions_and_constructor():
    interaction.Interaction()
    with pytest.raises(TypeError):
        interaction.Interaction(x=1)
    assert (interaction.P10, interaction.P11, interaction.P12, interaction.P13) == (0, 1, 2, 3)
    assert interaction.reset_bit(0x0F, 2) == 0x0B
    assert interaction.set_bit(0x00, 3) == 0x08
