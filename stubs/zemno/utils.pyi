# nanobind 3.1.0 stub generator, Python 3.11
"""
The utilities: window events (WindowEvent with its event codes, WindowEventMouse), the save-state byte streams (IntIOInterface, IntIOWrapper), STATE_VERSION and color_code.
"""



class WindowEvent:
    """An input or command event with one code."""

    def __init__(self, event: object) -> None:
        """
        An event of the code `event`; it compares equal to that bare code and hashes as it.
        """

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
    """
    An event code: an int that also answers `event`, as an event does. The class constants of WindowEvent are of this type.
    """

    @property
    def event(self) -> int: ...

    __slots__: tuple = ()

class WindowEventMouse(WindowEvent):
    """A mouse event with window and position."""

    def __init__(self, event: object, window_id: object = -1, mouse_x: object = -1, mouse_y: object = -1, mouse_button: object = -1) -> None:
        """
        A mouse event of the code `event` with the window's id, the pointer's position and the button; -1 where not known.
        """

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

    def __init__(self) -> None:
        """A stream whose write() and read() a subclass defines."""

    def write(self, byte: object | None) -> int:
        """
        Writes one byte (0 to 255) and returns how many were stored, 1 or 0; a subclass defines it.
        """

    def read(self) -> int:
        """Reads one byte; a subclass defines it."""

    def failed(self) -> bool:
        """
        True once a read ran past the end of the data or a write could not be stored; the base says False.
        """

    def flush(self) -> None:
        """Passes buffered bytes on; the base has none."""

    def read_16bit(self) -> int:
        """Two bytes read as one 16-bit number, low byte first."""

    def peek(self) -> int:
        """The next byte read() would give, or -1 at the end."""

    def write_16bit(self, value: object | None) -> None:
        """Writes `value` (0 to 0xFFFF) as two bytes, low byte first."""

class IntIOWrapper(IntIOInterface):
    """A buffered byte stream over a file-like object."""

    def __init__(self, file: object) -> None:
        """
        A stream over the binary file-like object `file`, moving bytes in blocks. The object's position ends where the stream stopped; from one that cannot seek, no byte beyond those read is taken.
        """

    @property
    def file(self) -> object:
        """The wrapped file-like object."""

def _log(arg0: str, arg1: int, arg2: str, /) -> None: ...

def _report_write_16bit(arg0: IntIOInterface, arg1: object, arg2: str, /) -> None: ...

def _replace_file(path: object, data: object) -> None:
    """
    Replaces the file at path with data (any bytes-like object): written beside it under a new name, synced and renamed over it (a link is followed, the mode kept); a failure leaves the old file as it was.
    """

STATE_VERSION: int = 9

def color_code(byte1: object, byte2: object, offset: object) -> int:
    """Colour number 0..3 of one tile-row pixel; pass bit 7 - x for pixel x."""
