import io
import logging
import os
import random
import subprocess
import sys
import traceback

import numpy as np
import pytest

from zemno import WindowEvent, Zemno
from zemno.plugins import rewind
from zemno.plugins.rewind import CompressedFixedAllocBuffers, DeltaFixedAllocBuffers, FixedAllocBuffers, Rewind

BUFFERS = [FixedAllocBuffers, CompressedFixedAllocBuffers, DeltaFixedAllocBuffers]
BUFFER_IDS = ["plain", "zero-run", "delta"]

LIMIT = "Rewind limit reached"
READ_BEYOND = "Read beyond section"
NOT_READ = "Section wasn't read to finish. This would likely be unintentional"

BACK, FORWARD = WindowEvent.PRESS_REWIND_BACK, WindowEvent.PRESS_REWIND_FORWARD

# LCD on, then: loop: INC (0xC000); the counter also becomes the background palette, so the screen changes
# (the NOP keeps a frame from holding a whole number of four-iteration rounds, which would keep its colour).
SCREEN_PROGRAM = bytes([0x3E, 0x91, 0xE0, 0x40, 0x21, 0x00, 0xC0, 0x34, 0x7E, 0xE0, 0x47, 0x00, 0x18, 0xF9])
# RAM on, bank 15 selected: loop: INC (0xBFFF), the last byte of the last of 16 RAM banks.
BANK_PROGRAM = bytes([0x3E, 0x0A, 0xEA, 0x00, 0x00, 0x3E, 0x0F, 0xEA, 0x00, 0x40, 0x21, 0xFF, 0xBF, 0x34, 0x18, 0xFD])
SIXTEEN_BANKS = {"cart_type": 0x1B, "ram_size": 0x04}  # battery RAM controller, 128 KiB of RAM


def f32(value):
    return float(np.float32(value))


def record(buffer, state):
    """One state as the Motherboard writes one: its bytes, flush, then the owner's new()."""
    for byte in state:
        buffer.write(byte)
    buffer.flush()
    buffer.new()


def take(buffer, n):
    values = [buffer.read() for _ in range(n)]
    buffer.flush()
    return values


def state_of(z):
    stream = io.BytesIO()
    z.save_state(stream)
    return stream.getvalue()


def press(z, *events):
    for event in events:
        z.send_input(event)
    z.tick()


# ---- the module -----------------------------------------------------------------------------


def test_published_constants_and_flag():
    assert (rewind.FIXED_BUFFER_SIZE, rewind.FIXED_BUFFER_MIN_ALLOC, rewind.FILL_VALUE) == (8388608, 65536, 123)
    assert Rewind.argv == [("--rewind", {"action": "store_true", "help": "Enable rewind function"})]
    assert logging.getLogger("zemno.plugins.rewind") is rewind.logger


@pytest.mark.parametrize("cls", BUFFERS, ids=BUFFER_IDS)
@pytest.mark.parametrize("args, kwargs", [((1,), {}), ((), {"size": 1})], ids=["positional", "keyword"])
def test_buffers_take_no_arguments(cls, args, kwargs):
    with pytest.raises(TypeError):
        cls(*args, **kwargs)


def test_plugin_takes_three_positional_arguments(make_front):
    z = make_front()
    machine = z.plugin_manager.rewind.vostra
    with pytest.raises(TypeError):
        Rewind(zemno=z, vostra=machine, zemno_argv={})
    with pytest.raises(TypeError):
        Rewind(z, machine)
    plugin = Rewind(z, machine, {"rewind": True})
    assert plugin.enabled() is True and plugin.rewind_speed == 1.0


@pytest.mark.parametrize(
    "options, expected",
    [({"rewind": True}, True), ({"rewind": 1}, True), ({"rewind": "no"}, True), ({}, False),
     ({"rewind": False}, False), ({"rewind": None}, False), ({"rewind": 0}, False)],
    ids=["true", "one", "text", "missing", "false", "none", "zero"],
)
def test_enabled_by_the_option(make_front, unraisable, options, expected):
    z = make_front()
    assert Rewind(z, z.plugin_manager.rewind.vostra, options).enabled() is expected
    assert unraisable == []


def test_enabled_without_options_is_reported_and_false(make_front, unraisable):
    z = make_front()
    assert Rewind(z, z.plugin_manager.rewind.vostra, None).enabled() is False
    assert unraisable[-1][0] == "zemno.plugins.rewind.Rewind.enabled"
    assert isinstance(unraisable[-1][1], AttributeError)


