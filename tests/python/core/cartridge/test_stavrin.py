import errno
import os
import stat

import numpy as np
import pytest

import romkit
from zemno.core.cartridge import load_cartridge
from zemno.core.cartridge.stavrin import BaseMBC, ROMOnly
from zemno.core.cartridge.tessel1 import Tessel1


def banks(image):
    return np.frombuffer(bytearray(image), dtype=np.uint8).reshape(-1, 0x4000)


@pytest.fixture
def rom_path(tmp_path):
    return str(tmp_path / "game.gb")


def test_text_form(rom_path):
    image = romkit.build_rom(title="HELLO", cart_type=0x13, data={0x143: b"\xC0"})
    cart = BaseMBC(rom_path, banks(image), 4, 0x13, True, True, False)
    assert repr(cart) == "\n".join([
        "Cartridge:",
        "Filename: %s.ram" % rom_path,
        "Game name: HELLO",
        "GB Color: False",
        "Cartridge type: 0x13",
        "Number of ROM banks: 2",
        "Active ROM bank: 1",
        "Number of RAM banks: 16",
        "Active RAM bank: 0",
        "Battery: True",
        "Horolin: None",
    ])


def test_rom_is_shared_with_the_caller(rom_path):
    rombanks = banks(romkit.build_rom())
    cart = ROMOnly(rom_path, rombanks, 1, 0, False, False, False)
    assert "GB Color: False" in repr(cart)
    rombanks[0, 0x143] = 0x80
    del rombanks
    assert "GB Color: True" in repr(cart)


def test_clock_in_the_text_form(rom_path):
    cart = ROMOnly(rom_path, banks(romkit.build_rom()), 1, 0x10, True, True, True)
    last = repr(cart).split("\n")[-1]
    assert last.startswith("Horolin: <Horolin %s.horolin" % rom_path)


def test_keywords_and_a_memoryview(rom_path):
    view = memoryview(bytearray(romkit.build_rom(rom_banks=4))).cast("B", (4, 0x4000))
    cart = BaseMBC(filename=rom_path, rombanks=view, external_ram_count=16, carttype=0x1B, sram=1, battery=0,
                   horolin_enabled=None)
    assert "Number of ROM banks: 4" in repr(cart)
    cart.stop()
    with open(rom_path + ".ram", "rb") as f:
        assert len(f.read()) == 16 * 8192


@pytest.mark.parametrize("count", [0, 17, -1])
def test_ram_bank_count_outside_one_to_sixteen(rom_path, count):
    with pytest.raises(ValueError):
        BaseMBC(rom_path, banks(romkit.build_rom()), count, 0, False, False, False)


@pytest.mark.parametrize(
    "args, error",
    [
        (("x.gb", None, 1, 0, False, False, False), TypeError),  # rombanks not an array
        ((b"x.gb", "banks", 1, 0, False, False, False), TypeError),
        (("x.gb", "banks", 1, 256, False, False, False), OverflowError),
        (("x.gb", "banks", 1, 0, False, False), TypeError),  # six arguments
        (("x.gb", "banks", 1, 0, False, False, False, False), TypeError),
        (("x.gb", "short", 1, 0, False, False, False), ValueError),
        (("x.gb", "int64", 1, 0, False, False, False), TypeError),
    ],
)
def test_constructor_refuses_bad_arguments(tmp_path, args, error):
    fills = {
        "banks": banks(romkit.build_rom()),
        "short": np.zeros((2, 100), dtype=np.uint8),
        "int64": np.zeros((2, 0x4000), dtype=np.int64),
    }
    args = tuple(fills.get(a, a) if isinstance(a, str) else a for a in args)
    args = (str(tmp_path / "x.gb") if args[0] == "x.gb" else args[0],) + args[1:]
    with pytest.raises(error):
        BaseMBC(*args)


def test_rom_type_zero_writes_one_bank_of_zeros(make_rom, tmp_path):
    load_cartridge(make_rom()).stop()
    assert (tmp_path / "test.gb.ram").read_bytes() == bytes(8192)


def test_failed_battery_write_raises_and_keeps_the_old_file(make_rom, tmp_path, file_size_limit):
    path = make_rom(cart_type=0x10, ram_size=0x02)
    old = b"\x5a" * 8192
    (tmp_path / "test.gb.ram").write_bytes(old)
    cart = load_cartridge(path)
    with file_size_limit(100), pytest.raises(OSError) as info:  # room for the clock, not the battery
        cart.stop()
    assert (info.value.errno, info.value.filename) == (errno.EFBIG, path + ".ram")
    assert (tmp_path / "test.gb.ram").read_bytes() == old
    assert len((tmp_path / "test.gb.horolin").read_bytes()) == 6  # the clock is still written
    assert sorted(p.name for p in tmp_path.iterdir()) == ["test.gb", "test.gb.horolin", "test.gb.ram"]


