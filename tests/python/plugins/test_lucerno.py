import gc
import json
import logging

import numpy as np
import pytest

import windowkit
from zemno import WindowEvent
from zemno.plugins import lucerno
from zemno.plugins.lucerno import WindowOpenGL

MISSING = 'Missing depencency "PyOpenGL". OpenGL window disabled'


@pytest.fixture
def window(make_front):
    """A WindowOpenGL that never opened (built for "headless"), with its options dictionary."""
    z = make_front(window_type="headless")
    options = {"window_type": "headless", "scale": 3}
    return WindowOpenGL(z, z.plugin_manager.quietta.vostra, options), options


def test_module_names():
    assert type(lucerno.opengl_enabled) is bool
    assert lucerno.logger is logging.getLogger("zemno.plugins.lucerno")
    assert (lucerno.ROWS, lucerno.COLS) == (144, 160)


@pytest.mark.parametrize(
    "window_type", [None, "SDL2", "headless", "dummy", "opengl", "OpenGL "],
    ids=["none", "sdl2", "headless", "dummy", "lower-case", "blank"],
)
def test_other_window_types_leave_it_disabled_and_quiet(make_front, caplog, window_type):
    with caplog.at_level(logging.INFO):
        assert make_front(window_type=window_type).plugin_manager.lucerno.enabled() is False
    assert not [r for r in caplog.records if r.name == "zemno.plugins.lucerno"]


def test_enabled_reads_the_option_at_each_call(window, caplog):
    plugin, options = window
    options["window_type"] = "OpenGL"
    with caplog.at_level(logging.ERROR, logger="zemno.plugins.lucerno"):
        assert plugin.enabled() is lucerno.opengl_enabled
    assert [r.getMessage() for r in caplog.records] == ([] if lucerno.opengl_enabled else [MISSING])


@pytest.mark.skipif(lucerno.opengl_enabled, reason="this build has OpenGL")
def test_without_opengl_choosing_it_logs_once_and_opens_nothing(make_front, caplog):
    with caplog.at_level(logging.ERROR, logger="zemno.plugins.lucerno"):
        z = make_front(window_type="OpenGL")
        assert z.plugin_manager.lucerno.enabled() is False
    assert [r.getMessage() for r in caplog.records if r.name == "zemno.plugins.lucerno"] == [MISSING]


@pytest.mark.skipif(not lucerno.opengl_enabled, reason="this build has no OpenGL")
def test_without_a_display_construction_raises_and_the_process_goes_on(make_front, monkeypatch):
    monkeypatch.delenv("DISPLAY", raising=False)
    with pytest.raises(Exception, match="^OpenGL couldn't initialize!$") as raised:
        make_front(window_type="OpenGL")
    assert type(raised.value) is Exception
    assert make_front(window_type="headless").tick() is False


def test_enabled_without_options_is_reported_and_false(window, unraisable):
    plugin, _ = window
    bare = WindowOpenGL(None, plugin.vostra, None)
    assert bare.enabled() is False
    assert [(c, type(e)) for c, e in unraisable] == [("zemno.plugins.lucerno.WindowOpenGL.enabled", AttributeError)] * 3


# ---- the keyboard callbacks on a window that never opened --------------------------------------------------


@pytest.mark.parametrize(
    "callback, args, error, message",
    [("_key", (b"\xe9", 0, 0), UnicodeDecodeError, "'ascii' codec can't decode byte 0xe9"),
     ("_keyUp", (b"\x80", 0, 0), UnicodeDecodeError, "'ascii' codec can't decode byte 0x80"),
     ("_key", (97, 0, 0), AttributeError, "'int' object has no attribute 'decode'"),
     ("_key", (b"a", "x", 0), TypeError, "an integer is required"),
     ("_spec", (128, 0, 0), OverflowError, "^value too large to convert to char$"),
     ("_specUp", (-129, 0, 0), OverflowError, "^value too large to convert to char$"),
     ("_spec", (2**70, 0, 0), OverflowError, "^value too large to convert to char$"),
     ("_spec", (128.5, 0, 0), OverflowError, "^value too large to convert to char$"),
     ("_spec", ("up", 0, 0), TypeError, "an integer is required")],
    ids=["not-ascii", "not-ascii-up", "int-key", "bad-position", "code-128", "code-minus-129", "huge-code",
         "float-code-128", "str-code"],
)
def test_callback_argument_errors_reach_the_caller(window, unraisable, callback, args, error, message):
    plugin, _ = window
    with pytest.raises(error, match=message):
        getattr(plugin, callback)(*args)
    assert unraisable == []


