import ctypes
import ctypes.util
import json
import logging
import time

import numpy as np
import pytest

import windowkit
from zemno import WindowEvent
from zemno.plugins import vindara
from zemno.plugins.vindara import WindowSDL2, sdl2_event_pump

# ---- SDL itself, the library the window uses, reached through ctypes ---------------------------------

SDL_INIT_AUDIO = 0x10
SDL_INIT_VIDEO = 0x20
SDL_WINDOW_SHOWN = 0x4
SDL_WINDOW_RESIZABLE = 0x20
SDL_QUIT, SDL_WINDOWEVENT, SDL_KEYDOWN, SDL_KEYUP = 0x100, 0x200, 0x300, 0x301
SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP = 0x400, 0x401, 0x402
FOCUS_GAINED, FOCUS_LOST, RESIZED = 12, 13, 5


class SDLEvent(ctypes.Union):
    class Key(ctypes.Structure):
        _fields_ = [("type", ctypes.c_uint32), ("timestamp", ctypes.c_uint32), ("windowID", ctypes.c_uint32),
                    ("state", ctypes.c_uint8), ("repeat", ctypes.c_uint8), ("padding", ctypes.c_uint8 * 2),
                    ("scancode", ctypes.c_int32), ("sym", ctypes.c_int32), ("mod", ctypes.c_uint16),
                    ("unused", ctypes.c_uint32)]

    class Window(ctypes.Structure):
        _fields_ = [("type", ctypes.c_uint32), ("timestamp", ctypes.c_uint32), ("windowID", ctypes.c_uint32),
                    ("event", ctypes.c_uint8), ("padding", ctypes.c_uint8 * 3), ("data1", ctypes.c_int32),
                    ("data2", ctypes.c_int32)]

    class Motion(ctypes.Structure):
        _fields_ = [("type", ctypes.c_uint32), ("timestamp", ctypes.c_uint32), ("windowID", ctypes.c_uint32),
                    ("which", ctypes.c_uint32), ("state", ctypes.c_uint32), ("x", ctypes.c_int32),
                    ("y", ctypes.c_int32), ("xrel", ctypes.c_int32), ("yrel", ctypes.c_int32)]

    class Button(ctypes.Structure):
        _fields_ = [("type", ctypes.c_uint32), ("timestamp", ctypes.c_uint32), ("windowID", ctypes.c_uint32),
                    ("which", ctypes.c_uint32), ("button", ctypes.c_uint8), ("state", ctypes.c_uint8),
                    ("clicks", ctypes.c_uint8), ("padding", ctypes.c_uint8), ("x", ctypes.c_int32),
                    ("y", ctypes.c_int32)]

    _fields_ = [("type", ctypes.c_uint32), ("key", Key), ("window", Window), ("motion", Motion),
                ("button", Button), ("padding", ctypes.c_uint8 * 56)]


def _sdl():
    lib = ctypes.CDLL(ctypes.util.find_library("SDL2"))  # the copy the engine loaded
    lib.SDL_WasInit.restype = ctypes.c_uint32
    lib.SDL_GetWindowFromID.restype = ctypes.c_void_p
    lib.SDL_GetWindowTitle.restype = ctypes.c_char_p
    lib.SDL_GetWindowTitle.argtypes = [ctypes.c_void_p]
    lib.SDL_GetWindowSize.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
    lib.SDL_GetWindowFlags.restype = ctypes.c_uint32
    lib.SDL_GetWindowFlags.argtypes = [ctypes.c_void_p]
    lib.SDL_PushEvent.argtypes = [ctypes.POINTER(SDLEvent)]
    return lib


SDL = _sdl()


def video_up():
    return SDL.SDL_WasInit(SDL_INIT_VIDEO) != 0


def first_window():
    """SDL's window 1 as (width, height, title, flags), or None."""
    w = SDL.SDL_GetWindowFromID(1)
    if not w:
        return None
    width, height = ctypes.c_int(), ctypes.c_int()
    SDL.SDL_GetWindowSize(w, ctypes.byref(width), ctypes.byref(height))
    return width.value, height.value, SDL.SDL_GetWindowTitle(w).decode(), SDL.SDL_GetWindowFlags(w)


