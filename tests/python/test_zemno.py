import gc
import inspect
import io
import logging
import os
import socket
import struct
import threading

import pytest

import zemno.zemno as front_module
from zemno import WindowEvent, Zemno

from romkit import COUNTER_PROGRAM
from zemno.plugins.quietta import WindowHeadless

# LD A,'Z'; LDH (0x01),A; LD A,0x81; LDH (0x02),A; loop: JR loop -- one byte out of the serial port.
SERIAL_PROGRAM = bytes([0x3E, 0x5A, 0xE0, 0x01, 0x3E, 0x81, 0xE0, 0x02, 0x18, 0xFE])


def memory(z, start=0xC000, length=16):
    return [z.get_memory_value(a) for a in range(start, start + length)]


def test_module_constants():
    assert struct.pack("<f", front_module.SPF) == struct.pack("<I", 0x3C888889)
    assert list(front_module.defaults.items()) == [
        ("color_palette", (0xFFFFFF, 0x999999, 0x555555, 0x000000)), ("scale", 3), ("window_type", "SDL2")]
    assert front_module.logger.name == "zemno.zemno"
    assert front_module.Zemno is Zemno


def test_construction_fills_options_from_defaults(make_front):
    z = make_front(scale=2, window_type=None, extra="kept")
    options = z.plugin_manager.quietta.zemno_argv
    assert options == {"scale": 2, "window_type": None, "extra": "kept",
                       "color_palette": (0xFFFFFF, 0x999999, 0x555555, 0x000000)}
    assert (z.frame_count, z.paused, z.window_title) == (0, False, "Zemno")
    assert z.get_input() == []


def test_defaults_are_read_at_each_construction(make_front, monkeypatch):
    monkeypatch.setitem(front_module.defaults, "scale", 5)
    z = make_front()
    assert z.plugin_manager.quietta.zemno_argv["scale"] == 5


@pytest.mark.parametrize("kind", ["missing", "directory", "name-not-utf8"])
def test_missing_rom_is_refused_before_anything_is_built(tmp_path, kind):
    path = tmp_path / ("missing.gb" if kind != "name-not-utf8" else os.fsdecode(b"missing\xff.gb"))
    if kind == "directory":
        path.mkdir()
    with pytest.raises(FileNotFoundError, match="^ROM file " + str(path) + " was not found!$"):
        Zemno(str(path))


def test_construction_argument_rules(make_rom):
    rom = make_rom()
    with pytest.raises(TypeError):
        Zemno(rom, "zemno_fast")
    with pytest.raises(TypeError):
        Zemno()
    import pathlib

    with pytest.raises(TypeError, match="Expected str"):
        Zemno(pathlib.Path(rom), primeva_file="zemno_fast")
    Zemno(gamerom_file=rom, primeva_file="zemno_fast", profiling=True, disable_renderer=True, sound=False,
          window_type="dummy").stop(False)


def test_a_rom_name_that_is_not_utf8_works_with_its_side_files(make_rom, tmp_path, caplog):
    (tmp_path / "names").mkdir()
    make_rom(COUNTER_PROGRAM, name=os.fsdecode(b"names/r\xff\xfe.gb"), cart_type=0x10, ram_size=0x03)
    (name,) = os.listdir(tmp_path / "names")  # with surrogate escapes, as the folder listing gives it
    path = os.path.join(tmp_path, "names", name)
    z = Zemno(path, primeva_file="zemno_fast", window_type="dummy", record_input=True)
    assert z.gamerom_file == path
    with caplog.at_level(logging.ERROR, logger="zemno.zemno"):
        z.send_input(WindowEvent.STATE_LOAD)
        z.tick()
    assert [r.getMessage() for r in caplog.records if r.name == "zemno.zemno"] == [
        "State file not found: " + path + ".state"]
    z.send_input(WindowEvent.STATE_SAVE)
    z.tick()
    z.send_input(WindowEvent.STATE_LOAD)
    z.tick()
    z.stop()
    side_files = [b"", b".ram", b".horolin", b".state", b".replay"]
    assert sorted(os.listdir(os.fsencode(tmp_path / "names"))) == sorted(b"r\xff\xfe.gb" + s for s in side_files)


