import gc
import logging
import os
import weakref

import numpy as np
import pytest
from PIL import Image, ImageSequence

from screen_pattern import pattern_screen
from zemno.plugins import cinevel
from zemno.plugins.cinevel import ScreenRecorder, frame_duration
from zemno.plugins.ostrade import ZemnoPlugin
from zemno.utils import WindowEvent

E = WindowEvent
SCX = 0xFF43


def default_gif(stamp):
    return os.path.join(".", "recordings", "PATTERN" + stamp + ".gif")


def gif_frames(path):
    """[(RGB pixels, duration in ms)] of every frame of a GIF, and its loop count."""
    with Image.open(path) as gif:
        assert gif.format == "GIF"
        loop = gif.info.get("loop")
        return [(np.asarray(f.convert("RGB")), f.info["duration"]) for f in ImageSequence.Iterator(gif)], loop


def messages(caplog):
    return [r.getMessage() for r in caplog.records if r.name == "zemno.plugins.cinevel"]


def test_class_and_module():
    assert issubclass(ScreenRecorder, ZemnoPlugin)
    assert ScreenRecorder.argv == [] and cinevel.FPS == 60
    assert cinevel.logger.name == "zemno.plugins.cinevel"
    with pytest.raises(TypeError):
        ScreenRecorder(zemno=None, vostra=None, zemno_argv={})


def test_frames_take_part_in_cycle_collection():
    class Frame:
        pass

    recorder, frame = ScreenRecorder(None, None, {}), Frame()
    recorder.frames.extend([frame, recorder])
    gone = weakref.ref(frame)
    del recorder, frame
    gc.collect()
    assert gone() is None


def test_recording_between_two_toggles_is_one_gif_of_the_screens(pattern_front, capture_time, caplog):
    z = pattern_front()
    screens = []
    with caplog.at_level(logging.INFO, logger="zemno.plugins.cinevel"):
        z.send_input(E.SCREEN_RECORDING_TOGGLE)
        for scx in range(3):
            z.set_memory_value(SCX, scx)  # each frame scrolled one more pixel
            z.tick()
            screens.append(z.botsupport_manager().screen().screen_ndarray())
        z.send_input(E.SCREEN_RECORDING_TOGGLE)
        z.set_memory_value(SCX, 3)
        z.tick()  # the stopping tick adds no frame
    assert messages(caplog) == ["ScreenRecorder started", "ScreenRecorder saving...",
                                "Screen recording saved in " + default_gif(capture_time)]
    frames, loop = gif_frames(default_gif(capture_time))
    assert loop == 0 and [d for _, d in frames] == [20, 20, 20]
    for scx, ((pixels, _), screen) in enumerate(zip(frames, screens)):
        assert (pixels == screen).all()
        assert (pixels == np.roll(pattern_screen(), -scx, axis=1)).all()
    assert os.listdir("recordings") == [os.path.basename(default_gif(capture_time))]


def test_two_toggles_in_one_list_flip_once(make_front, capture_time):
    z = make_front(title="PATTERN")
    z.send_input(E.SCREEN_RECORDING_TOGGLE)
    z.send_input(E.SCREEN_RECORDING_TOGGLE)
    z.tick()
    assert z.get_input(()) == [E.SCREEN_RECORDING_TOGGLE] * 2
    assert z.plugin_manager.cinevel.recording is True and not os.path.exists("recordings")


def test_paused_recording_captures_every_tick(make_front, capture_time):
    z = make_front(title="PATTERN")
    z._pause()
    z.send_input(E.SCREEN_RECORDING_TOGGLE)
    for _ in range(5):
        z.tick()
    assert len(z.plugin_manager.cinevel.frames) == 5
    z.send_input(E.SCREEN_RECORDING_TOGGLE)
    z.tick()
    # The GIF writer folds identical frames into one that lasts as long.
    frames, _ = gif_frames(default_gif(capture_time))
    assert sum(d for _, d in frames) == 100
    assert z.plugin_manager.cinevel.frames == []


def test_host_is_reached_only_by_the_toggle_and_while_recording(pattern_front, capture_time, python_calls):
    z = pattern_front()

    def ticks(*events, count=1):
        def run():
            for _ in range(count):
                for event in events:
                    z.send_input(event)
                z.tick()

        return run

    assert python_calls(ticks(E.PRESS_BUTTON_A, E.RELEASE_BUTTON_A, E.PASS, count=3)) == []
    # One screen image per tick from the starting toggle on, and none once the GIF is written.
    assert python_calls(ticks(E.SCREEN_RECORDING_TOGGLE)).count("PIL.Image.fromarray") == 1
    assert python_calls(ticks(E.PASS, count=2)).count("PIL.Image.fromarray") == 2
    stopping = python_calls(ticks(E.SCREEN_RECORDING_TOGGLE))
    assert stopping.count("zemno.plugins._capture_path") == 1 and "PIL.Image.fromarray" not in stopping
    assert python_calls(ticks(E.PASS, count=3)) == []
    frames, _ = gif_frames(default_gif(capture_time))
    assert sum(d for _, d in frames) == 60


