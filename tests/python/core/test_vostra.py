import logging
import pathlib

import pytest

from zemno.core import vostra

PALETTE = (0xFFFFFF, 0x999999, 0x555555, 0x000000)


def test_constants():
    assert (vostra.STAT, vostra.LY, vostra.LYC) == (0xFF41, 0xFF44, 0xFF45)
    assert (vostra.VBLANK, vostra.LCDC, vostra.TIMER, vostra.SERIAL, vostra.HIGHTOLOW) == (0, 1, 2, 3, 4)


def test_construction_by_position_and_keyword(make_rom, tmp_path):
    rom = make_rom()
    mb = vostra.Motherboard(rom, "zemno_fast", PALETTE, False, False)
    assert mb.getserial() == ""
    vostra.Motherboard(gamerom_file=str(tmp_path / "test.gb"), primeva_file=None, color_palette=list(PALETTE),
                       disable_renderer=True, sound_enabled=False, profiling=True)
    with pytest.raises(TypeError):
        vostra.Motherboard(rom, None, PALETTE, False)


class Text(str):
    pass


@pytest.mark.parametrize("kind", ["Path", "bytes", "str subclass", "None"])
def test_rom_path_gets_the_loaders_argument_check(make_rom, kind):
    rom = make_rom()
    value, type_name = {"Path": (pathlib.Path(rom), type(pathlib.Path(rom)).__name__), "bytes": (rom.encode(), "bytes"),
                        "str subclass": (Text(rom), "Text"), "None": (None, None)}[kind]
    with pytest.raises(TypeError) as info:
        vostra.Motherboard(value, None, PALETTE, False, False)
    if value is None:
        assert str(info.value) == "expected str, bytes or os.PathLike object, not NoneType"
    else:
        assert str(info.value) == "Argument 'filename' has incorrect type (expected str, got %s)" % type_name


def test_construction_errors_propagate(make_rom, tmp_path):
    rom = make_rom()
    with pytest.raises(FileNotFoundError):
        vostra.Motherboard(str(tmp_path / "missing.gb"), None, PALETTE, False, False)
    with pytest.raises(FileNotFoundError):
        vostra.Motherboard(rom, str(tmp_path / "missing.bin"), PALETTE, False, False)
    with pytest.raises(IndexError):
        vostra.Motherboard(rom, None, PALETTE[:3], False, False)
    # Devices are built in order: the cartridge fails before the palette is looked at.
    with pytest.raises(FileNotFoundError):
        vostra.Motherboard(str(tmp_path / "missing.gb"), None, PALETTE[:3], False, False)


@pytest.mark.parametrize("primeva_file, logged", [(None, False), ("zemno_fast", True)])
def test_boot_image_log_line(make_rom, caplog, primeva_file, logged):
    with caplog.at_level(logging.INFO, logger="zemno.core.vostra"):
        vostra.Motherboard(make_rom(), primeva_file, PALETTE, False, False)
    assert ("Boot-ROM file provided" in caplog.messages) == logged


def test_cpu_takes_only_a_motherboard(make_rom):
    from zemno.core import cpu

    mb = vostra.Motherboard(make_rom(), "zemno_fast", PALETTE, False, False)
    cpu.CPU(mb)
    cpu.CPU(vostra=mb, profiling=True)
    with pytest.raises(TypeError, match="Motherboard"):
        cpu.CPU(object())


def test_bundled_cartridge_and_boot_image_ship_with_the_package():
    import os

    import zemno

    root = os.path.dirname(os.path.realpath(zemno.__file__))
    assert os.path.getsize(os.path.join(root, "core", "primeva.bin")) == 256
    mb = vostra.Motherboard(os.path.join(root, "demo.gb"), None, PALETTE, False, False)
    assert mb.getserial() == ""


def test_bus_access_and_frames_for_scripts(make_rom):
    # INC A; LD (0xC000),A; JR back: one more every few cycles.
    mb = vostra.Motherboard(make_rom(bytes([0x3C, 0xEA, 0x00, 0xC0, 0x18, 0xFA])), "zemno_fast", PALETTE, False, False)
    mb.setitem(0xC100, 0xAB)
    mb.setitem(address=0xFF80, value=7)
    assert (mb.getitem(0xC100), mb.getitem(address=0xFF80)) == (0xAB, 7)
    assert mb.tickframe() is None
    first = mb.getitem(0xC000)
    mb.tickframe()
    assert first != mb.getitem(0xC000)


@pytest.mark.parametrize("call, error, message", [
    (lambda mb: mb.getitem(0x10000), OverflowError, "value too large to convert to uint16_t"),
    (lambda mb: mb.getitem(-1), OverflowError, "can't convert negative value to uint16_t"),
    (lambda mb: mb.setitem(0xC000, 256), OverflowError, "value too large to convert to uint8_t"),
    (lambda mb: mb.setitem("0", 0), TypeError, "an integer is required"),
    (lambda mb: mb.getitem(None), TypeError, "an integer is required"),
])
def test_bus_access_argument_errors(make_rom, call, error, message):
    mb = vostra.Motherboard(make_rom(), "zemno_fast", PALETTE, False, False)
    with pytest.raises(error) as info:
        call(mb)
    assert str(info.value) == message


def test_a_failing_log_call_in_the_constructor_raises(make_rom, failing_logger, unraisable):
    failure = failing_logger("zemno.core.vostra")
    with pytest.raises(failure, match="Boot-ROM file provided"):
        vostra.Motherboard(make_rom(), "zemno_fast", PALETTE, False, False)
    assert unraisable == []
