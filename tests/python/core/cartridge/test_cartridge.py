import logging
import os

import numpy as np
import pytest

import romkit
import zemno.core.cartridge
from zemno.core.cartridge import load_cartridge
from zemno.core.cartridge.stavrin import BaseMBC, ROMOnly
from zemno.core.cartridge.tessel1 import Tessel1
from zemno.core.cartridge.tessel2 import Tessel2
from zemno.core.cartridge.tessel3 import Tessel3
from zemno.core.cartridge.tessel5 import Tessel5


def test_package_reexports_the_loader():
    assert zemno.core.cartridge.load_cartridge is zemno.core.cartridge.cartridge.load_cartridge


@pytest.mark.parametrize(
    "cart_type, cls",
    [(0x00, ROMOnly), (0x09, ROMOnly), (0x03, Tessel1), (0x06, Tessel2), (0x10, Tessel3), (0x13, Tessel3),
     (0x1E, Tessel5)],
)
def test_controller_class_from_the_type_byte(make_rom, cart_type, cls):
    cart = load_cartridge(make_rom(cart_type=cart_type, ram_size=0x03))
    assert type(cart) is cls
    assert isinstance(cart, BaseMBC)


def test_log_lines(make_rom, caplog):
    caplog.set_level(logging.DEBUG, logger="zemno.core.cartridge")
    load_cartridge(make_rom(cart_type=0x0F, ram_size=0x04, rom_banks=4))
    lines = [(r.name, r.levelname, r.getMessage()) for r in caplog.records]
    assert ("zemno.core.cartridge.cartridge", "DEBUG", "Loading ROM file: 65536 bytes") in lines
    assert ("zemno.core.cartridge.cartridge", "INFO", "Cartridge type: 0x0f - Tessel3, Battery, Horolin") in lines
    assert ("zemno.core.cartridge.cartridge", "INFO",
            "Cartridge size: 4 ROM banks of 16KB, 16 RAM banks of 8KB") in lines
    assert ("zemno.core.cartridge.horolin", "INFO", "No Horolin file found. Skipping.") in lines
    assert ("zemno.core.cartridge.stavrin", "INFO", "No RAM file found. Skipping.") in lines


def test_checksum_mismatch_is_a_plain_exception(make_rom):
    with pytest.raises(Exception) as info:
        load_cartridge(make_rom(checksum=0x00))
    assert type(info.value) is Exception
    assert str(info.value) == "Cartridge header checksum mismatch!"


@pytest.mark.parametrize("cart_type", [0x04, 0x07, 0x0B, 0x20])
def test_unknown_type(make_rom, cart_type):
    with pytest.raises(Exception) as info:
        load_cartridge(make_rom(cart_type=cart_type))
    assert type(info.value) is Exception
    assert str(info.value) == "Catridge type invalid: %d" % cart_type


@pytest.mark.parametrize("ram_size, cart_type", [(0x01, 0x00), (0x05, 0x00), (0x05, 0x20)])
def test_unknown_ram_code_is_a_key_error_with_the_code(make_rom, ram_size, cart_type):
    with pytest.raises(KeyError) as info:
        load_cartridge(make_rom(ram_size=ram_size, cart_type=cart_type))
    assert info.value.args == (ram_size,)


@pytest.mark.parametrize("size", [16385, 8192, 0])
def test_length_not_a_whole_number_of_banks(make_rom, size):
    with pytest.raises(ValueError):
        load_cartridge(make_rom(size=size))


def test_single_bank_is_accepted(make_rom):
    assert "Number of ROM banks: 1" in repr(load_cartridge(make_rom(rom_banks=1)))


@pytest.mark.parametrize("value, type_name", [(b"game.gb", "bytes"), (3, "int")])
def test_filename_must_be_str(value, type_name):
    with pytest.raises(TypeError) as info:
        load_cartridge(value)
    assert str(info.value) == "Argument 'filename' has incorrect type (expected str, got %s)" % type_name


def test_none_fails_where_the_file_is_opened():
    with pytest.raises(TypeError):
        load_cartridge(None)


def test_unknown_ram_code_reaches_the_motherboard_as_the_same_key_error(make_rom):
    from zemno.core.vostra import Motherboard

    with pytest.raises(KeyError) as info:
        Motherboard(make_rom(ram_size=0x01), None, (0xFFFFFF, 0x999999, 0x555555, 0x000000), False, False)
    assert info.value.args == (1,)


def test_file_errors_are_those_of_open(tmp_path):
    absent = str(tmp_path / "absent.gb")
    with pytest.raises(FileNotFoundError) as info:
        load_cartridge(absent)
    assert (info.value.errno, info.value.filename) == (2, absent)
    assert str(info.value) == "[Errno 2] No such file or directory: '%s'" % absent
    with pytest.raises(IsADirectoryError):
        load_cartridge(str(tmp_path))


def test_path_with_a_nul_names_no_file(make_rom):
    path = make_rom()
    image = open(path, "rb").read()
    with pytest.raises(ValueError, match="embedded null byte"):
        load_cartridge(path + "\0")
    # Cut at the NUL, the battery path would name the ROM file itself.
    rombanks = np.frombuffer(bytearray(image), dtype=np.uint8).reshape(-1, 0x4000)
    cart = ROMOnly(path + "\0", rombanks, 1, 0, False, False, False)
    with pytest.raises(ValueError, match="embedded null byte"):
        cart.stop()
    assert open(path, "rb").read() == image


def test_unreadable_battery_file_fails_the_load(make_rom, tmp_path):
    (tmp_path / "test.gb.ram").mkdir()
    with pytest.raises(IsADirectoryError) as info:
        load_cartridge(make_rom(cart_type=0x03))
    assert info.value.filename == str(tmp_path / "test.gb.ram")


def test_battery_file_is_loaded_and_written_back(make_rom, tmp_path):
    path = make_rom(cart_type=0x03, ram_size=0x03)
    ram = bytes(range(256)) * (4 * 8192 // 256)
    (tmp_path / "test.gb.ram").write_bytes(ram)
    load_cartridge(path).stop()
    assert (tmp_path / "test.gb.ram").read_bytes() == ram


@pytest.mark.parametrize("kind", ["file", "endless device"])
def test_rom_larger_than_any_controller_maps_is_refused(make_rom, tmp_path, kind):
    path = str(tmp_path / "big.gb")
    if kind == "file":
        with open(make_rom(), "rb") as rom, open(path, "wb") as big:
            big.write(rom.read())
            big.truncate(8 * 1024 * 1024 + 0x4000)
    else:
        os.symlink("/dev/zero", path)
    with pytest.raises(ValueError) as info:
        load_cartridge(path)
    assert str(info.value) == "ROM file %s is larger than 8 MiB, more than any supported cartridge holds" % path


def test_rom_of_8_mib_loads(make_rom, tmp_path):
    path = make_rom(cart_type=0x19, rom_banks=512)
    assert "Number of ROM banks: 512" in repr(load_cartridge(path))