class CountingSaves(ScreenRecorder):
    def save(self, *args, **kwargs):
        self.saves.append((args, kwargs))


def test_the_stopping_toggle_calls_the_objects_own_save(make_front):
    z = make_front()
    z.plugin_manager.cinevel = recorder = CountingSaves(z, None, {})
    recorder.saves = []
    for events in ([E.SCREEN_RECORDING_TOGGLE], [E.PASS], [E.SCREEN_RECORDING_TOGGLE] * 2, [E.PASS]):
        for event in events:
            z.send_input(event)
        z.tick()
    assert recorder.saves == [((), {})]
    assert recorder.recording is False and len(recorder.frames) == 2


def test_save_without_frames_logs_and_writes_nothing(make_front, capture_time, caplog):
    z = make_front()
    recorder = z.plugin_manager.cinevel
    with caplog.at_level(logging.INFO, logger="zemno.plugins.cinevel"):
        assert recorder.save() is None
    assert messages(caplog) == ["ScreenRecorder saving...", "Screen recording failed: no frames"]
    assert os.path.isdir("recordings") and os.listdir("recordings") == []


@pytest.mark.parametrize("fps, ms", [(60, 20), (40, 20), (25, 40), (30, 30), (15, 70), (120, 10), (200, 0),
                                     (300, 0)])
def test_frame_duration_rounds_to_tens_with_ties_to_even(fps, ms):
    assert frame_duration(fps) == ms


def test_save_to_a_path_of_the_caller_at_another_rate(make_front, capture_time, tmp_path):
    z = make_front()
    recorder = z.plugin_manager.cinevel
    recorder.add_frame(Image.new("RGB", (160, 144), (10, 20, 30)))
    recorder.add_frame(Image.new("L", (160, 144), 200))
    target = tmp_path / "clip.gif"
    recorder.save(str(target), fps=25)
    frames, _ = gif_frames(target)
    assert [d for _, d in frames] == [40, 40]
    assert tuple(frames[0][0][0, 0]) == (10, 20, 30) and tuple(frames[1][0][0, 0]) == (200, 200, 200)
    assert not os.path.exists("recordings") and recorder.frames == []
    recorder.add_frame(Image.new("RGB", (4, 4)))
    with pytest.raises(ZeroDivisionError):
        recorder.save(str(target), 0)
    assert len(recorder.frames) == 1


class FrameList(list):
    pass


@pytest.mark.parametrize("value, type_name", [(None, "NoneType"), ((), "tuple"), ("frames", "str"), (0, "int")],
                         ids=["none", "tuple", "str", "int"])
def test_frames_refuses_what_is_not_a_list_and_recording_goes_on(make_front, unraisable, value, type_name):
    z = make_front()
    recorder = z.plugin_manager.cinevel
    kept = recorder.frames
    with pytest.raises(TypeError, match=f"^Expected list, got {type_name}$"):
        recorder.frames = value
    assert recorder.frames is kept
    z.send_input(E.SCREEN_RECORDING_TOGGLE)
    z.tick()
    z.tick()
    assert len(recorder.frames) == 2 and unraisable == []


@pytest.mark.parametrize("frames_type", [list, FrameList], ids=["list", "list-subclass"])
def test_frames_takes_a_list_that_the_recording_extends_and_save_writes(make_front, capture_time, tmp_path,
                                                                         frames_type):
    z = make_front()
    recorder = z.plugin_manager.cinevel
    recorder.frames = given = frames_type([Image.new("RGBA", (160, 144), (10, 20, 30, 255))])
    assert recorder.frames is given
    z.send_input(E.SCREEN_RECORDING_TOGGLE)
    z.tick()
    assert recorder.frames is given and len(given) == 2
    target = tmp_path / "clip.gif"
    recorder.save(str(target))
    frames, _ = gif_frames(target)
    assert len(frames) == 2 and tuple(frames[0][0][0, 0]) == (10, 20, 30)


