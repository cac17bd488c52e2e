import io
import logging

import pytest

from zemno.utils import (STATE_VERSION, IntIOInterface, IntIOWrapper, WindowEvent, WindowEventMouse,
                         color_code)

BUTTONS = ["ARROW_UP", "ARROW_DOWN", "ARROW_LEFT", "ARROW_RIGHT", "BUTTON_A", "BUTTON_B", "BUTTON_SELECT",
           "BUTTON_START", "SPEED_UP", "REWIND_BACK", "REWIND_FORWARD"]
NAMES = (["QUIT", "PASS", "PAUSE", "UNPAUSE", "PAUSE_TOGGLE", "STATE_SAVE", "STATE_LOAD",
          "SCREEN_RECORDING_TOGGLE", "SCREENSHOT_RECORD", "WINDOW_FOCUS", "WINDOW_UNFOCUS",
          "_INTERNAL_TOGGLE_DEBUG", "_INTERNAL_RENDERER_FLUSH", "_INTERNAL_MOUSE", "_INTERNAL_MARK_TILE"]
         + ["PRESS_" + b for b in BUTTONS] + ["RELEASE_" + b for b in BUTTONS])


def test_codes_are_distinct_ints_usable_as_keys():
    codes = [getattr(WindowEvent, n) for n in NAMES]
    assert all(isinstance(c, int) for c in codes)
    assert len(set(codes)) == len(NAMES)
    table = {c: n for c, n in zip(codes, NAMES)}
    assert table[WindowEvent(WindowEvent.PAUSE)] == "PAUSE"


# Replay files store these numbers: a code must never change its value.
FIXED_CODES = {
    "QUIT": 0, "PRESS_ARROW_UP": 1, "PRESS_ARROW_DOWN": 2, "PRESS_ARROW_RIGHT": 3, "PRESS_ARROW_LEFT": 4,
    "PRESS_BUTTON_A": 5, "PRESS_BUTTON_B": 6, "PRESS_BUTTON_SELECT": 7, "PRESS_BUTTON_START": 8,
    "RELEASE_ARROW_UP": 9, "RELEASE_ARROW_DOWN": 10, "RELEASE_ARROW_RIGHT": 11, "RELEASE_ARROW_LEFT": 12,
    "RELEASE_BUTTON_A": 13, "RELEASE_BUTTON_B": 14, "RELEASE_BUTTON_SELECT": 15, "RELEASE_BUTTON_START": 16,
    "PRESS_SPEED_UP": 17, "RELEASE_SPEED_UP": 18, "STATE_SAVE": 19, "STATE_LOAD": 20, "PASS": 21,
    "SCREEN_RECORDING_TOGGLE": 22, "PAUSE": 23, "UNPAUSE": 24, "PAUSE_TOGGLE": 25, "PRESS_REWIND_BACK": 26,
    "PRESS_REWIND_FORWARD": 27, "RELEASE_REWIND_BACK": 28, "RELEASE_REWIND_FORWARD": 29, "WINDOW_FOCUS": 30,
    "WINDOW_UNFOCUS": 31, "_INTERNAL_TOGGLE_DEBUG": 32, "_INTERNAL_RENDERER_FLUSH": 33, "_INTERNAL_MOUSE": 34,
    "_INTERNAL_MARK_TILE": 35, "SCREENSHOT_RECORD": 36,
}


def test_codes_keep_their_fixed_values():
    assert set(FIXED_CODES) == set(NAMES)
    assert {n: getattr(WindowEvent, n) for n in NAMES} == FIXED_CODES


@pytest.mark.parametrize("name", NAMES)
def test_event_equals_its_code_both_ways_and_no_other(name):
    code = getattr(WindowEvent, name)
    event = WindowEvent(code)
    assert event == code and code == event
    assert event == WindowEvent(code)
    assert event.event == code and code.event == code
    others = [getattr(WindowEvent, n) for n in NAMES if n != name]
    assert not any(event == o for o in others)
    assert event in [code] and event not in others


def test_mouse_event_fields_and_type():
    m = WindowEventMouse(WindowEvent._INTERNAL_MOUSE, window_id=2, mouse_x=10, mouse_y=20, mouse_button=1)
    assert isinstance(m, WindowEvent)
    assert (m.event, m.window_id, m.mouse_x, m.mouse_y, m.mouse_button) == (WindowEvent._INTERNAL_MOUSE, 2, 10, 20, 1)
    assert m == WindowEvent._INTERNAL_MOUSE
    assert not any(m == getattr(WindowEvent, "PRESS_" + b) for b in BUTTONS)


class ByteList(IntIOInterface):
    def __init__(self):
        super().__init__()
        self.data = []
        self.calls = 0

    def write(self, byte):
        self.calls += 1
        self.data.append(byte)
        return 1

    def read(self):
        self.calls += 1
        return self.data.pop(0)


def test_16bit_round_trip_through_subclass_bytes():
    s = ByteList()
    s.write_16bit(0xA1B2)
    assert s.calls == 2 and len(s.data) == 2
    assert s.read_16bit() == 0xA1B2
    assert s.calls == 4


def test_an_override_that_calls_the_base_ends_in_the_cpp_body():
    class Offset(ByteList):
        def read_16bit(self):
            return super().read_16bit() + 1

    s = Offset()
    s.data = [0x01, 0x02]
    assert s.read_16bit() > 0x0201 and s.calls == 2  # the two bytes read once, by the C++ body


def test_a_stream_without_its_byte_operations_refuses_them():
    class Empty(IntIOInterface):
        pass

    class Forwarding(IntIOInterface):
        def read(self):
            return super().read()

    for stream in (Empty(), Forwarding()):
        with pytest.raises(RuntimeError, match="abstract"):
            stream.read()
    with pytest.raises(RuntimeError, match="abstract"):
        Empty().write(1)