@pytest.mark.parametrize("use", [
    lambda rom, z: Zemno(rom + "\ud800", window_type="dummy"),
    lambda rom, z: setattr(z, "window_title", "title \ud800"),
    lambda rom, z: setattr(z, "gamerom_file", "\udfff.gb"),
    lambda rom, z: front_module.Motherboard(rom + "\ud800", "zemno_fast", None, False, False),
], ids=["rom-path", "window-title", "gamerom-file", "motherboard-path"])
def test_text_that_cannot_be_encoded_raises_unicode_encode_error(make_front, make_rom, use):
    z = make_front()
    with pytest.raises(UnicodeEncodeError):
        use(make_rom(), z)


def test_tick_runs_frames_and_counts_paused_ones(make_front):
    z = make_front()
    z.tick()
    first = z.get_memory_value(0xC000)
    z._pause()
    z.tick()
    assert z.frame_count == 2 and z.get_memory_value(0xC000) == first
    z._unpause()
    z.tick()
    assert z.get_memory_value(0xC000) != first


def test_pause_events_and_log_lines(make_front, caplog):
    z = make_front()
    with caplog.at_level(logging.INFO, logger="zemno.zemno"):
        z.send_input(WindowEvent.PAUSE)
        z.send_input(WindowEvent.PAUSE)
        z.tick()
        assert z.paused and "[PAUSED]" in z.window_title
        z.send_input(WindowEvent.PAUSE_TOGGLE)
        z.tick()
        assert not z.paused and "[PAUSED]" not in z.window_title
        z._unpause()
    assert [r.getMessage() for r in caplog.records] == ["Emulation paused!", "Emulation unpaused!"]


def test_speed_toggle_and_warning(make_front, caplog):
    z = make_front()
    with caplog.at_level(logging.INFO, logger="zemno.zemno"):
        z.set_emulation_speed(5)
        z.set_emulation_speed(6)
        z.set_emulation_speed(3)
        for _ in range(2):
            z.send_input(WindowEvent.RELEASE_SPEED_UP)
            z.tick()
    assert [r.getMessage() for r in caplog.records] == [
        "The emulation speed might not be accurate when speed-target is higher than 5",
        "Speed limit: 0", "Speed limit: 1"]
    with pytest.raises(TypeError):
        z.set_emulation_speed("fast")


def test_state_keys_save_and_load_through_the_rom_side_file(make_front, caplog):
    z = make_front()
    with caplog.at_level(logging.ERROR, logger="zemno.zemno"):
        z.send_input(WindowEvent.STATE_LOAD)
        z.send_input(WindowEvent.QUIT)
        assert z.tick() is True  # the events after the missing file are still handled
    assert caplog.records[0].getMessage() == "State file not found: " + z.gamerom_file + ".state"
    z.send_input(WindowEvent.STATE_SAVE)
    z.tick()
    saved = memory(z)
    for _ in range(5):
        z.tick()
    assert memory(z) != saved
    z.send_input(WindowEvent.STATE_LOAD)
    z.tick()  # loads, then runs one frame
    reference = make_front()
    with open(z.gamerom_file + ".state", "rb") as f:
        reference.load_state(f)
    reference.tick()
    assert memory(z) == memory(reference)


def test_failed_state_save_keeps_the_previous_file(make_front, unraisable, file_size_limit):
    z = make_front()
    path = z.gamerom_file + ".state"
    with open(path, "wb") as f:
        f.write(b"previous")
    z.send_input(WindowEvent.STATE_SAVE)
    with file_size_limit(1000):  # the disk fills up during the save
        z.tick()
    with open(path, "rb") as f:
        assert f.read() == b"previous"
    assert [ctx for ctx, _ in unraisable] == ["zemno.core.vostra.Motherboard.save_state"]
    assert sorted(os.listdir(os.path.dirname(path))) == sorted([os.path.basename(z.gamerom_file),
                                                               os.path.basename(path)])


def test_failed_event_pass_is_reported_and_not_replayed(make_front, unraisable):
    z = make_front(window_type="headless")
    pm = z.plugin_manager

    class FailsOnce(WindowHeadless):
        failed = False

        def handle_events(self, events):
            if not FailsOnce.failed:
                FailsOnce.failed = True
                return events + ["not an event"]
            return events

    pm.quietta = FailsOnce(z, pm.quietta.vostra, {"window_type": "headless", "scale": 1})
    z.send_input(WindowEvent.STATE_SAVE)
    assert z.tick() is False
    assert [(ctx, type(e)) for ctx, e in unraisable] == [("zemno.zemno.Zemno.tick", TypeError)]
    assert z.frame_count == 0
    z.tick()
    assert z.frame_count == 1 and not os.path.exists(z.gamerom_file + ".state")