# ---- the buffers through their script surface ---------------------------------------------------


def machine_like_states(count, length=1500, seed=7):
    """States shaped like machine states: zero stretches of every run length class, a few bytes that
    change from state to state, 16-bit values at the front."""
    rng = random.Random(seed)
    base = bytearray(rng.choice([0, 0, 0, rng.randrange(1, 256)]) for _ in range(length))
    for start, run in ((100, 1), (200, 254), (500, 255), (800, 256), (1100, 600 - 300)):
        base[start:start + run] = bytes(run)
    states = []
    for i in range(count):
        for _ in range(8):
            base[rng.randrange(length)] = rng.randrange(256)
        states.append((0x1234 + i, bytes(base)))
    return states


def write_state(buffer, state):
    word, data = state
    buffer.write_16bit(word)
    for byte in data:
        buffer.write(byte)
    buffer.flush()
    buffer.new()


def read_state(buffer, state):
    word = buffer.read_16bit()
    data = bytes(buffer.read() for _ in range(len(state[1])))
    buffer.flush()
    return word, data


@pytest.mark.parametrize("cls", BUFFERS, ids=BUFFER_IDS)
def test_states_read_back_newest_first_byte_for_byte(cls, unraisable):
    buffer = cls()
    states = machine_like_states(6)
    for state in states:
        write_state(buffer, state)
    assert len(buffer.sections) == 7 and buffer.current_section == 6
    for state in reversed(states):
        assert buffer.seek_frame(-1) is True
        assert read_state(buffer, state) == state
        assert buffer.section_pointer == buffer.section_head
    assert buffer.seek_frame(-1) is False
    assert unraisable == []


def test_delta_steps_forward_again_and_commits_where_it_stands(unraisable):
    buffer = DeltaFixedAllocBuffers()
    states = machine_like_states(5)
    for state in states:
        write_state(buffer, state)
    for state in reversed(states[2:]):
        assert buffer.seek_frame(-1) and read_state(buffer, state) == state
    for state in states[3:]:
        assert buffer.seek_frame(1) and read_state(buffer, state) == state
    assert buffer.seek_frame(1) is False  # the newest state is loaded; the key frame is never read forward
    assert buffer.seek_frame(-1) and read_state(buffer, states[3]) == states[3]

    # Recording resumes after states[3]: states[4] and the key frame are gone.
    buffer.commit()
    assert (buffer.current_section, len(buffer.sections), buffer.injected_zero_frame) == (4, 5, 0)
    later = machine_like_states(2, seed=99)
    for state in later:
        write_state(buffer, state)
    expected = [*later[::-1], *states[3::-1]]
    for state in expected:
        assert buffer.seek_frame(-1) and read_state(buffer, state) == state
    assert buffer.seek_frame(-1) is False
    assert unraisable == []


def test_delta_example_sections_reference_and_moving_average(unraisable):
    buffer = DeltaFixedAllocBuffers()
    record(buffer, [1, 2, 3])
    assert (buffer.sections, buffer.avg_section_size, buffer.prev_internal_pointer) == ([0, 3], f32(0.3), 3)
    record(buffer, [1, 2, 4])  # stored as 0, 2, 7
    assert buffer.sections == [0, 3, 6] and buffer.avg_section_size == f32(0.3 + 0.9 * f32(0.3))
    assert buffer.internal_buffer[:4] == bytes([1, 2, 4, 0]) and buffer.internal_buffer_dirty

    assert buffer.seek_frame(-1) and take(buffer, 3) == [1, 2, 4]  # the key frame
    assert (buffer.sections, buffer.injected_zero_frame, buffer.internal_buffer_dirty) == ([0, 3, 6, 9], 3, False)
    assert buffer.seek_frame(-1) and take(buffer, 3) == [1, 2, 3]
    assert buffer.seek_frame(-1) is False

    buffer.commit()
    assert buffer.sections == [0, 3] and buffer.internal_buffer[:3] == bytes([1, 2, 3])
    record(buffer, [1, 2, 5])  # coded against the loaded state
    assert buffer.sections == [0, 3, 6]
    assert buffer.seek_frame(-1) and take(buffer, 3) == [1, 2, 5]
    assert buffer.seek_frame(-1) and take(buffer, 3) == [1, 2, 3]
    assert unraisable == []


