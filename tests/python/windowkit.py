"""What the window tests need: a ROM that shows a known picture, a private Xvfb server, a look at the
windows it shows (through libX11 and Pillow), and a child process that runs fronts with a real window.

The C++ twin of the server is tests/cpp/xvfb.hpp. The server picks a free display number itself
(-displayfd), so tests running side by side never collide.

Run as a script, this file is the child: ``python windowkit.py SPEC_JSON`` (see `run_scene`).
"""
import contextlib
import ctypes
import ctypes.util
import json
import os
import select
import shutil
import subprocess
import sys
import time

import numpy as np

# Colours 0 to 3 of the picture ROM (the front's "color_palette").
PALETTE = (0xE01020, 0x20C040, 0x3050F0, 0xF0E070)

# The picture: 4 tiles (0 to 2 of one colour each, 3 a diagonal of colour 3 on colour 0) in a
# background map whose blocks change every 3 rows and 5 columns, so that a flip, a mirror or a shift
# of the picture shows.
TILE_DATA_ADDR = 0x1000
TILE_MAP_ADDR = 0x2000
_TILES = (bytes(16) + bytes([0xFF, 0x00] * 8) + bytes([0x00, 0xFF] * 8)
          + bytes(b for row in range(8) for b in (0x80 >> row,) * 2))
_MAP = bytes(((row // 3) + (col // 5)) % 4 for row in range(18) for col in range(32))


def _copy(src, dst, count):
    """LD DE,src; LD HL,dst; LD BC,count; loop: LD A,(DE); LD (HL+),A; INC DE; DEC BC; LD A,B; OR C; JR NZ,loop"""
    return bytes([0x11, src & 0xFF, src >> 8, 0x21, dst & 0xFF, dst >> 8, 0x01, count & 0xFF, count >> 8,
                  0x1A, 0x22, 0x13, 0x0B, 0x78, 0xB1, 0x20, 0xF8])


# LCD off; tiles to 0x8000 and the map to 0x9800; BGP 0xE4 (colour n shows palette colour n); LCD and
# background on; then loop for ever.
PICTURE_PROGRAM = (bytes([0xAF, 0xE0, 0x40]) + _copy(TILE_DATA_ADDR, 0x8000, len(_TILES))
                   + _copy(TILE_MAP_ADDR, 0x9800, len(_MAP))
                   + bytes([0x3E, 0xE4, 0xE0, 0x47, 0x3E, 0x91, 0xE0, 0x40, 0x18, 0xFE]))
PICTURE_DATA = {TILE_DATA_ADDR: _TILES, TILE_MAP_ADDR: _MAP}


def screen_rgb(z):
    """The front's screen buffer as a ROWS x COLS x 3 array of red, green and blue."""
    words = np.frombuffer(z.botsupport_manager().screen().raw_screen_buffer(), dtype=np.uint32).reshape(144, 160)
    return np.stack([(words >> 24) & 0xFF, (words >> 16) & 0xFF, (words >> 8) & 0xFF], axis=-1).astype(np.uint8)


def scaled(picture, scale):
    """The picture enlarged `scale` times, each pixel a square."""
    return picture.repeat(scale, axis=0).repeat(scale, axis=1)


# ---- the X server ---------------------------------------------------------------------------------

# How long, in seconds, the child waits for the server or a window to catch up: generous, as a loaded
# machine slows both, and a passing test never waits it out.
PATIENCE = 30


class XServer:
    """Debian's Xvfb on a display number of its own choosing; `display` is ":N"."""

    def __init__(self, screen="800x600x24"):
        read_end, write_end = os.pipe()
        try:
            self._process = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-nolisten", "tcp", "-br"],
                pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        finally:
            os.close(write_end)
        number = b""
        try:
            # The server writes its display number once it accepts clients.
            while not number.endswith(b"\n") and select.select([read_end], [], [], 60)[0]:
                chunk = os.read(read_end, 16)
                if not chunk:
                    break
                number += chunk
        finally:
            os.close(read_end)
        if not number.strip().isdigit():
            self.stop()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number.strip().decode()

    def stop(self):
        if self._process.poll() is None:
            self._process.terminate()
            self._process.wait(10)


def xvfb_available():
    return shutil.which("Xvfb") is not None and ctypes.util.find_library("X11") is not None


class _Attributes(ctypes.Structure):
    # XWindowAttributes
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class _KeyEvent(ctypes.Structure):
    # XKeyEvent
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("root", ctypes.c_ulong),
                ("subwindow", ctypes.c_ulong), ("time", ctypes.c_ulong), ("x", ctypes.c_int), ("y", ctypes.c_int),
                ("x_root", ctypes.c_int), ("y_root", ctypes.c_int), ("state", ctypes.c_uint),
                ("keycode", ctypes.c_uint), ("same_screen", ctypes.c_int)]


class _Event(ctypes.Union):
    # XEvent: 24 longs whatever the kind
    _fields_ = [("key", _KeyEvent), ("pad", ctypes.c_long * 24)]


_IS_VIEWABLE = 2
_KEY_PRESS, _KEY_RELEASE = 2, 3
_KEY_PRESS_MASK, _KEY_RELEASE_MASK = 1, 2
_x11 = None
_ignore_errors = None


def _lib():
    global _x11, _ignore_errors
    if _x11 is None:
        x = ctypes.CDLL(ctypes.util.find_library("X11"))
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                 ctypes.POINTER(ctypes.c_uint)]
        x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(_Attributes)]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XGetWindowProperty.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long, ctypes.c_int,
            ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
            ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XMoveWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XSetErrorHandler.restype = ctypes.c_void_p
        x.XSetErrorHandler.argtypes = [ctypes.c_void_p]
        x.XDisplayKeycodes.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
        x.XGetKeyboardMapping.restype = ctypes.POINTER(ctypes.c_ulong)
        x.XGetKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int, ctypes.POINTER(ctypes.c_int)]
        x.XChangeKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                             ctypes.POINTER(ctypes.c_ulong), ctypes.c_int]
        x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(_Event)]
        _ignore_errors = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda display, event: 0)
        _x11 = x
    return _x11