def push(*events):
    for e in events:
        assert SDL.SDL_PushEvent(ctypes.byref(e)) == 1


def key(kind, sym):
    e = SDLEvent()
    e.key.type, e.key.windowID, e.key.sym = kind, 1, sym
    return e


def window_event(window_id, number):
    e = SDLEvent()
    e.window.type, e.window.windowID, e.window.event = SDL_WINDOWEVENT, window_id, number
    return e


def motion(window_id, x, y):
    e = SDLEvent()
    e.motion.type, e.motion.windowID, e.motion.x, e.motion.y = SDL_MOUSEMOTION, window_id, x, y
    return e


def button(kind, window_id, which, x, y):
    e = SDLEvent()
    e.button.type, e.button.windowID, e.button.button, e.button.x, e.button.y = kind, window_id, which, x, y
    return e


def of_type(kind):
    e = SDLEvent()
    e.type = kind
    return e


@pytest.fixture
def sdl_events():
    """SDL's video (and with it its event queue) under the dummy driver, empty at the start."""
    assert SDL.SDL_InitSubSystem(SDL_INIT_VIDEO) == 0
    sdl2_event_pump([])
    yield
    SDL.SDL_QuitSubSystem(SDL_INIT_VIDEO)


@pytest.fixture(autouse=True)
def no_window_left_open():
    yield
    assert not video_up(), "a test left SDL's video running"


def codes(events):
    return [int(e) for e in events]


def machine(make_front):
    return make_front(window_type="headless").plugin_manager.quietta.vostra


# ---- enabled and construction ---------------------------------------------------------------------------


@pytest.mark.parametrize(
    "window_type, enabled",
    [("SDL2", True), (None, True), ("sdl2", False), ("SDL2 ", False), ("headless", False), ("dummy", False),
     (2, False)],
    ids=["sdl2", "none", "lower-case", "blank", "headless", "dummy", "int"],
)
def test_window_type_picks_the_window_and_only_then_sdl_starts(make_front, window_type, enabled):
    z = make_front(window_type=window_type)
    assert z.plugin_manager.vindara.enabled() is enabled
    assert video_up() is enabled
    assert (first_window() is not None) is enabled
    z.stop(False)


def test_options_without_window_type_open_the_window(make_front):
    z = make_front(window_type="headless")
    window = WindowSDL2(z, z.plugin_manager.quietta.vostra, {"scale": 1})
    assert window.enabled() is True
    assert first_window()[:2] == (160, 144)
    del window  # a window dropped without stop closes too
    assert not video_up()


def test_enabled_without_options_is_reported_and_false(make_front, unraisable):
    window = WindowSDL2(None, machine(make_front), None)
    assert window.enabled() is False
    # Asked by the base's set-up, by the window's own and by the test.
    assert [(c, type(e)) for c, e in unraisable] == [("zemno.plugins.vindara.WindowSDL2.enabled", AttributeError)] * 3
    assert not video_up()


@pytest.mark.parametrize(
    "scale, size, log",
    [(3, (480, 432), "Scale: x3 (480, 432)"), (1, (160, 144), "Scale: x1 (160, 144)"),
     (2.5, (400, 360), "Scale: x2 (400.0, 360.0)")],
    ids=["scale-3", "scale-1", "scale-2.5"],
)
def test_construction_opens_a_titled_resizable_window_at_the_scaled_resolution(make_front, caplog, scale, size, log):
    with caplog.at_level(logging.INFO, logger="zemno.plugins.ostrade"):
        z = make_front(window_type="SDL2", scale=scale)
    lines = [r.getMessage() for r in caplog.records if r.name == "zemno.plugins.ostrade"]
    assert lines == ["WindowSDL2 initialization", log]
    width, height, title, flags = first_window()
    assert ((width, height), title) == (size, "Zemno")
    assert flags & SDL_WINDOW_RESIZABLE and flags & SDL_WINDOW_SHOWN