class SkipsInit(Zemno):
    def __init__(self, *args, **kwargs):
        pass


@pytest.mark.parametrize("build", [lambda rom: SkipsInit(rom), lambda rom: Zemno.__new__(Zemno)],
                         ids=["subclass-skipping-init", "bare-new"])
def test_a_front_without_a_motherboard_reports_instead_of_crashing(make_rom, unraisable, build):
    z = build(make_rom())
    assert z.tick() is False
    assert [(ctx, type(e), str(e)) for ctx, e in unraisable] == [
        ("zemno.zemno.Zemno.tick", TypeError, "The front has no Motherboard")]
    for events in ([WindowEvent.PRESS_BUTTON_A], [WindowEvent.STATE_SAVE], [WindowEvent.STATE_LOAD]):
        with pytest.raises(TypeError):
            z._handle_events(events)
    z.stop()
    del z
    gc.collect()  # a script subclass's finaliser logs the banner again: not in a later test


def test_memory_access_and_messages(make_front):
    z = make_front()
    z.set_memory_value(0xC100, 0x12)
    assert z.get_memory_value(0xC100) == 0x12
    cases = [
        (lambda: z.get_memory_value(0x10000), OverflowError, "value too large to convert to uint16_t"),
        (lambda: z.get_memory_value(-1), OverflowError, "can't convert negative value to uint16_t"),
        (lambda: z.set_memory_value(0xC100, 256), OverflowError, "value too large to convert to uint8_t"),
        (lambda: z.get_memory_value("a"), TypeError, "an integer is required"),
        (lambda: z.override_memory_value(1 << 31, 0, 0), OverflowError, None),
    ]
    for call, error, message in cases:
        with pytest.raises(error, match=message):
            call()
    assert z.get_memory_value(0xC100) == 0x12


def test_override_memory_value_patches_rom_only(make_front, caplog):
    z = make_front()
    z.override_memory_value(0, 0x0150, 0)
    assert z.get_memory_value(0x0150) == 0
    with caplog.at_level(logging.ERROR):
        z.override_memory_value(1, 0x4000, 7)
        z.override_memory_value(99, 0x0100, 7)  # a bank the ROM does not have
    assert "Invalid override address: 0x4000" in caplog.text


def test_save_and_load_state_continue_identically(make_front):
    z = make_front(code=COUNTER_PROGRAM)
    for _ in range(10):
        z.tick()
    stream = io.BytesIO()
    z.save_state(stream)
    for _ in range(30):
        z.tick()
    after = memory(z)
    other = make_front(code=COUNTER_PROGRAM)
    stream.seek(0)
    other.load_state(stream)
    for _ in range(30):
        other.tick()
    assert memory(other) == after


@pytest.mark.parametrize("method", ["save_state", "load_state"])
def test_state_methods_refuse_a_path(make_front, method):
    z = make_front()
    with pytest.raises(Exception, match="String not allowed. Did you specify a filepath instead of a file-like object?"):
        getattr(z, method)("file.state")


def test_send_and_get_input(make_front):
    z = make_front()
    z.send_input(WindowEvent.PRESS_ARROW_UP)
    z.send_input(WindowEvent.PASS)
    z.send_input(WindowEvent._INTERNAL_MOUSE)
    z.tick()
    assert z.get_input() == [WindowEvent.PRESS_ARROW_UP]
    assert z.get_input(()) == [WindowEvent.PRESS_ARROW_UP, WindowEvent.PASS, WindowEvent._INTERNAL_MOUSE]
    assert z.get_input(ignore=[WindowEvent.PRESS_ARROW_UP]) == [WindowEvent.PASS, WindowEvent._INTERNAL_MOUSE]
    z.tick()
    assert z.get_input(()) == []


def test_doors_and_internal_methods(make_front, make_rom):
    z = make_front(code=SERIAL_PROGRAM, title="DOORS")
    assert z.cartridge_title() == "DOORS"
    assert z.botsupport_manager() is not z.botsupport_manager()
    assert z.game_wrapper() is None
    z.tick()
    assert z._serial() == "Z" and z._serial() == ""
    assert z._cpu_hitrate() == [0] * 512
    profiled = make_front(profiling=True)
    profiled.tick()
    assert sum(profiled._cpu_hitrate()) > 0
    z._rendering(0)
    z._rendering("on")


