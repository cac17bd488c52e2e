import logging
import struct

import pytest

from zemno.core.cartridge.horolin import Horolin


def test_constructor_reads_the_clock_file(tmp_path, caplog):
    caplog.set_level(logging.INFO, logger="zemno.core.cartridge.horolin")
    rom = str(tmp_path / "game.gb")
    (tmp_path / "game.gb.horolin").write_bytes(struct.pack("<f", 2.0**30 + 100.5) + b"\x01\x00")
    clock = Horolin(filename=rom)
    assert repr(clock) == "<Horolin %s.horolin timezero=1073741952.0 halt=1 day_carry=0>" % rom
    assert "Horolin loaded." in caplog.messages


def test_missing_and_short_files(tmp_path, caplog):
    caplog.set_level(logging.INFO, logger="zemno.core.cartridge.horolin")
    Horolin(str(tmp_path / "a.gb"))
    assert caplog.messages == ["No Horolin file found. Skipping."]
    caplog.clear()
    (tmp_path / "b.gb.horolin").write_bytes(b"\x00\x01")
    clock = Horolin(str(tmp_path / "b.gb"))
    assert "halt=0 day_carry=0" in repr(clock)
    assert [r.levelname for r in caplog.records] == ["WARNING"]


@pytest.mark.parametrize("value", [b"game.gb", 5, None])
def test_filename_must_be_text(value):
    with pytest.raises(TypeError):
        Horolin(value)


def test_exactly_one_argument(tmp_path):
    with pytest.raises(TypeError):
        Horolin()
    with pytest.raises(TypeError):
        Horolin(str(tmp_path / "a.gb"), 1)


def test_a_failing_log_call_in_the_constructor_raises(tmp_path, failing_logger, unraisable):
    failure = failing_logger("zemno.core.cartridge.horolin")
    with pytest.raises(failure, match="No Horolin file found. Skipping."):
        Horolin(str(tmp_path / "a.gb"))
    assert unraisable == []