@pytest.mark.parametrize(
    "callback, args, context",
    [("_key", (b"a", 0, 0), "_glkeyboard"), ("_keyUp", (b"z", 1, 2), "_glkeyboard"),
     ("_spec", (101, 0, 0), "_glkeyboardspecial"), ("_specUp", (103, 0, 0), "_glkeyboardspecial"),
     ("_key", (b"q", 0, 0), None), ("_keyUp", (b"A", 0, 0), None), ("_key", (b"", 0, 0), None),
     ("_spec", (1, 0, 0), None),
     # Numbers are truncated to integers: 101.9 is the up arrow.
     ("_key", (b"a", 1.5, -2.5), "_glkeyboard"), ("_keyUp", (b"z", 0.0, 7.9), "_glkeyboard"),
     ("_spec", (101.9, 0.5, 0), "_glkeyboardspecial"), ("_specUp", (103.0, 0, 3.3), "_glkeyboardspecial"),
     ("_spec", (1.5, 0, 0), None)],
    ids=["a", "z-up", "up-arrow", "down-arrow-up", "q", "capital-a-up", "empty", "f1", "a-float-position",
         "z-up-float-position", "up-arrow-float-code", "down-arrow-up-float-code", "f1-float-code"],
)
def test_a_key_with_nowhere_to_go_is_reported_not_raised(window, unraisable, callback, args, context):
    plugin, _ = window
    assert getattr(plugin, callback)(*args) is None
    if context is None:  # matches nothing: nothing to queue, nothing to report
        assert unraisable == []
    else:
        [(where, error)] = unraisable
        assert where == "zemno.plugins.lucerno.WindowOpenGL." + context
        assert isinstance(error, AttributeError) and str(error) == "'NoneType' object has no attribute 'append'"


# ---- drawing and reshaping a window that never opened --------------------------------------------------------


def scaled_resolution(plugin):
    """The window's `_scaledresolution`, which the cycle collector sees among its references."""
    [pair] = [r for r in gc.get_referents(plugin) if isinstance(r, tuple)]
    return pair


@pytest.mark.parametrize(
    "size, resolution",
    [((1000, 800), (800, 720)), ((479, 431), (320, 288)), ((480, 432), (480, 432)), ((100, 100), (160, 144)),
     ((0, 0), (160, 144))],
    ids=["1000x800", "479x431", "480x432", "100x100", "0x0"],
)
def test_reshape_keeps_the_largest_whole_zoom_as_the_scaled_resolution(window, unraisable, size, resolution):
    plugin, _ = window
    plugin._glreshape(*size)
    assert scaled_resolution(plugin) == resolution
    assert all(type(v) is int for v in scaled_resolution(plugin))
    plugin._gldraw()
    assert unraisable == []


def test_reshape_converts_its_arguments(window):
    plugin, _ = window
    plugin._glreshape(640.9, 480.0)  # truncated: 640 x 480 fits zoom 3
    assert scaled_resolution(plugin) == (480, 432)
    with pytest.raises(TypeError, match="an integer is required"):
        plugin._glreshape("640", 480)
    with pytest.raises(OverflowError):
        plugin._glreshape(2**40, 480)


# ---- a real X server ------------------------------------------------------------------------------------------


@pytest.mark.skipif(not lucerno.opengl_enabled, reason="this build has no OpenGL")
def test_under_x_two_fronts_in_one_process_show_the_screen_with_their_titles_and_keys(xserver, make_rom, tmp_path):
    rom = make_rom(windowkit.PICTURE_PROGRAM, name="picture.gb", data=windowkit.PICTURE_DATA)
    child = windowkit.run_child(xserver, {"rom": rom, "window_type": "OpenGL", "scale": 3, "fronts": 2,
                                          "out": str(tmp_path)})
    assert child.returncode == 0, child.stderr
    reports = json.loads((tmp_path / "report.json").read_text())
    assert len(reports) == 2
    for index, report in enumerate(reports):
        assert report["opened"] and report["opened_as"] == "Zemno", index
        screen = np.load(tmp_path / f"screen{index}.npy")
        assert len(np.unique(screen.reshape(-1, 3), axis=0)) == 4  # the ROM drew its picture
        # Line 0 at the top, each pixel a 3 x 3 square.
        np.testing.assert_array_equal(np.load(tmp_path / f"shot{index}.npy"), windowkit.scaled(screen, 3))
        assert report["window_title"] == report["front_title"]
        assert report["keys"] == [WindowEvent.PRESS_BUTTON_A, WindowEvent.STATE_SAVE, WindowEvent.PRESS_ARROW_UP]
        assert report["gone_after_stop"]


XK_EACUTE = 0xE9


@pytest.mark.skipif(not lucerno.opengl_enabled, reason="this build has no OpenGL")
def test_under_x_a_key_beyond_ascii_is_reported_as_a_unicode_decode_error(xserver, make_rom, tmp_path):
    child = windowkit.run_child(xserver, {"scene": "keys", "rom": make_rom(), "keysym": XK_EACUTE,
                                          "out": str(tmp_path)})
    assert child.returncode == 0, child.stderr
    report = json.loads((tmp_path / "report.json").read_text())
    assert report["opened"] and report["events"] == []
    reports = report["reports"]
    assert [r["where"] for r in reports] == ["zemno.plugins.lucerno.WindowOpenGL._key",
                                             "zemno.plugins.lucerno.WindowOpenGL._keyUp"]
    for r in reports:
        assert r["type"] == "UnicodeDecodeError", r["message"]
        # GLUT hands over the key's first byte, whose value depends on its text encoding; never ASCII.
        [byte] = r["object"]
        assert byte >= 0x80
        assert (r["encoding"], r["start"], r["end"], r["reason"]) == ("ascii", 0, 1, "ordinal not in range(128)")
        assert r["message"] == f"'ascii' codec can't decode byte {byte:#04x} in position 0: ordinal not in range(128)"