@contextlib.contextmanager
def _errors_ignored(x, display):
    """Ignores X errors inside: a window of another client can go between two requests, and the error
    would otherwise end the process. The handler is the process's, and the fronts' own X code (SDL,
    GLUT) in the child may set theirs, so it is put in place for each look and put back after."""
    x.XSync(display, 0)
    previous = x.XSetErrorHandler(ctypes.cast(_ignore_errors, ctypes.c_void_p))
    try:
        yield
    finally:
        x.XSync(display, 0)
        x.XSetErrorHandler(previous)


class Display:
    """A client connection to an X server, for looking at its top-level windows."""

    def __init__(self, name):
        self.name = name
        self._x = _lib()
        self._display = self._x.XOpenDisplay(name.encode())
        if not self._display:
            raise RuntimeError("cannot open display " + name)

    def close(self):
        if self._display:
            self._x.XCloseDisplay(self._display)
            self._display = None

    def windows(self):
        """The viewable top-level windows: dicts of id, x, y, width, height and name (the title)."""
        x, d = self._x, self._display
        with _errors_ignored(x, d):
            root, parent = ctypes.c_ulong(), ctypes.c_ulong()
            children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
            if not x.XQueryTree(d, x.XDefaultRootWindow(d), ctypes.byref(root), ctypes.byref(parent),
                                ctypes.byref(children), ctypes.byref(count)):
                return []
            ids = [children[i] for i in range(count.value)]
            if children:
                x.XFree(children)
            found = []
            for window in ids:
                a = _Attributes()
                if not x.XGetWindowAttributes(d, window, ctypes.byref(a)) or a.map_state != _IS_VIEWABLE:
                    continue
                found.append({"id": window, "x": a.x, "y": a.y, "width": a.width, "height": a.height,
                              "name": self._title(window)})
            return found

    def _title(self, window):
        """The window's title: _NET_WM_NAME (UTF-8), else WM_NAME; None without either."""
        x, d = self._x, self._display
        for name, encoding in ((b"_NET_WM_NAME", "utf-8"), (b"WM_NAME", "latin-1")):
            kind, size, count, left = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong()
            data = ctypes.c_void_p()
            atom = x.XInternAtom(d, name, 0)
            if x.XGetWindowProperty(d, window, atom, 0, 4096, 0, 0, ctypes.byref(kind), ctypes.byref(size),
                                    ctypes.byref(count), ctypes.byref(left), ctypes.byref(data)) != 0:
                continue
            text = ctypes.string_at(data, count.value) if data and size.value == 8 else None
            if data:
                x.XFree(data)
            if text is not None:
                return text.decode(encoding)
        return None

    def window_of_size(self, width, height):
        for w in self.windows():
            if (w["width"], w["height"]) == (width, height):
                return w
        return None

    def move_onto_screen(self, window):
        """Puts a window at the screen's top-left corner (there is no window manager to place it)."""
        with _errors_ignored(self._x, self._display):
            self._x.XMoveWindow(self._display, window["id"], 0, 0)

    def map_key(self, keysym):
        """Gives `keysym` to a keycode that has none, so that keys the layout lacks can be sent; returns it."""
        x, d = self._x, self._display
        low, high, per = ctypes.c_int(), ctypes.c_int(), ctypes.c_int()
        x.XDisplayKeycodes(d, ctypes.byref(low), ctypes.byref(high))
        count = high.value - low.value + 1
        symbols = x.XGetKeyboardMapping(d, low.value, count, ctypes.byref(per))
        try:
            keycode = next(low.value + i for i in reversed(range(count))
                           if not any(symbols[i * per.value + j] for j in range(per.value)))
        finally:
            x.XFree(symbols)
        x.XChangeKeyboardMapping(d, keycode, 1, (ctypes.c_ulong * 1)(keysym), 1)
        x.XSync(d, 0)
        return keycode

    def send_key(self, window, keycode, press):
        """Sends the window a press (or release) of the key `keycode`."""
        x, d = self._x, self._display
        event = _Event()
        key = event.key
        key.type = _KEY_PRESS if press else _KEY_RELEASE
        key.display, key.window, key.root = d, window["id"], x.XDefaultRootWindow(d)
        key.keycode, key.same_screen = keycode, 1
        x.XSendEvent(d, window["id"], 1, _KEY_PRESS_MASK if press else _KEY_RELEASE_MASK, ctypes.byref(event))
        x.XSync(d, 0)

    def grab(self, window):
        """What the server shows in the window's area, as rows x columns x (red, green, blue)."""
        from PIL import ImageGrab

        box = (window["x"], window["y"], window["x"] + window["width"], window["y"] + window["height"])
        return np.asarray(ImageGrab.grab(bbox=box, xdisplay=self.name).convert("RGB"))