def test_state_sized_write_through_wrapper_and_back(tmp_path):
    path = tmp_path / "blob.state"
    payload = bytes((i * 31) & 0xFF for i in range(40000))
    with open(path, "wb") as f:
        w = IntIOWrapper(f)
        for b in payload:
            w.write(b)
        w.write_16bit(0x1234)
        w.flush()
    assert path.read_bytes() == payload + b"\x34\x12"
    with open(path, "rb") as f:
        r = IntIOWrapper(f)
        assert bytes(r.read() for _ in range(len(payload))) == payload
        assert r.read_16bit() == 0x1234
        assert not r.failed()
        r.read()
        assert r.failed()


def test_wrapper_writes_few_python_calls_and_leaves_position_after_consumed():
    class Counting(io.BytesIO):
        writes = 0

        def write(self, b):
            Counting.writes += 1
            return super().write(b)

    f = Counting()
    w = IntIOWrapper(f)
    for i in range(20000):
        w.write(i & 0xFF)
    w.flush()
    assert Counting.writes <= 2
    f.seek(0)
    r = IntIOWrapper(f)
    assert [r.read() for _ in range(3)] == [0, 1, 2]
    r.flush()
    assert f.tell() == 3


def test_wrapper_write_failure_reaches_flush():
    class Broken(io.BytesIO):
        def write(self, b):
            raise OSError("disk full")

    w = IntIOWrapper(Broken())
    w.write(1)
    with pytest.raises(OSError, match="disk full"):
        w.flush()
    assert w.failed()


@pytest.mark.parametrize("value, exc, message", [
    (-1, OverflowError, "can't convert negative value to uint8_t"),
    (256, OverflowError, "value too large to convert to uint8_t"),
    (2 ** 70, OverflowError, "value too large to convert to uint8_t"),
    ("a", TypeError, "an integer is required"),
    (1.5, TypeError, "an integer is required"),
    (None, TypeError, "an integer is required"),
])
def test_converter_messages(value, exc, message):
    w = IntIOWrapper(io.BytesIO())
    with pytest.raises(exc) as info:
        w.write(value)
    assert str(info.value) == message


def test_converter_16bit_and_del():
    w = IntIOWrapper(io.BytesIO())
    with pytest.raises(OverflowError, match="value too large to convert to uint16_t"):
        w.write_16bit(0x10000)
    with pytest.raises(OverflowError, match="can't convert negative value to uint16_t"):
        w.write_16bit(-5)
    m = WindowEventMouse(WindowEvent._INTERNAL_MOUSE)
    with pytest.raises(NotImplementedError, match="__del__"):
        del m.mouse_x


def test_state_version_and_color_code():
    assert isinstance(STATE_VERSION, int) and 5 <= STATE_VERSION <= 255
    assert [color_code(0x3C, 0x7E, 7 - x) for x in range(8)] == [0, 2, 3, 3, 3, 3, 2, 0]


def test_unraisable_report_has_dotted_context(unraisable):
    # A failing write inside a Python stream reached from C++ is reported, not raised.
    class Failing(IntIOInterface):
        def write(self, byte):
            raise ValueError("nope")

        def read(self):
            return 0

    from zemno.utils import _report_write_16bit
    _report_write_16bit(Failing(), 7, "zemno.core.vostra.Motherboard.setitem")
    assert len(unraisable) == 1
    context, exc = unraisable[0]
    assert context == "zemno.core.vostra.Motherboard.setitem"
    assert isinstance(exc, ValueError) and str(exc) == "nope"


class InterruptingStream(IntIOInterface):
    def __init__(self, interrupt):
        super().__init__()
        self.interrupt = interrupt

    def write(self, byte):
        raise self.interrupt()

    def read(self):
        return 0


def report_through_the_engine(interrupt):
    from zemno.utils import _report_write_16bit
    _report_write_16bit(InterruptingStream(interrupt), 7, "zemno.core.vostra.Motherboard.setitem")


def drop_a_wrapper_with_an_unwritten_byte(interrupt):
    class Interrupting(io.RawIOBase):
        def writable(self):
            return True

        def write(self, data):
            raise interrupt()

    w = IntIOWrapper(Interrupting())
    w.write(1)
    del w  # the last flush happens here


@pytest.mark.parametrize("reporting_path", [report_through_the_engine, drop_a_wrapper_with_an_unwritten_byte],
                         ids=["engine-report", "wrapper-finaliser"])
def test_an_interrupt_on_a_reporting_path_is_raised_again_not_reported(unraisable, interrupt, reporting_path):
    def run_on():
        reporting_path(interrupt)
        for _ in range(3):  # the interpreter's next checks between bytecodes
            pass

    with pytest.raises(interrupt):
        run_on()
    assert unraisable == []


def test_engine_logs_reach_python_logging(caplog):
    from zemno.utils import _log
    with caplog.at_level(logging.DEBUG, logger="zemno.test"):
        _log("zemno.test", logging.WARNING, "odd write")
    assert [(r.name, r.levelno, r.getMessage()) for r in caplog.records] == [
        ("zemno.test", logging.WARNING, "odd write")]


def test_engine_logger_follows_level_changes(make_rom, caplog):
    # Engine loggers cache their enabled levels; every level change must reach them.
    from zemno.core.cartridge import load_cartridge
    rom = make_rom()
    name = "zemno.core.cartridge.cartridge"
    for level, expect in [(logging.INFO, True), (logging.WARNING, False), (logging.DEBUG, True)]:
        caplog.clear()
        with caplog.at_level(level, logger=name):
            load_cartridge(rom)
        assert any(r.name == name and r.getMessage().startswith("Cartridge type:") for r in caplog.records) == expect