def test_reading_past_a_section_and_committing_a_partly_read_one_are_reported(unraisable):
    buffer = FixedAllocBuffers()
    assert buffer.read() == 0
    assert (unraisable[-1][0], str(unraisable[-1][1])) == ("zemno.plugins.rewind.FixedAllocBuffers.read", READ_BEYOND)
    record(buffer, range(1, 11))
    record(buffer, range(1, 21))
    assert buffer.seek_frame(-1) and take(buffer, 5) == [1, 2, 3, 4, 5]
    buffer.commit()
    assert (unraisable[-1][0], str(unraisable[-1][1])) == ("zemno.plugins.rewind.FixedAllocBuffers.commit", NOT_READ)
    assert buffer.sections == [0, 10, 30] and buffer.section_pointer == 15
    # Read to its end, the same section commits.
    take(buffer, 15)
    buffer.commit()
    assert buffer.sections == [0, 10] and buffer.section_pointer == buffer.section_head == 10


@pytest.mark.parametrize("cls", BUFFERS, ids=BUFFER_IDS)
def test_a_stopped_buffer_refuses_everything_safely(cls, unraisable):
    buffer = cls()
    record(buffer, [1, 0, 0, 2])
    buffer.stop()
    buffer.stop()
    assert buffer.write(5) == 0
    assert buffer.read() == 0
    assert buffer.seek_frame(-1) is False and buffer.seek_frame(1) is False
    buffer.new()
    buffer.commit()
    buffer.flush()
    assert buffer.sections == []
    if cls is DeltaFixedAllocBuffers:
        assert buffer.internal_buffer is None
        buffer.flush_internal_buffer()
    assert {context for context, _ in unraisable} <= {"zemno.plugins.rewind.FixedAllocBuffers.write",
                                                     "zemno.plugins.rewind.FixedAllocBuffers.read"}


# ---- the plug-in on a front ---------------------------------------------------------------------


class SpeedLog(Zemno):
    """A front that records its speed and pause calls."""

    def __init__(self, *args, **kwargs):
        self.speeds, self.pauses = [], 0
        super().__init__(*args, **kwargs)

    def set_emulation_speed(self, target):
        self.speeds.append(target)
        super().set_emulation_speed(target)

    def _pause(self):
        self.pauses += 1
        super()._pause()


RESUMES = {
    "unpause": lambda z: press(z, WindowEvent.UNPAUSE),
    "pause-toggle": lambda z: press(z, WindowEvent.PAUSE_TOGGLE),
    # The last step in the same list as an unpause before it: the frame runs from the state it loads.
    "unpause-then-step": lambda z: press(z, WindowEvent.UNPAUSE, BACK),
}
ROMS = {
    "screen": (SCREEN_PROGRAM, {}),
    "sixteen-banks": (BANK_PROGRAM, SIXTEEN_BANKS),
}


@pytest.mark.parametrize("rom_kind", ROMS)
@pytest.mark.parametrize("resume", RESUMES)
def test_rewinding_then_resuming_matches_a_machine_saved_at_that_frame(make_front, make_rom, unraisable,
                                                                       rom_kind, resume):
    code, header = ROMS[rom_kind]
    rom = make_rom(code, **header)
    frames, presses = 30, 7
    chosen = frames - presses + 1  # the first press loads the newest state, each further one the frame before

    twin = make_front(rom=rom)
    saved = io.BytesIO()
    for frame in range(1, frames + 1):
        twin.tick()
        if frame == chosen:
            twin.save_state(saved)
    saved.seek(0)
    twin.load_state(saved)
    twin.tick()

    z = make_front(rom=rom, rewind=True)
    for _ in range(frames):
        z.tick()
    for _ in range(presses - (resume == "unpause-then-step")):
        press(z, BACK)
        assert z.paused
    RESUMES[resume](z)
    assert not z.paused and z.frame_count == frames + presses + (resume != "unpause-then-step")

    for _ in range(10):
        assert state_of(z) == state_of(twin)
        assert z.get_memory_value(0xC000) == twin.get_memory_value(0xC000)
        z.tick()
        twin.tick()
    assert unraisable == []


def test_a_sixteen_bank_state_fits_the_reference(make_front, make_rom):
    z = make_front(rom=make_rom(BANK_PROGRAM, **SIXTEEN_BANKS), rewind=True)
    for _ in range(3):
        z.tick()
    length = len(state_of(z))
    buffer = z.plugin_manager.rewind.rewind_buffer
    assert length > 16 * 8192 > rewind.FIXED_BUFFER_MIN_ALLOC
    assert len(buffer.internal_buffer) >= length and buffer.prev_internal_pointer == length
    newest = state_of(z)
    press(z, BACK)
    assert state_of(z) == newest


