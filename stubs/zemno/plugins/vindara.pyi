# nanobind 3.1.0 stub generator, Python 3.11
import zemno.plugins.ostrade


ROWS: int = 144

COLS: int = 160

KEY_DOWN: dict = ...

KEY_UP: dict = ...

def sdl2_event_pump(events: object | None) -> object:
    """
    Appends a window event for each pending SDL event it translates to `events` and returns it.
    """

class WindowSDL2(zemno.plugins.ostrade.ZemnoWindowPlugin):
    """
    Shows the screen in an SDL2 window, paces the frames and reads keyboard, mouse and focus.
    """

    def __init__(self, zemno: object | None, vostra: object | None, zemno_argv: object | None) -> None: ...

    def enabled(self) -> bool: ...
