import base64
import errno
import hashlib
import json
import logging
import os
import zlib

import pytest

from screen_pattern import pattern_screen
from zemno.plugins import echoval
from zemno.plugins.echoval import RecordReplay, save_replay
from zemno.plugins.ostrade import ZemnoPlugin
from zemno.utils import WindowEvent

E = WindowEvent
SCREEN_BYTES = 144 * 160 * 3


def read_replay(path):
    """(records, digest text, state text or None) of a replay file, after checking its two layers."""
    with open(path, "rb") as f:
        raw = f.read()
    assert raw[:2] == b"\x78\x9c"
    text = zlib.decompress(raw)
    text.decode("ascii")
    assert b"\n" not in text and json.dumps(json.loads(text)).encode() == text
    records, digest, state = json.loads(text)
    return records, digest, state


def test_class_and_flag():
    assert issubclass(RecordReplay, ZemnoPlugin)
    assert RecordReplay.argv == [("--record-input", {"action": "store_true",
                                                     "help": "Record user input and save to a file (internal use)"})]
    assert echoval.logger.name == "zemno.plugins.echoval"


def test_recorded_session_is_written_and_reads_back(pattern_front, tmp_path, caplog):
    state = tmp_path / "start.state"
    with caplog.at_level(logging.INFO, logger="zemno.plugins.echoval"):
        z = pattern_front()
        with open(state, "wb") as f:
            z.save_state(f)
        z = pattern_front(record_input=True, loadstate=str(state))
    assert [r.getMessage() for r in caplog.records] == [echoval.LOG_RECORDING]
    start = z.frame_count
    z.send_input(E.PRESS_BUTTON_A)
    z.send_input(E.PRESS_ARROW_UP)
    z.send_input(E.PRESS_BUTTON_A)
    z.tick()
    z.tick()
    z._pause()
    z.send_input(E.RELEASE_BUTTON_A)
    z.tick()
    screen = z.botsupport_manager().screen().screen_ndarray()
    z.stop(False)

    records, digest, b64_state = read_replay(z.gamerom_file + ".replay")
    assert [r[:2] for r in records] == [
        [start, [E.PRESS_BUTTON_A, E.PRESS_ARROW_UP, E.PRESS_BUTTON_A]],
        [start + 2, [E.RELEASE_BUTTON_A]],
    ]
    for _, _, text in records:
        assert len(text) == 92160 and not text.endswith("=")
        assert base64.b64decode(text, validate=True) == screen.tobytes() == pattern_screen().tobytes()
    with open(z.gamerom_file, "rb") as f:
        assert base64.b64decode(digest) == hashlib.sha256(f.read()).digest()
    assert len(digest) == 44 and digest.endswith("=")
    assert base64.b64decode(b64_state) == state.read_bytes()


def test_recorder_sees_what_auto_pause_appends(make_front):
    z = make_front(record_input=True, autopause=True)
    z.send_input(E.WINDOW_UNFOCUS)
    z.tick()
    z.tick()
    assert [r[:2] for r in z.plugin_manager.echoval.recorded_input] == [(0, [E.WINDOW_UNFOCUS, E.PAUSE])]


def test_run_without_input_or_state_writes_an_empty_record_list(make_front, caplog):
    with caplog.at_level(logging.WARNING, logger="zemno.plugins.echoval"):
        z = make_front(record_input=True)
    assert [r.getMessage() for r in caplog.records] == [echoval.LOG_NO_LOADSTATE]
    for _ in range(3):
        z.tick()
    z.stop(False)
    records, digest, state = read_replay(z.gamerom_file + ".replay")
    assert (records, state) == ([], None)
    assert len(base64.b64decode(digest)) == 32


@pytest.mark.parametrize("options", [{}, {"record_input": False}, {"record_input": True, "no_input": True}],
                         ids=["missing", "false", "input-disabled"])
def test_nothing_recorded_when_off_or_input_is_disabled(make_front, caplog, options):
    with caplog.at_level(logging.DEBUG, logger="zemno.plugins.echoval"):
        z = make_front(**options)
        z.send_input(E.PRESS_BUTTON_A)
        z.tick()
        z.stop(False)
    recorder = z.plugin_manager.echoval
    if options.get("record_input"):
        assert recorder.recorded_input == []
    else:
        assert recorder.recorded_input is None and not caplog.records
        assert not os.path.exists(z.gamerom_file + ".replay")


