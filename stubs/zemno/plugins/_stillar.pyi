# nanobind 3.1.0 stub generator, Python 3.11
import zemno.plugins.ostrade


class ScreenshotRecorder(zemno.plugins.ostrade.ZemnoPlugin):
    """The screenshot request; the image is the subclass's."""

    def enabled(self) -> bool: ...