def test_resumed_screen_matches_a_machine_saved_at_that_frame(make_front, make_rom):
    pytest.importorskip("zemno.botsupport.screen")
    rom = make_rom(SCREEN_PROGRAM)
    twin, z = make_front(rom=rom, window_type="headless"), make_front(rom=rom, window_type="headless", rewind=True)
    saved = io.BytesIO()
    for frame in range(1, 21):
        twin.tick()
        z.tick()
        if frame == 15:
            twin.save_state(saved)
    for _ in range(6):
        press(z, BACK)
    saved.seek(0)
    twin.load_state(saved)
    press(z, WindowEvent.UNPAUSE)
    twin.tick()
    screens = set()
    for _ in range(8):
        mine, theirs = (f.botsupport_manager().screen().screen_ndarray() for f in (z, twin))
        assert np.array_equal(mine, theirs)
        screens.add(mine.tobytes())
        z.tick()
        twin.tick()
    assert len(screens) > 1  # the screen did change from frame to frame


def test_speed_rises_with_each_step_up_to_five(make_front):
    z = make_front(cls=SpeedLog, rewind=True)
    for _ in range(20):
        z.tick()
    z.speeds.clear()
    for _ in range(17):
        press(z, BACK)
    assert z.speeds == [1] * 7 + [2, 2, 2, 2, 3, 3, 3, 4, 4, 5]
    assert z.plugin_manager.rewind.rewind_speed == 5.0
    press(z, BACK)  # at the cap the speed no longer changes
    assert len(z.speeds) == 17 and z.pauses == 18
    press(z, WindowEvent.RELEASE_REWIND_BACK)
    assert z.speeds[-1] == 1 and z.plugin_manager.rewind.rewind_speed == 1.0


@pytest.mark.parametrize(
    "events, speeds, speed",
    [([WindowEvent.RELEASE_REWIND_BACK], [], 1.0),
     ([WindowEvent.RELEASE_REWIND_FORWARD], [], 1.0),
     ([BACK, WindowEvent.RELEASE_REWIND_BACK], [], 1.0),
     ([BACK, BACK], [1], f32(f32(1.1) * 1.1))],
    ids=["release-back-at-rest", "release-forward-at-rest", "press-and-release", "two-presses"],
)
def test_speed_calls_within_one_list(make_front, events, speeds, speed):
    z = make_front(cls=SpeedLog, rewind=True)
    for _ in range(5):
        z.tick()
    z.speeds.clear()
    press(z, *events)
    assert z.speeds == speeds and z.plugin_manager.rewind.rewind_speed == speed


@pytest.mark.parametrize(
    "recorded, steps, limited",
    [(0, [BACK], [True]),
     (3, [FORWARD], [True]),
     (3, [BACK, FORWARD], [False, True]),
     (3, [BACK, BACK, FORWARD, FORWARD], [False, False, False, True]),
     (3, [BACK, BACK, BACK, BACK], [False, False, False, True])],
    ids=["nothing-recorded", "forward-while-recording", "forward-after-first-back", "forward-past-newest",
         "back-past-oldest"],
)
def test_limits_of_the_history_are_logged(make_front, caplog, recorded, steps, limited):
    z = make_front(cls=SpeedLog, rewind=True)
    for _ in range(recorded):
        z.tick()
    z.speeds.clear()
    for step, limit in zip(steps, limited):
        before = state_of(z)
        caplog.clear()
        with caplog.at_level(logging.INFO, logger="zemno.plugins.rewind"):
            press(z, step)
        lines = [r.getMessage() for r in caplog.records if r.name == "zemno.plugins.rewind"]
        assert lines == ([LIMIT] if limit else [])
        assert z.paused
        if limit:
            assert state_of(z) == before
    if all(limited):
        assert z.speeds == []


def test_each_loaded_state_appends_one_renderer_flush(make_front):
    z = make_front(rewind=True)
    for _ in range(5):
        z.tick()
    press(z, WindowEvent.PRESS_BUTTON_A, BACK, WindowEvent.RELEASE_BUTTON_A, BACK, FORWARD, FORWARD)
    flush = WindowEvent._INTERNAL_RENDERER_FLUSH
    # The second forward press stands on the newest state and loads nothing.
    assert z.get_input(()) == [WindowEvent.PRESS_BUTTON_A, BACK, WindowEvent.RELEASE_BUTTON_A, BACK, FORWARD,
                               FORWARD, flush, flush, flush]