def test_every_stop_writes_the_whole_list_again(make_front):
    z = make_front(record_input=True)
    z.send_input(E.PRESS_BUTTON_B)
    z.tick()
    z.stop(False)
    assert [r[:2] for r in read_replay(z.gamerom_file + ".replay")[0]] == [[0, [E.PRESS_BUTTON_B]]]
    z.send_input(E.RELEASE_BUTTON_B)
    z.tick()
    z.stop(False)
    assert [r[:2] for r in read_replay(z.gamerom_file + ".replay")[0]] == [[0, [E.PRESS_BUTTON_B]],
                                                                          [1, [E.RELEASE_BUTTON_B]]]


def test_recorded_input_property(make_front):
    z = make_front(record_input=True)
    recorder = z.plugin_manager.echoval
    mine = []
    recorder.recorded_input = mine
    assert recorder.recorded_input is mine

    class MyList(list):
        pass

    for value, name in ((("a",), "tuple"), (MyList(), "MyList"), ({}, "dict")):
        with pytest.raises(TypeError, match="^Expected list, got {}$".format(name)):
            recorder.recorded_input = value
        assert recorder.recorded_input is mine
    del recorder.recorded_input
    assert recorder.recorded_input is None
    # Without a list nothing is recorded and the ticks go on; a new list records again.
    z.send_input(E.PRESS_BUTTON_A)
    assert z.tick() is False and z.frame_count == 1
    recorder.recorded_input = mine
    z.send_input(E.RELEASE_BUTTON_A)
    z.tick()
    assert [r[:2] for r in mine] == [(1, [E.RELEASE_BUTTON_A])]


CONTEXT_STOP = "zemno.plugins.echoval.RecordReplay.stop"


def test_unreadable_rom_or_state_leaves_the_previous_file(unraisable, make_front, tmp_path):
    z = make_front(record_input=True)
    replay = z.gamerom_file + ".replay"
    z.send_input(E.PRESS_BUTTON_A)
    z.tick()
    z.stop(False)
    before = open(replay, "rb").read()
    z.tick()
    z.plugin_manager.echoval.zemno_argv["loadstate"] = str(tmp_path / "missing.state")
    z.stop(False)
    os.remove(z.gamerom_file)
    z.plugin_manager.echoval.zemno_argv["loadstate"] = None
    z.stop(False)
    assert [(c, type(e)) for c, e in unraisable] == [(CONTEXT_STOP, FileNotFoundError)] * 2
    assert open(replay, "rb").read() == before


def test_missing_rom_writes_no_file(unraisable, make_front):
    z = make_front(record_input=True)
    os.remove(z.gamerom_file)
    z.stop(False)
    assert [(c, type(e)) for c, e in unraisable] == [(CONTEXT_STOP, FileNotFoundError)]
    assert not os.path.exists(z.gamerom_file + ".replay")


def test_empty_loadstate_warns_and_fails_at_stop(unraisable, make_front, caplog):
    with caplog.at_level(logging.WARNING, logger="zemno.plugins.echoval"):
        z = make_front(record_input=True, loadstate="")
    assert [r.getMessage() for r in caplog.records] == [echoval.LOG_NO_LOADSTATE]
    z.stop(False)
    assert [(c, type(e)) for c, e in unraisable] == [(CONTEXT_STOP, FileNotFoundError)]
    assert not os.path.exists(z.gamerom_file + ".replay")


def test_failed_encoding_or_write_keeps_the_previous_file(unraisable, make_front):
    z = make_front(record_input=True)
    replay = z.gamerom_file + ".replay"
    z.tick()
    z.stop(False)
    before = open(replay, "rb").read()
    # A record the JSON writer cannot encode fails before the file is touched.
    z.plugin_manager.echoval.recorded_input.append((0, [object()], ""))
    z.stop(False)
    assert open(replay, "rb").read() == before
    assert not os.path.exists(replay + ".tmp")
    assert [(c, type(e)) for c, e in unraisable] == [(CONTEXT_STOP, TypeError)]