# ---- the child: fronts with a real window ---------------------------------------------------------


def _until(done, step=None):
    """Runs `step` (if any) and tests `done` until it holds or PATIENCE runs out; returns its last answer."""
    deadline = time.monotonic() + PATIENCE
    while True:
        if step:
            step()
        answer = done()
        if answer or time.monotonic() > deadline:
            return answer
        time.sleep(0.01)


def run_scene(spec):
    """Runs spec["fronts"] fronts one after the other in this process, each with the window
    spec["window_type"] at spec["scale"] on the picture ROM spec["rom"], under the X server in DISPLAY.
    For each it saves in spec["out"] what the window showed and the screen buffer (shot<i>.npy,
    screen<i>.npy) and reports in report.json the window's title when it opened and once the front's
    title reached it, the events that script-called keyboard callbacks of an OpenGL window delivered,
    and whether the window was gone after two stops."""
    from zemno import Zemno

    display = Display(os.environ["DISPLAY"])
    scale = spec["scale"]
    width, height = 160 * scale, 144 * scale
    report = []
    for index in range(spec["fronts"]):
        z = Zemno(spec["rom"], primeva_file="zemno_fast", window_type=spec["window_type"], scale=scale,
                  color_palette=PALETTE)
        z.set_emulation_speed(0)
        entry = {"opened": False}
        report.append(entry)
        window = _until(lambda: display.window_of_size(width, height), z.tick)
        if window:
            entry["opened"] = True
            entry["opened_as"] = window["name"]
            display.move_onto_screen(window)
            window = display.window_of_size(width, height)
            shot = []

            def shows_screen():
                shot[:] = [display.grab(window)]
                return np.array_equal(shot[0], scaled(screen_rgb(z), scale))

            # Frames until the server shows what was drawn (the window maps asynchronously).
            _until(shows_screen, z.tick)
            np.save(os.path.join(spec["out"], f"shot{index}.npy"), shot[0])
            np.save(os.path.join(spec["out"], f"screen{index}.npy"), screen_rgb(z))
            for _ in range(60):  # the front makes its own title every 60th frame
                z.tick()
            entry["front_title"] = z.window_title

            def title():
                shown = display.window_of_size(width, height)
                return shown and shown["name"]

            _until(lambda: title() == z.window_title)
            entry["window_title"] = title()
            if spec["window_type"] == "OpenGL":
                keys = z.plugin_manager.lucerno
                keys._key(b"a", 0, 0)
                keys._keyUp(b"z", 0, 0)
                keys._spec(101, 0, 0)
                keys._key(b"q", 0, 0)
                z.tick()
                entry["keys"] = [int(e) for e in z.get_input()]
        z.stop(False)
        z.stop(False)
        entry["gone_after_stop"] = _until(lambda: display.window_of_size(width, height) is None)
    display.close()
    with open(os.path.join(spec["out"], "report.json"), "w") as f:
        json.dump(report, f)


