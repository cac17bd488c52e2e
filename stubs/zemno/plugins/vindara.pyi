# nanobind 3.1.0 stub generator, Python 3.11
"""
WindowSDL2, the SDL2 window (window_type "SDL2", the default), with its key tables KEY_DOWN and KEY_UP (SDL key symbol to event code) and the event pump sdl2_event_pump.
"""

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

    def __init__(self, zemno: object | None, vostra: object | None, zemno_argv: object | None) -> None:
        """
        Builds the window base and, when enabled, opens the SDL2 window at the scaled resolution.
        """

    def enabled(self) -> bool:
        """
        True when the option "window_type" is "SDL2" or None, or missing. The plug-in manager asks once, right after building it.
        """