def test_failed_write_is_reported_keeps_the_previous_file_and_the_run_goes_on(unraisable, make_front,
                                                                               file_size_limit):
    z = make_front(record_input=True)
    replay = z.gamerom_file + ".replay"
    z.stop(False)
    before = open(replay, "rb").read()
    folder = sorted(os.listdir(os.path.dirname(replay)))
    z.send_input(E.PRESS_BUTTON_A)
    z.tick()
    with file_size_limit(16):  # the disk fills up during the write
        z.stop(False)
    assert [(c, type(e), e.errno) for c, e in unraisable] == [(CONTEXT_STOP, OSError, errno.EFBIG)]
    assert open(replay, "rb").read() == before
    assert sorted(os.listdir(os.path.dirname(replay))) == folder
    assert z.tick() is False and z.frame_count == 2


def test_a_link_planted_at_a_temporary_name_is_not_followed(make_front, tmp_path):
    z = make_front(record_input=True)
    replay = z.gamerom_file + ".replay"
    victim = tmp_path / "victim"
    victim.write_bytes(b"a file of the user")
    os.symlink(victim, replay + ".tmp")
    z.stop(False)
    assert victim.read_bytes() == b"a file of the user"
    assert os.path.islink(replay + ".tmp") and not os.path.islink(replay)
    assert read_replay(replay)[0] == []


def test_a_private_replay_stays_private(make_front):
    z = make_front(record_input=True)
    replay = z.gamerom_file + ".replay"
    z.stop(False)
    os.chmod(replay, 0o600)
    z.send_input(E.PRESS_BUTTON_A)
    z.tick()
    z.stop(False)
    assert os.stat(replay).st_mode & 0o7777 == 0o600
    assert len(read_replay(replay)[0]) == 1


def test_a_linked_replay_is_written_through_the_link(make_front, tmp_path):
    z = make_front(record_input=True)
    replay = z.gamerom_file + ".replay"
    (tmp_path / "elsewhere").mkdir()
    target = tmp_path / "elsewhere" / "kept.replay"
    target.write_bytes(b"")
    os.symlink(target, replay)
    z.send_input(E.PRESS_BUTTON_A)
    z.tick()
    z.stop(False)
    assert os.readlink(replay) == str(target)
    assert len(read_replay(target)[0]) == 1


@pytest.mark.skipif(hasattr(os, "geteuid") and os.geteuid() == 0, reason="root writes into read-only folders")
def test_read_only_folder_is_reported(unraisable, make_front, tmp_path):
    z = make_front(record_input=True)
    os.chmod(tmp_path, 0o555)
    try:
        z.stop(False)
    finally:
        os.chmod(tmp_path, 0o755)
    assert [(c, type(e)) for c, e in unraisable] == [(CONTEXT_STOP, PermissionError)]
    assert not os.path.exists(z.gamerom_file + ".replay")


def test_save_replay_into_a_path_below_a_file_raises(make_rom, tmp_path):
    (tmp_path / "blocker").write_bytes(b"")
    with pytest.raises(NotADirectoryError):
        save_replay(make_rom(), None, str(tmp_path / "blocker" / "x.replay"), [])


def test_replacing_a_folder_in_the_way_fails_and_cleans_up(make_rom, tmp_path):
    rom = make_rom()
    target = tmp_path / "in-the-way.replay"
    target.mkdir()
    with pytest.raises(IsADirectoryError):
        save_replay(rom, None, str(target), [])
    assert target.is_dir() and not os.path.exists(str(target) + ".tmp")
    assert sorted(os.listdir(tmp_path)) == sorted([os.path.basename(rom), target.name])


def test_save_replay_arguments(make_rom, tmp_path):
    rom = make_rom()
    out = tmp_path / "named.replay"
    assert save_replay(rom=rom, loadstate=None, replay_file=str(out), recorded_input=None) is None
    assert read_replay(out)[0] is None
    with pytest.raises(TypeError):
        save_replay(rom, None, str(out))
    with pytest.raises(TypeError):
        save_replay(rom, None, str(out), [], None)


def test_construction_takes_three_positional_arguments(make_front):
    z = make_front()
    with pytest.raises(TypeError):
        RecordReplay(z, None, {}, extra=1)
    with pytest.raises(TypeError):
        RecordReplay(z, None)


def test_enabled_reports_a_missing_options_dictionary(unraisable):
    recorder = RecordReplay(None, None, None)
    assert recorder.recorded_input is None
    assert recorder.enabled() is False
    assert [(c, type(e)) for c, e in unraisable] == [("zemno.plugins.echoval.RecordReplay.enabled",
                                                      AttributeError)] * 2