def test_a_script_subclass_decides_enabled(make_front):
    class Never(WindowSDL2):
        def enabled(self):
            return 0

    class Late(WindowSDL2):
        """Disabled for the base's set-up, enabled when the window would open."""

        asked = 0

        def enabled(self):
            Late.asked += 1
            return Late.asked > 1

    vostra = machine(make_front)
    options = {"window_type": "SDL2", "scale": 3}
    Never(None, vostra, options)
    assert not video_up()
    with pytest.raises(TypeError, match="'NoneType' object is not subscriptable"):
        Late(None, vostra, options)
    assert not video_up()


def test_construction_takes_exactly_three_arguments(make_front):
    vostra = machine(make_front)
    with pytest.raises(TypeError):
        WindowSDL2(None, vostra, {"window_type": "dummy", "scale": 3}, 4)
    assert WindowSDL2(zemno=None, vostra=vostra, zemno_argv={"window_type": "dummy"}).enabled() is False


# ---- the key tables and the event pump --------------------------------------------------------------------

# Written apart from the module: (SDL key symbol, code on press, code on release) in table order.
KEYS = [
    ("up", 0x40000052, "PRESS_ARROW_UP", "RELEASE_ARROW_UP"),
    ("down", 0x40000051, "PRESS_ARROW_DOWN", "RELEASE_ARROW_DOWN"),
    ("right", 0x4000004F, "PRESS_ARROW_RIGHT", "RELEASE_ARROW_RIGHT"),
    ("left", 0x40000050, "PRESS_ARROW_LEFT", "RELEASE_ARROW_LEFT"),
    ("a", 0x61, "PRESS_BUTTON_A", "RELEASE_BUTTON_A"),
    ("s", 0x73, "PRESS_BUTTON_B", "RELEASE_BUTTON_B"),
    ("return", 0x0D, "PRESS_BUTTON_START", "RELEASE_BUTTON_START"),
    ("backspace", 0x08, "PRESS_BUTTON_SELECT", "RELEASE_BUTTON_SELECT"),
    ("z", 0x7A, None, "STATE_SAVE"),
    ("x", 0x78, None, "STATE_LOAD"),
    ("space", 0x20, "PRESS_SPEED_UP", "RELEASE_SPEED_UP"),
    ("p", 0x70, None, "PAUSE_TOGGLE"),
    ("i", 0x69, None, "SCREEN_RECORDING_TOGGLE"),
    ("o", 0x6F, None, "SCREENSHOT_RECORD"),
    ("escape", 0x1B, None, "QUIT"),
    ("comma", 0x2C, "PRESS_REWIND_BACK", "RELEASE_REWIND_BACK"),
    ("period", 0x2E, "PRESS_REWIND_FORWARD", "RELEASE_REWIND_FORWARD"),
    ("q", 0x71, None, None),
    ("f1", 0x4000003A, None, None),
    ("left-shift", 0x400000E1, None, None),
]


def code(name):
    return getattr(WindowEvent, name or "PASS")


# KEY_DOWN lists the press keys in the order of the arrows, the buttons, then space and rewind.
PRESS_ORDER = ["up", "down", "right", "left", "a", "s", "return", "backspace", "space", "comma", "period"]
PRESS_TABLE = [(sym, code(press)) for name in PRESS_ORDER for n, sym, press, _ in KEYS if n == name]
RELEASE_TABLE = [(sym, code(release)) for _, sym, _, release in KEYS if release]


def test_key_tables_are_dictionaries_of_codes_in_order():
    assert list(vindara.KEY_DOWN.items()) == PRESS_TABLE
    assert list(vindara.KEY_UP.items()) == RELEASE_TABLE
    assert (vindara.ROWS, vindara.COLS) == (144, 160)


@pytest.mark.parametrize("table, expected", [("KEY_DOWN", PRESS_TABLE), ("KEY_UP", RELEASE_TABLE)],
                         ids=["KEY_DOWN", "KEY_UP"])
def test_key_tables_hold_the_window_event_constants_themselves(table, expected):
    values = list(getattr(vindara, table).values())
    assert [type(v) for v in values] == [type(WindowEvent.QUIT)] * len(expected)
    assert all(value is constant for value, (_, constant) in zip(values, expected))


@pytest.mark.parametrize("sym, press, release", [k[1:] for k in KEYS], ids=[k[0] for k in KEYS])
def test_pump_translates_press_and_release(sdl_events, sym, press, release):
    push(key(SDL_KEYDOWN, sym), key(SDL_KEYUP, sym))
    assert codes(sdl2_event_pump([])) == [code(press), code(release)]