def test_properties(make_front):
    z = make_front()
    z.frame_count = 41
    z.tick()
    assert z.frame_count == 42
    with pytest.raises(OverflowError, match="can't convert negative value to uint64_t"):
        z.frame_count = -1
    with pytest.raises(NotImplementedError, match="__del__"):
        del z.frame_count
    with pytest.raises(TypeError, match="Expected str, got int"):
        z.window_title = 5
    z.window_title = "mine"
    z.tick()
    assert z.window_title == "mine"
    del z.gamerom_file
    assert z.gamerom_file is None
    with pytest.raises(AttributeError):
        z.paused = True


def test_stop_logs_banner_each_time_and_saves_only_when_asked(make_front, make_rom, caplog, tmp_path):
    rom = make_rom(cart_type=0x03, ram_size=0x02)  # battery RAM
    z = make_front(rom=rom)
    with caplog.at_level(logging.INFO, logger="zemno.zemno"):
        z.stop(save=0)
        assert not os.path.exists(rom + ".ram")
        z.stop()
    assert [r.getMessage() for r in caplog.records] == [
        "###########################", "# Emulator is turning off #", "###########################"] * 2
    assert os.path.exists(rom + ".ram")


def test_stop_runs_the_banner_and_the_plugins_when_save_has_no_truth_value(make_front, make_rom, caplog,
                                                                             unraisable):
    class NoTruth:
        def __bool__(self):
            raise ValueError("no truth value")

    rom = make_rom(cart_type=0x03, ram_size=0x02)  # battery RAM
    z = make_front(rom=rom, record_input=True)
    z.send_input(WindowEvent.PRESS_BUTTON_A)
    z.tick()
    gc.collect()  # finalisers of earlier tests' fronts log banners of their own
    with caplog.at_level(logging.INFO, logger="zemno.zemno"):
        z.stop(NoTruth())
    assert [r.getMessage() for r in caplog.records if r.name == "zemno.zemno"] == [
        "###########################", "# Emulator is turning off #", "###########################"]
    assert os.path.exists(rom + ".replay")  # the recorder's stop ran
    assert not os.path.exists(rom + ".ram")  # the machine did not stop
    assert [(ctx, type(e), str(e)) for ctx, e in unraisable] == [
        ("zemno.zemno.Zemno.stop", ValueError, "no truth value")]


@pytest.mark.parametrize("window, logger", [("headless", "zemno.plugins.quietta"), ("dummy", "zemno.plugins.nullora")],
                         ids=["headless", "dummy"])
def test_an_interrupt_in_the_windows_title_log_reaches_the_ticking_script(make_front, failing_logger, unraisable,
                                                                           interrupt, window, logger):
    z = make_front(window_type=window)
    for _ in range(59):
        z.tick()
    failing_logger(logger, interrupt)
    with pytest.raises(interrupt):
        z.tick()  # the 60th frame hands the windows their title
    assert z.frame_count == 60 and unraisable == []


def test_an_interrupt_in_a_python_plugins_frame_work_reaches_the_ticking_script(make_front, unraisable, interrupt):
    z = make_front(window_type="headless")
    pm = z.plugin_manager

    class InterruptsOnce(WindowHeadless):
        raised = False

        def post_tick(self):
            if not InterruptsOnce.raised:
                InterruptsOnce.raised = True
                raise interrupt()

    pm.quietta = InterruptsOnce(z, pm.quietta.vostra, {"window_type": "headless", "scale": 1})
    with pytest.raises(interrupt):
        z.tick()
    assert z.tick() is False and z.frame_count == 2 and unraisable == []


def test_an_interrupt_in_stop_is_raised_after_every_step(make_front, make_rom, failing_logger, unraisable, interrupt):
    rom = make_rom(cart_type=0x03, ram_size=0x02)  # battery RAM
    z = make_front(rom=rom, record_input=True)
    z.tick()
    failing_logger("zemno.zemno", interrupt)
    with pytest.raises(interrupt):
        z.stop()  # the banner's first line raises
    assert os.path.exists(rom + ".replay") and os.path.exists(rom + ".ram") and unraisable == []


def test_script_subclass_finalizer_stops_without_saving(make_rom):
    calls = []

    class Front(Zemno):
        def stop(self, save=True):
            calls.append(save)

    z = Front(make_rom(), primeva_file="zemno_fast", window_type="dummy")
    z.stop()
    del z
    gc.collect()  # the front, its manager and its plug-ins refer to each other
    assert calls == [True, False]
    plain = Zemno(make_rom(name="plain.gb"), primeva_file="zemno_fast", window_type="dummy")
    plain.stop(False)
    del plain  # no finaliser: nothing more happens