def test_short_battery_file_warns(make_rom, tmp_path, caplog):
    (tmp_path / "test.gb.ram").write_bytes(b"\x01" * 100)
    cart = load_cartridge(make_rom(cart_type=0x03, ram_size=0x03))
    assert any(r.levelname == "WARNING" and "holds 100 of 32768 bytes" in r.getMessage() for r in caplog.records)
    cart.stop()
    assert (tmp_path / "test.gb.ram").read_bytes() == b"\x01" * 100 + bytes(4 * 8192 - 100)


def test_title_characters_map_to_code_points(make_rom):
    cart = load_cartridge(make_rom(title=b"K\xe9Y\x00Z"))
    assert "Game name: K\xe9Y\x00Z\n" in repr(cart)


@pytest.mark.parametrize("cls", [BaseMBC, ROMOnly, Tessel1])
def test_argument_count_names_the_class(rom_path, cls):
    rombanks = banks(romkit.build_rom())
    with pytest.raises(TypeError, match=r"^%s\(\) takes exactly 7 arguments \(6 given\)$" % cls.__name__):
        cls(rom_path, rombanks, 1, 0, False, sram=False)
    with pytest.raises(TypeError, match=r"\(8 given\)"):
        cls(rom_path, rombanks, 1, 0, False, False, False, False)


@pytest.mark.parametrize("suffix", [".ram", ".horolin"])
def test_side_files_are_written_through_links_and_keep_their_mode(make_rom, tmp_path, suffix):
    path = make_rom(cart_type=0x10, ram_size=0x02)
    saves = tmp_path / "saves"
    saves.mkdir()
    real = saves / ("real" + suffix)
    real.write_bytes(b"\x00" * (8192 if suffix == ".ram" else 6))
    os.chmod(real, 0o600)
    os.symlink(os.path.join("saves", real.name), path + suffix)
    cart = load_cartridge(path)
    cart.stop()
    assert os.path.islink(path + suffix)
    assert stat.S_IMODE(os.stat(real).st_mode) == 0o600
    assert len(real.read_bytes()) == (8192 if suffix == ".ram" else 6)
    assert sorted(p.name for p in saves.iterdir()) == [real.name]


@pytest.mark.parametrize("make", ["load_cartridge", "BaseMBC", "Tessel1"])
def test_a_failing_log_call_in_a_constructor_raises(rom_path, failing_logger, unraisable, make):
    path = romkit.write_rom(rom_path)
    failure = failing_logger("zemno.core.cartridge.stavrin" if make != "load_cartridge" else
                             "zemno.core.cartridge.cartridge")
    with pytest.raises(failure):
        if make == "load_cartridge":
            load_cartridge(path)
        else:
            {"BaseMBC": BaseMBC, "Tessel1": Tessel1}[make](path, banks(romkit.build_rom()), 1, 0, False, False,
                                                           False)
    assert unraisable == []


def test_stop_reports_failing_log_calls_under_the_operations(make_rom, failing_logger, unraisable, tmp_path):
    cart = load_cartridge(make_rom(cart_type=0x10, ram_size=0x02))
    failure = failing_logger("zemno.core.cartridge.stavrin")
    failing_logger("zemno.core.cartridge.horolin")
    cart.stop()
    assert [(context, type(exc)) for context, exc in unraisable] == [
        ("zemno.core.cartridge.stavrin.BaseMBC.save_ram", failure),
        ("zemno.core.cartridge.horolin.Horolin.save_state", failure),
    ]
    assert len((tmp_path / "test.gb.ram").read_bytes()) == 8192  # the files are written all the same
    assert len((tmp_path / "test.gb.horolin").read_bytes()) == 6


def test_clock_file_error_reported_by_stop_is_the_hosts(make_rom, unraisable, tmp_path):
    cart = load_cartridge(make_rom(cart_type=0x10, ram_size=0x02))
    (tmp_path / "test.gb.horolin").mkdir()
    cart.stop()  # the battery file is written; the clock's failure is reported
    [(context, exc)] = unraisable
    assert context == "zemno.core.cartridge.horolin.Horolin.stop"
    assert type(exc) is IsADirectoryError
    assert (exc.errno, exc.filename) == (errno.EISDIR, str(tmp_path / "test.gb.horolin"))
    assert (tmp_path / "test.gb.ram").is_file()
