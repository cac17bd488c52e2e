# nanobind 3.1.0 stub generator, Python 3.11
class WindowEvent:
    """An input or command event with one code."""

    def __init__(self, event: object) -> None: ...

    def __eq__(self, arg: object, /) -> object: ...

    def __ne__(self, arg: object, /) -> object: ...

    def __hash__(self) -> int: ...

    def __index__(self) -> int: ...

    def __int__(self) -> int: ...

    def __repr__(self) -> str: ...

    @property
    def event(self) -> int: ...

    @event.setter
    def event(self, value: object | None) -> None: ...

    QUIT: WindowEventCode = 0

    PRESS_ARROW_UP: WindowEventCode = 1

    PRESS_ARROW_DOWN: WindowEventCode = 2

    PRESS_ARROW_RIGHT: WindowEventCode = 3

    PRESS_ARROW_LEFT: WindowEventCode = 4

    PRESS_BUTTON_A: WindowEventCode = 5

    PRESS_BUTTON_B: WindowEventCode = 6

    PRESS_BUTTON_SELECT: WindowEventCode = 7

    PRESS_BUTTON_START: WindowEventCode = 8

    RELEASE_ARROW_UP: WindowEventCode = 9

    RELEASE_ARROW_DOWN: WindowEventCode = 10

    RELEASE_ARROW_RIGHT: WindowEventCode = 11

    RELEASE_ARROW_LEFT: WindowEventCode = 12

    RELEASE_BUTTON_A: WindowEventCode = 13

    RELEASE_BUTTON_B: WindowEventCode = 14

    RELEASE_BUTTON_SELECT: WindowEventCode = 15

    RELEASE_BUTTON_START: WindowEventCode = 16

    PRESS_SPEED_UP: WindowEventCode = 17

    RELEASE_SPEED_UP: WindowEventCode = 18

    STATE_SAVE: WindowEventCode = 19

    STATE_LOAD: WindowEventCode = 20

    PASS: WindowEventCode = 21

    SCREEN_RECORDING_TOGGLE: WindowEventCode = 22

    PAUSE: WindowEventCode = 23

    UNPAUSE: WindowEventCode = 24

    PAUSE_TOGGLE: WindowEventCode = 25

    PRESS_REWIND_BACK: WindowEventCode = 26

    PRESS_REWIND_FORWARD: WindowEventCode = 27

    RELEASE_REWIND_BACK: WindowEventCode = 28

    RELEASE_REWIND_FORWARD: WindowEventCode = 29

    WINDOW_FOCUS: WindowEventCode = 30

    WINDOW_UNFOCUS: WindowEventCode = 31

    _INTERNAL_TOGGLE_DEBUG: WindowEventCode = 32

    _INTERNAL_RENDERER_FLUSH: WindowEventCode = 33

    _INTERNAL_MOUSE: WindowEventCode = 34

    _INTERNAL_MARK_TILE: WindowEventCode = 35

    SCREENSHOT_RECORD: WindowEventCode = 36

class WindowEventCode(int):
    @property
    def event(self) -> int: ...

    __slots__: tuple = ()

class WindowEventMouse(WindowEvent):
    """A mouse event with window and position."""

    def __init__(self, event: object, window_id: object = -1, mouse_x: object = -1, mouse_y: object = -1, mouse_button: object = -1) -> None: ...

    @property
    def window_id(self) -> int: ...

    @window_id.setter
    def window_id(self, value: object | None) -> None: ...

    @property
    def mouse_x(self) -> int: ...

    @mouse_x.setter
    def mouse_x(self, value: object | None) -> None: ...

    @property
    def mouse_y(self) -> int: ...

    @mouse_y.setter
    def mouse_y(self, value: object | None) -> None: ...

    @property
    def mouse_button(self) -> int: ...

    @mouse_button.setter
    def mouse_button(self, value: object | None) -> None: ...

class IntIOInterface:
    """A byte stream for state blocks."""

    def __init__(self) -> None: ...

    def write(self, byte: object | None) -> int: ...

    def read(self) -> int: ...

    def failed(self) -> bool: ...

    def flush(self) -> None: ...

    def read_16bit(self) -> int: ...

    def peek(self) -> int:
        """The next byte read() would give, or -1 at the end."""

    def write_16bit(self, value: object | None) -> None: ...

class IntIOWrapper(IntIOInterface):
    """A buffered byte stream over a file-like object."""

    def __init__(self, file: object) -> None: ...

    @property
    def file(self) -> object: ...

def _log(arg0: str, arg1: int, arg2: str, /) -> None: ...

def _report_write_16bit(arg0: IntIOInterface, arg1: object, arg2: str, /) -> None: ...

def _replace_file(path: object, data: object) -> None:
    """
    Replaces the file at path with data (any bytes-like object): written beside it under a new name, synced and renamed over it (a link is followed, the mode kept); a failure leaves the old file as it was.
    """

STATE_VERSION: int = 9

def color_code(byte1: object, byte2: object, offset: object) -> int:
    """Colour number 0..3 of one tile-row pixel; pass bit 7 - x for pixel x."""