def test_pause_toggle_while_running_pauses_without_losing_history(make_front):
    z = make_front(rewind=True)
    for _ in range(4):
        z.tick()
    buffer = z.plugin_manager.rewind.rewind_buffer
    press(z, WindowEvent.PAUSE_TOGGLE)
    assert z.paused and buffer.sections[-1] == buffer.section_pointer and len(buffer.sections) == 5
    press(z)  # paused: nothing recorded
    assert len(buffer.sections) == 5
    press(z, WindowEvent.PAUSE_TOGGLE)
    assert not z.paused and len(buffer.sections) == 6


@pytest.mark.parametrize("frames, rate", [(0, "0.00"), (30, None)], ids=["fresh", "recorded"])
def test_title_shows_the_coded_rate(make_front, frames, rate):
    z = make_front(rewind=True)
    for _ in range(frames):
        z.tick()
    press(z, WindowEvent.PAUSE)  # the front rebuilds its title on pausing
    average = z.plugin_manager.rewind.rewind_buffer.avg_section_size
    rate = rate or "%0.2f" % (average * 60 / 1024)
    assert average > 0 or frames == 0
    assert z.window_title.endswith(" Rewind: " + rate + "KB/s")


def test_without_the_option_the_front_never_calls_it(make_front):
    z = make_front()
    for _ in range(3):
        z.tick()
    press(z, BACK)
    assert not z.paused and "Rewind" not in (z.window_title or "")


class PausedFails(Zemno):
    @property
    def paused(self):
        raise RuntimeError("paused fails")


class PauseFails(Zemno):
    def _pause(self):
        raise RuntimeError("pause fails")


def test_front_errors_are_reported_from_post_tick_and_end_the_tick_from_events(make_front, unraisable):
    z = make_front(cls=PausedFails, rewind=True)
    z.tick()
    assert (unraisable[-1][0], str(unraisable[-1][1])) == ("zemno.plugins.rewind.Rewind.post_tick", "paused fails")
    assert z.frame_count == 1

    z = make_front(cls=PauseFails, rewind=True)
    z.tick()
    unraisable.clear()
    z.send_input(BACK)
    assert z.tick() is False
    assert z.frame_count == 1 and str(unraisable[-1][1]) == "pause fails"


def test_an_error_in_the_key_handling_passes_through_handle_events(make_front, unraisable):
    z = make_front(cls=PauseFails, rewind=True)
    z.send_input(BACK)
    assert z.tick() is False
    [error] = [e for _, e in unraisable if str(e) == "pause fails"]
    frames = [frame.name for frame in traceback.extract_tb(error.__traceback__)]
    assert frames[-2:] == ["zemno.plugins.rewind.Rewind.handle_events", "_pause"]


def test_history_stopped_by_a_script_leaves_the_front_running(make_front, caplog, unraisable):
    z = make_front(rewind=True)
    z.tick()
    z.plugin_manager.rewind.rewind_buffer.stop()
    for _ in range(3):
        z.tick()
    with caplog.at_level(logging.INFO, logger="zemno.plugins.rewind"):
        press(z, BACK)
    assert z.paused and LIMIT in [r.getMessage() for r in caplog.records]
    assert unraisable == [] and z.frame_count == 5


# Makes and stops fronts with rewind and prints how much the resident memory grew after a warm-up.
FRONT_CYCLES = """
import os, sys
from zemno import Zemno

def resident():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")

for cycle in range(300):
    if cycle == 50:
        start = resident()
    z = Zemno(sys.argv[1], window_type="dummy", primeva_file="zemno_fast", rewind=True)
    z.tick()
    z.stop(False)
print(resident() - start)
"""


@pytest.mark.skipif(not os.path.exists("/proc/self/statm"), reason="reads the resident size from /proc")
def test_stopped_fronts_hand_their_history_back(make_rom):
    # Under AddressSanitizer freed memory waits in its quarantine on purpose; that is not what this measures.
    env = dict(os.environ, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":quarantine_size_mb=0")
    result = subprocess.run([sys.executable, "-c", FRONT_CYCLES, make_rom()], capture_output=True, text=True,
                            timeout=600, env=env)
    assert result.returncode == 0, result.stderr
    # Each history holds an 8 MiB ring: 250 of them kept would be 2 GiB.
    assert int(result.stdout) < 64 * 2 ** 20