def test_pump_translates_quit_focus_and_pointer_into_event_objects(sdl_events):
    push(of_type(SDL_QUIT), window_event(1, FOCUS_LOST), window_event(1, FOCUS_GAINED), window_event(1, RESIZED),
         window_event(2, FOCUS_LOST), motion(1, 100, 50), button(SDL_MOUSEBUTTONDOWN, 1, 1, 100, 50),
         button(SDL_MOUSEBUTTONUP, 1, 1, 101, 51), button(SDL_MOUSEBUTTONUP, 2, 3, 7, 8),
         button(SDL_MOUSEBUTTONUP, 1, 2, 0, 0))
    earlier = WindowEvent(WindowEvent.PAUSE)
    events = [earlier]
    assert sdl2_event_pump(events) is events
    assert events[0] is earlier
    assert codes(events[:4]) == [WindowEvent.PAUSE, WindowEvent.QUIT, WindowEvent.WINDOW_UNFOCUS,
                                 WindowEvent.WINDOW_FOCUS]
    mice = events[4:]
    assert [type(e).__name__ for e in mice] == ["WindowEventMouse"] * 4
    assert [(int(e), e.window_id, e.mouse_x, e.mouse_y, e.mouse_button) for e in mice] == [
        (WindowEvent._INTERNAL_MOUSE, 1, 100, 50, -1), (WindowEvent._INTERNAL_MOUSE, 1, 101, 51, 0),
        (WindowEvent._INTERNAL_MOUSE, 2, 7, 8, 1), (WindowEvent._INTERNAL_MOUSE, 1, 0, 0, -1)]


def test_pump_reads_the_tables_anew_at_each_key_event(sdl_events, monkeypatch):
    monkeypatch.setitem(vindara.KEY_DOWN, 0x71, WindowEvent.PRESS_BUTTON_A)  # q
    monkeypatch.delitem(vindara.KEY_DOWN, 0x61)  # a
    monkeypatch.setattr(vindara, "KEY_UP", {0x61: WindowEvent.QUIT})
    push(key(SDL_KEYDOWN, 0x71), key(SDL_KEYDOWN, 0x61), key(SDL_KEYUP, 0x61), key(SDL_KEYUP, 0x7A))
    assert codes(sdl2_event_pump([])) == [WindowEvent.PRESS_BUTTON_A, WindowEvent.PASS, WindowEvent.QUIT,
                                          WindowEvent.PASS]


def test_pump_failing_on_an_event_keeps_what_came_before(sdl_events, monkeypatch):
    monkeypatch.setitem(vindara.KEY_DOWN, 0x71, "not a code")
    push(of_type(SDL_QUIT), key(SDL_KEYDOWN, 0x61), key(SDL_KEYDOWN, 0x71), of_type(SDL_QUIT))
    events = [WindowEvent.PASS]
    with pytest.raises(TypeError):
        sdl2_event_pump(events)
    assert codes(events) == [WindowEvent.PASS, WindowEvent.QUIT, WindowEvent.PRESS_BUTTON_A]


def test_pump_argument(sdl_events):
    assert sdl2_event_pump(None) is None  # nothing to append
    push(of_type(SDL_QUIT))
    with pytest.raises(AttributeError, match="'NoneType' object has no attribute 'append'"):
        sdl2_event_pump(None)
    with pytest.raises(TypeError, match=r"^Argument 'events' has incorrect type \(expected list, got tuple\)$"):
        sdl2_event_pump(())
    assert sdl2_event_pump([]) == []


# ---- a front with the window under the dummy driver ------------------------------------------------------


def test_front_runs_frames_and_hands_its_title_to_sdl(make_front):
    z = make_front(window_type="SDL2")
    z.set_emulation_speed(0)
    for _ in range(120):
        assert z.tick() is False
    assert z.frame_count == 120
    assert first_window()[2] == z.window_title and z.window_title.startswith("CPU/frame: ")
    z.window_title = "Zémno — ü"
    z.tick()
    assert SDL.SDL_GetWindowTitle(SDL.SDL_GetWindowFromID(1)) == "Zémno — ü".encode()


