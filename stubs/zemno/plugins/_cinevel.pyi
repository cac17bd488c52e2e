# nanobind 3.1.0 stub generator, Python 3.11
"""
The native base of zemno.plugins.cinevel.ScreenRecorder: the recording toggle and the frame per tick.
"""

import zemno.plugins.ostrade


class ScreenRecorder(zemno.plugins.ostrade.ZemnoPlugin):
    """
    The recording toggle and the frame per tick; the images are the subclass's.
    """

    def enabled(self) -> bool:
        """
        True: this plug-in takes part. The plug-in manager asks once, right after building it, and never calls a plug-in that answered False.
        """

    @property
    def recording(self) -> bool:
        """True while a recording runs."""

    @recording.setter
    def recording(self, value: object | None) -> None: ...