def run_key_scene(spec):
    """Opens an OpenGL window on the ROM spec["rom"] under the X server in DISPLAY, gives the key symbol
    spec["keysym"] a key, presses and releases it in the window, and reports in spec["out"]/report.json
    what the host's unraisable hook received (context, exception type and, for a decoding error, its
    fields) and the events handed over."""
    from zemno import Zemno

    display = Display(os.environ["DISPLAY"])
    keycode = display.map_key(spec["keysym"])  # before the window's own connection reads the keyboard map
    reports = []
    sys.unraisablehook = lambda info: reports.append(info)
    z = Zemno(spec["rom"], primeva_file="zemno_fast", window_type="OpenGL", scale=1)
    z.set_emulation_speed(0)
    window = _until(lambda: display.window_of_size(160, 144), z.tick)
    events = []
    if window:
        display.send_key(window, keycode, press=True)
        display.send_key(window, keycode, press=False)

        def step():
            z.tick()
            events.extend(int(e) for e in z.get_input())

        _until(lambda: len(reports) >= 2, step)
    found = [{"where": info.object, "type": type(info.exc_value).__name__, "message": str(info.exc_value),
              **({"encoding": info.exc_value.encoding, "object": list(info.exc_value.object),
                  "start": info.exc_value.start, "end": info.exc_value.end, "reason": info.exc_value.reason}
                 if isinstance(info.exc_value, UnicodeDecodeError) else {})} for info in reports]
    z.stop(False)
    display.close()
    with open(os.path.join(spec["out"], "report.json"), "w") as f:
        json.dump({"opened": bool(window), "reports": found, "events": events}, f)


def run_child(display, spec, timeout=120):
    """Runs `run_key_scene(spec)` when spec["scene"] is "keys", else `run_scene(spec)`, in a new interpreter
    under `display`; returns the completed process."""
    import zemno

    env = dict(os.environ, DISPLAY=display, SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="dummy")
    env["PYTHONPATH"] = os.pathsep.join([os.path.dirname(os.path.dirname(zemno.__file__)), env.get("PYTHONPATH", "")])
    return subprocess.run([sys.executable, __file__, json.dumps(spec)], env=env, capture_output=True, text=True,
                          timeout=timeout)


if __name__ == "__main__":
    spec = json.loads(sys.argv[1])
    run_key_scene(spec) if spec.get("scene") == "keys" else run_scene(spec)
