# nanobind 3.1.0 stub generator, Python 3.11
"""
The native base of zemno.plugins.stillar.ScreenshotRecorder: the screenshot request.
"""

import zemno.plugins.ostrade


class ScreenshotRecorder(zemno.plugins.ostrade.ZemnoPlugin):
    """The screenshot request; the image is the subclass's."""

    def enabled(self) -> bool:
        """
        True: this plug-in takes part. The plug-in manager asks once, right after building it, and never calls a plug-in that answered False.
        """
