import logging
import os

import numpy as np
import pytest
from PIL import Image

from screen_pattern import pattern_screen
from zemno.plugins import stillar
from zemno.plugins.ostrade import ZemnoPlugin
from zemno.plugins.stillar import ScreenshotRecorder
from zemno.utils import WindowEvent

E = WindowEvent


def umasked(mode):
    mask = os.umask(0)
    os.umask(mask)
    return mode & ~mask


def shots(folder="screenshots"):
    return sorted(os.listdir(folder)) if os.path.isdir(folder) else []


def test_class_module_and_log_texts():
    assert issubclass(ScreenshotRecorder, ZemnoPlugin)
    assert ScreenshotRecorder.argv == [] and stillar.logger.name == "zemno.plugins.stillar"
    assert ScreenshotRecorder(None, None, {}).enabled() is True


def test_request_writes_the_screen_as_png(pattern_front, capture_time, caplog):
    z = pattern_front()
    screen = z.botsupport_manager().screen().screen_ndarray()
    z.send_input(E.SCREENSHOT_RECORD)
    with caplog.at_level(logging.INFO, logger="zemno.plugins.stillar"):
        z.tick()
    name = "PATTERN" + capture_time + ".png"
    path = os.path.join(".", "screenshots", name)
    assert shots() == [name]
    assert [r.getMessage() for r in caplog.records] == ["Screenshot saved in " + path]
    with Image.open(path) as image:
        assert image.format == "PNG" and image.mode == "RGB" and image.size == (160, 144)
        pixels = np.asarray(image)
    assert (pixels == screen).all() and (pixels == pattern_screen()).all()
    assert os.stat("screenshots").st_mode & 0o777 == umasked(0o755)


def test_one_shot_per_frame_and_every_event_passes_on(make_front, capture_time):
    z = make_front()
    for _ in range(3):
        z.send_input(E.SCREENSHOT_RECORD)
    z.send_input(E.PRESS_BUTTON_A)
    z.tick()
    assert z.get_input(()) == [E.SCREENSHOT_RECORD] * 3 + [E.PRESS_BUTTON_A]
    assert len(shots()) == 1
    # Later shots in the same second reuse the folder and replace the file.
    z.send_input(E.SCREENSHOT_RECORD)
    z.tick()
    assert len(shots()) == 1


def test_no_request_writes_nothing(make_front, capture_time):
    z = make_front()
    z.send_input(E.PRESS_BUTTON_A)
    z.tick()
    z.tick()
    assert not os.path.exists("screenshots")


def test_host_is_reached_only_by_a_request(make_front, capture_time, python_calls):
    z = make_front()

    def tick(*events):
        def run():
            for event in events:
                z.send_input(event)
            z.tick()

        return run

    assert python_calls(tick(E.PRESS_BUTTON_A, E.RELEASE_BUTTON_A, E.PASS)) == []
    assert python_calls(tick()) == []
    shot = python_calls(tick(E.PASS, E.SCREENSHOT_RECORD, E.SCREENSHOT_RECORD))
    assert shot.count("zemno.plugins._capture_path") == 1 and shot.count("PIL.Image.fromarray") == 1
    assert len(shots()) == 1


class CountingShots(ScreenshotRecorder):
    def save(self, *args, **kwargs):
        self.saves.append((args, kwargs))


def test_a_request_calls_the_objects_own_save(make_front):
    z = make_front()
    z.plugin_manager.stillar = recorder = CountingShots(z, None, {})
    recorder.saves = []
    z.send_input(E.PRESS_BUTTON_A)
    z.tick()
    assert recorder.saves == []
    z.send_input(E.SCREENSHOT_RECORD)
    z.send_input(E.SCREENSHOT_RECORD)
    z.tick()
    assert recorder.saves == [((), {})]


@pytest.mark.parametrize("title, name", [
    ("TETRIS", "TETRIS"),
    (b"", ""),
    ("100%Y", "100%Y"),
    ("A/B", "A_B"),
    ("../UP", ".._UP"),
    (b"A\\B:C", "A_B_C"),
    (b"A\x00B\x1f", "A_B_"),
], ids=["plain", "empty", "percent", "separator", "parent-step", "backslash-colon", "controls"])
def test_title_becomes_one_literal_name_inside_the_folder(make_front, capture_time, title, name):
    z = make_front(title=title)
    z.send_input(E.SCREENSHOT_RECORD)
    z.tick()
    assert shots() == [name + capture_time + ".png"]
    assert os.listdir(".") == ["screenshots"]


