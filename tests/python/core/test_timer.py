import pytest

from zemno.core import timer


def test_timer_takes_no_arguments():
    timer.Timer()
    with pytest.raises(TypeError):
        timer.Timer(1)
