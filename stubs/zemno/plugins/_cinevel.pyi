# nanobind 3.1.0 stub generator, Python 3.11
import zemno.plugins.ostrade


class ScreenRecorder(zemno.plugins.ostrade.ZemnoPlugin):
    """
    The recording toggle and the frame per tick; the images are the subclass's.
    """

    def enabled(self) -> bool: ...

    @property
    def recording(self) -> bool:
        """True while a recording runs."""

    @recording.setter
    def recording(self, value: object | None) -> None: ...