def test_a_none_title_is_reported_and_the_sdl_title_stays(make_front, unraisable):
    z = make_front(window_type="SDL2")
    z.set_emulation_speed(0)
    z.tick()
    z.window_title = "Zemno before"
    z.tick()
    z.window_title = None
    z.tick()
    assert first_window()[2] == "Zemno before"
    assert len(unraisable) == 1 and unraisable[0][0] == "zemno.plugins.vindara.WindowSDL2.set_title"
    assert isinstance(unraisable[0][1], AttributeError)


def test_front_reads_keys_and_focus_at_the_next_tick(make_front, monkeypatch):
    z = make_front(window_type="SDL2")
    push(key(SDL_KEYDOWN, 0x61), key(SDL_KEYUP, 0x7A), window_event(1, FOCUS_LOST), key(SDL_KEYDOWN, 0x71))
    monkeypatch.setitem(vindara.KEY_DOWN, 0x71, WindowEvent.PRESS_BUTTON_B)  # read when the event is
    z.tick()
    assert z.get_input() == [WindowEvent.PRESS_BUTTON_A, WindowEvent.STATE_SAVE, WindowEvent.WINDOW_UNFOCUS,
                             WindowEvent.PRESS_BUTTON_B]
    push(of_type(SDL_QUIT))
    assert z.tick() is True


def test_front_at_speed_one_is_paced(make_front):
    z = make_front(window_type="SDL2")
    z.tick()  # the first deadline is set from the clock
    start = time.perf_counter()
    for _ in range(12):
        z.tick()
    assert time.perf_counter() - start >= 11 / 60


def test_stop_twice_leaves_audio_and_a_second_front_opens_window_one(make_front):
    with_sound = make_front(window_type="headless", sound=True)
    assert SDL.SDL_WasInit(SDL_INIT_AUDIO)
    first = make_front(window_type="SDL2", scale=1)
    first.tick()
    first.stop(False)
    first.stop(False)
    assert not video_up() and first_window() is None
    assert SDL.SDL_WasInit(SDL_INIT_AUDIO)
    with_sound.tick()

    second = make_front(window_type="SDL2", scale=2)
    assert first_window()[:3] == (320, 288, "Zemno")
    push(window_event(1, FOCUS_GAINED))
    second.tick()
    assert second.get_input() == [WindowEvent.WINDOW_FOCUS]


def test_a_failed_sdl_set_up_is_a_warning_and_the_front_runs_on(make_front, monkeypatch, caplog):
    monkeypatch.setenv("SDL_VIDEODRIVER", "no_such_driver")
    with caplog.at_level(logging.WARNING, logger="zemno.plugins.vindara"):
        z = make_front(window_type="SDL2")
    assert [(r.levelname, r.getMessage()) for r in caplog.records if r.name == "zemno.plugins.vindara"] == [
        ("WARNING", "SDL could not start its video subsystem: no_such_driver not available")]
    assert not video_up()
    z.set_emulation_speed(0)
    for _ in range(3):
        assert z.tick() is False
    z.stop(False)


# ---- a real X server ---------------------------------------------------------------------------------------


@pytest.fixture
def picture_rom(make_rom):
    return make_rom(windowkit.PICTURE_PROGRAM, name="picture.gb", data=windowkit.PICTURE_DATA)


def test_under_x_the_window_shows_the_screen_scaled_and_the_fronts_title(xserver, picture_rom, tmp_path):
    child = windowkit.run_child(xserver, {"rom": picture_rom, "window_type": "SDL2", "scale": 2, "fronts": 1,
                                          "out": str(tmp_path)})
    assert child.returncode == 0, child.stderr
    [report] = json.loads((tmp_path / "report.json").read_text())
    assert report["opened"] and report["opened_as"] == "Zemno"
    screen = np.load(tmp_path / "screen0.npy")
    assert len(np.unique(screen.reshape(-1, 3), axis=0)) == 4  # the ROM drew its picture
    np.testing.assert_array_equal(np.load(tmp_path / "shot0.npy"), windowkit.scaled(screen, 2))
    assert report["window_title"] == report["front_title"]
    assert report["gone_after_stop"]