def test_subclass_redefinitions_change_the_tick(make_front):
    seen = []

    class Front(Zemno):
        def _post_tick(self):
            seen.append(self.frame_count)
            super()._post_tick()

    z = make_front(cls=Front)
    z.tick()
    z.tick()
    assert seen == [1, 2]



def test_a_redefinition_put_on_a_class_between_ticks_is_called_at_once(make_front):
    seen = []

    class Front(Zemno):
        pass

    class Derived(Front):
        pass

    z = make_front(cls=Derived)
    z.tick()  # no redefinition yet
    Front._post_tick = lambda self: seen.append(("base class", self.frame_count))
    z.tick()
    Derived._post_tick = lambda self: seen.append(("own class", self.frame_count))
    z.tick()
    del Derived._post_tick
    del Front._post_tick
    z.tick()  # the C++ step again
    assert seen == [("base class", 2), ("own class", 3)]

def test_palestro_without_library(make_front, monkeypatch, caplog):
    z = make_front()
    monkeypatch.setattr(front_module, "gym_enabled", False)
    with caplog.at_level(logging.ERROR, logger="zemno.zemno"):
        assert z.palestro() is None
    assert caplog.records[0].getMessage() == 'zemno.zemno: Missing dependency "gym". '


def test_two_states_in_one_stream_load_in_turn(make_front):
    z = make_front(code=COUNTER_PROGRAM)
    stream = io.BytesIO()
    snapshots = []
    for _ in range(2):
        for _ in range(7):
            z.tick()
        snapshots.append(memory(z))
        z.save_state(stream)
    stream.seek(0)
    for snapshot in snapshots:
        z.load_state(stream)
        assert memory(z) == snapshot
    assert stream.read() == b""


def pipe_reader(kind):
    """(reader, send(data), close_writer()) of a pipe or socket pair, read as `kind`."""
    if kind == "socket":
        ours, theirs = socket.socketpair()
        return ours.makefile("rb"), theirs.sendall, lambda: (theirs.close(), ours.close())
    r, w = os.pipe()
    reader = os.fdopen(r, "rb", buffering=0 if kind == "unbuffered-pipe" else -1)

    def send(data):
        view = memoryview(data)
        while view:
            view = view[os.write(w, view):]

    return reader, send, lambda: os.close(w)


@pytest.mark.parametrize("kind", ["pipe", "unbuffered-pipe", "socket"])
def test_states_through_a_pipe_whose_writer_stays_open_load_in_turn(make_front, kind):
    z = make_front(code=COUNTER_PROGRAM)
    states, snapshots = [], []
    for _ in range(2):
        for _ in range(7):
            z.tick()
        stream = io.BytesIO()
        z.save_state(stream)
        states.append(stream.getvalue())
        snapshots.append(memory(z))
    reader, send, close_writer = pipe_reader(kind)
    writer = threading.Thread(target=send, args=(b"".join(states),), daemon=True)
    writer.start()
    try:
        for snapshot in snapshots:
            z.tick()
            loader = threading.Thread(target=z.load_state, args=(reader,), daemon=True)
            loader.start()
            loader.join(timeout=60)
            assert not loader.is_alive(), "load_state waits for bytes beyond the state"
            assert memory(z) == snapshot
    finally:
        close_writer()  # ends a load that still waits
        writer.join(timeout=60)
    assert reader.read() == b""


def test_native_methods_have_signatures(make_front):
    from zemno import Zemno

    assert str(inspect.signature(Zemno.tick)) == "(self) -> 'bool'"
    z = make_front()
    stop = inspect.signature(z.stop)  # bound: without self
    assert list(stop.parameters) == ["save"] and stop.parameters["save"].default is True


def test_reading_the_timer_between_frames_leaves_the_machine_as_it_was(make_front):
    # A loop that reads DIV, so that each frame's last stretch has synced the timer early.
    code = bytes([0xF0, 0x04, 0x18, 0xFC])  # LDH A,(DIV); JR -4
    untouched, read = make_front(code=code), make_front(code=code)
    for _ in range(30):
        untouched.tick()
        read.tick()
        read.get_memory_value(0xFF04)
    states = []
    for z in (untouched, read):
        stream = io.BytesIO()
        z.save_state(stream)
        states.append(stream.getvalue())
    assert states[0] == states[1]