def test_title_stays_literal_inside_the_folder(make_front, capture_time):
    z = make_front(title="../%Y")
    z.send_input(E.SCREEN_RECORDING_TOGGLE)
    z.tick()
    z.send_input(E.SCREEN_RECORDING_TOGGLE)
    z.tick()
    assert os.listdir("recordings") == [".._%Y" + capture_time + ".gif"]
    assert os.listdir(".") == ["recordings"]


def test_existing_folder_keeps_its_mode(make_front, capture_time):
    os.mkdir("recordings", 0o700)
    os.chmod("recordings", 0o700)
    z = make_front()
    z.plugin_manager.cinevel.add_frame(Image.new("RGB", (160, 144)))
    z.plugin_manager.cinevel.save()
    assert os.stat("recordings").st_mode & 0o777 == 0o700 and len(os.listdir("recordings")) == 1


def test_stop_drops_a_running_recording(make_front, capture_time):
    z = make_front()
    z.send_input(E.SCREEN_RECORDING_TOGGLE)
    z.tick()
    z.stop(False)
    assert not os.path.exists("recordings")


def test_failed_save_on_the_stop_toggle_does_not_restart(make_front, capture_time, caplog):
    open("recordings", "wb").close()
    z = make_front(title="PATTERN")
    recorder = z.plugin_manager.cinevel
    z.send_input(E.SCREEN_RECORDING_TOGGLE)
    z.tick()
    z.tick()
    z.send_input(E.SCREEN_RECORDING_TOGGLE)
    with caplog.at_level(logging.INFO, logger="zemno.plugins.cinevel"):
        assert z.tick() is False
        z.tick()
    assert z.frame_count == 4
    logged = messages(caplog)
    assert logged[0] == "ScreenRecorder saving..." and logged[1].startswith("Screen recording could not be saved: ")
    assert len(logged) == 2
    # Stopped, and the frames wait for the next save.
    assert recorder.recording is False and len(recorder.frames) == 2
    os.remove("recordings")
    recorder.save()
    assert sum(d for _, d in gif_frames(default_gif(capture_time))[0]) == 40 and recorder.frames == []


def test_failed_save_keeps_the_earlier_recording_of_that_name(pattern_front, capture_time, caplog,
                                                               file_size_limit):
    z = pattern_front()
    for _ in range(2):
        z.send_input(E.SCREEN_RECORDING_TOGGLE)
        z.tick()
    before = open(default_gif(capture_time), "rb").read()
    z.send_input(E.SCREEN_RECORDING_TOGGLE)
    z.tick()
    z.set_memory_value(SCX, 3)
    z.tick()
    z.send_input(E.SCREEN_RECORDING_TOGGLE)
    with caplog.at_level(logging.ERROR, logger="zemno.plugins.cinevel"), file_size_limit(16):
        z.tick()
    assert [m.startswith("Screen recording could not be saved: ") for m in messages(caplog)] == [True]
    assert os.listdir("recordings") == [os.path.basename(default_gif(capture_time))]
    assert open(default_gif(capture_time), "rb").read() == before
    frames, _ = gif_frames(default_gif(capture_time))
    assert len(frames) == 1 and (frames[0][0] == pattern_screen()).all()


def test_script_save_raises_the_write_error(make_front, capture_time):
    open("recordings", "wb").close()
    recorder = make_front().plugin_manager.cinevel
    recorder.add_frame(Image.new("RGB", (160, 144)))
    with pytest.raises(NotADirectoryError):
        recorder.save()
    assert len(recorder.frames) == 1


class FailingCapture(ScreenRecorder):
    def add_frame(self, frame):
        raise ValueError("no room")


def test_capture_error_is_reported_and_recording_goes_on(unraisable, make_front, capture_time):
    z = make_front()
    z.plugin_manager.cinevel = FailingCapture(z, None, {})
    z.send_input(E.SCREEN_RECORDING_TOGGLE)
    z.tick()
    z.tick()
    assert [(c, type(e)) for c, e in unraisable] == [("zemno.plugins.cinevel.ScreenRecorder.post_tick",
                                                      ValueError)] * 2
    assert z.plugin_manager.cinevel.recording is True and z.frame_count == 2


def test_without_pillow_the_plugin_stays_off(monkeypatch, make_front, capture_time, caplog):
    monkeypatch.setattr(cinevel, "Image", None)
    with caplog.at_level(logging.WARNING, logger="zemno.plugins.cinevel"):
        z = make_front()
        z.send_input(E.SCREEN_RECORDING_TOGGLE)
        for _ in range(3):
            z.tick()
    assert messages(caplog) == ['zemno.plugins.cinevel: Missing dependency "Pillow". Recording disabled']
    assert z.plugin_manager.cinevel.recording is False