def test_explicit_path_is_used_as_given(make_front, capture_time, tmp_path, caplog):
    z = make_front()
    recorder = z.plugin_manager.stillar
    target = tmp_path / "shot.bmp"
    with caplog.at_level(logging.INFO, logger="zemno.plugins.stillar"):
        assert recorder.save(str(target)) is None
        recorder.save(path=str(tmp_path / "again.png"))
    with Image.open(target) as image:
        assert image.format == "BMP"
    assert caplog.records[0].getMessage() == "Screenshot saved in " + str(target)
    assert not os.path.exists("screenshots")
    with pytest.raises(TypeError):
        recorder.save(None, None)
    with pytest.raises(TypeError):
        recorder.save(name="x.png")


def test_unwritable_folder_is_logged_and_the_run_goes_on(make_front, capture_time, caplog):
    open("screenshots", "wb").close()
    z = make_front()
    z.send_input(E.SCREENSHOT_RECORD)
    with caplog.at_level(logging.ERROR, logger="zemno.plugins.stillar"):
        assert z.tick() is False
    assert z.frame_count == 1
    assert [r.getMessage().startswith("Screenshot could not be saved: ") for r in caplog.records] == [True]
    # The request is spent: the next tick does not try again.
    caplog.clear()
    z.tick()
    assert not caplog.records and os.path.isfile("screenshots")
    with pytest.raises(NotADirectoryError):
        z.plugin_manager.stillar.save()


def test_failed_shot_keeps_the_earlier_file_of_that_name(pattern_front, capture_time, caplog, file_size_limit):
    z = pattern_front()
    z.send_input(E.SCREENSHOT_RECORD)
    z.tick()
    (name,) = shots()
    before = open(os.path.join("screenshots", name), "rb").read()
    z.set_memory_value(0xFF43, 3)  # the next frame differs
    z.tick()
    z.send_input(E.SCREENSHOT_RECORD)
    with caplog.at_level(logging.ERROR, logger="zemno.plugins.stillar"), file_size_limit(16):
        z.tick()
    assert [r.getMessage().startswith("Screenshot could not be saved: ") for r in caplog.records] == [True]
    assert shots() == [name] and open(os.path.join("screenshots", name), "rb").read() == before
    assert (read_shot() == pattern_screen()).all()


@pytest.fixture
def no_pillow(monkeypatch):
    monkeypatch.setattr(stillar, "Image", None)


def test_without_pillow_the_plugin_stays_off(no_pillow, make_front, capture_time, caplog):
    warning = 'zemno.plugins.stillar: Missing dependency "Pillow". Screenshots disabled'
    with caplog.at_level(logging.WARNING, logger="zemno.plugins.stillar"):
        z = make_front()
        z.send_input(E.SCREENSHOT_RECORD)
        z.tick()
        z.tick()
    assert [r.getMessage() for r in caplog.records] == [warning]
    assert not os.path.exists("screenshots")
    assert z.plugin_manager.stillar.enabled() is False


def test_enabled_reports_its_errors(no_pillow, monkeypatch, unraisable):
    class Broken:
        def warning(self, *args):
            raise RuntimeError("log")

    monkeypatch.setattr(stillar, "logger", Broken())
    assert ScreenshotRecorder(None, None, {}).enabled() is False
    assert [(c, type(e)) for c, e in unraisable] == [("zemno.plugins.stillar.ScreenshotRecorder.enabled",
                                                      RuntimeError)]


def read_shot():
    (name,) = shots()
    with Image.open(os.path.join("screenshots", name)) as image:
        return np.asarray(image.convert("RGB"))


def test_paused_shots_show_the_frozen_picture(pattern_front, capture_time):
    z = pattern_front()
    z._pause()
    z.set_memory_value(0xFF43, 3)  # a scroll that no frame draws while paused
    for _ in range(2):
        z.send_input(E.SCREENSHOT_RECORD)
        z.tick()
        assert (read_shot() == pattern_screen()).all()


def test_without_drawing_the_shot_is_the_untouched_buffer(make_front, capture_time):
    z = make_front(window_type="dummy")
    z.send_input(E.SCREENSHOT_RECORD)
    z.tick()
    assert (read_shot() == 0xFF).all()
