# nanobind 3.1.0 stub generator, Python 3.11
"""
WindowOpenGL, the GLUT window drawn with OpenGL (window_type "OpenGL"); opengl_enabled says whether this build has OpenGL and freeglut.
"""

import logging

import zemno.plugins.ostrade


logger: logging.Logger = ...

opengl_enabled: bool

ROWS: int = 144

COLS: int = 160

class WindowOpenGL(zemno.plugins.ostrade.ZemnoWindowPlugin):
    """
    Shows the screen in a GLUT window drawn with OpenGL and reads the keyboard.
    """

    def __init__(self, zemno: object | None, vostra: object | None, zemno_argv: object | None) -> None:
        """
        Builds the window base and, when enabled, opens the GLUT window at the scaled resolution.
        """

    def enabled(self) -> bool:
        """
        True when the option "window_type" is "OpenGL" and the build has OpenGL; without it, logs an error once and answers False. The plug-in manager asks once, right after building it.
        """

    def _gldraw(self) -> None: ...

    def _glreshape(self, width: object | None, height: object | None) -> None: ...

    def _key(self, c: object | None, x: object | None, y: object | None) -> None: ...

    def _keyUp(self, c: object | None, x: object | None, y: object | None) -> None: ...

    def _spec(self, c: object | None, x: object | None, y: object | None) -> None: ...

    def _specUp(self, c: object | None, x: object | None, y: object | None) -> None: ...
