"""Screenshot recorder: on SCREENSHOT_RECORD, the screen as a PNG file in the "screenshots" folder."""
import logging

from zemno.plugins import _capture_path, _library_enabled
from zemno.plugins.ostrade import ZemnoPlugin
from zemno.utils import WindowEvent

try:
    from PIL import Image
except ImportError:
    Image = None

logger = logging.getLogger("zemno.plugins.stillar")

FOLDER = "screenshots"
TIME_PATTERN = "-%Y.%m.%d-%H.%M.%S.png"

CONTEXT_ENABLED = "zemno.plugins.stillar.ScreenshotRecorder.enabled"
LOG_MISSING_PILLOW = 'zemno.plugins.stillar: Missing dependency "Pillow". Screenshots disabled'
LOG_SAVED = "Screenshot saved in {}"
LOG_SAVE_FAILED = "Screenshot could not be saved: %s"


class ScreenshotRecorder(ZemnoPlugin):
    """Saves the screen as a PNG file on each SCREENSHOT_RECORD event (one per frame at most)."""

    def enabled(self):
        return _library_enabled(Image, logger, LOG_MISSING_PILLOW, CONTEXT_ENABLED)

    def handle_events(self, events):
        for event in events:
            if event == WindowEvent.SCREENSHOT_RECORD:
                # A shot that cannot be written is logged; the request is spent
                # and the frame goes on, so a full disk does not stop the run.
                try:
                    self.save()
                except Exception as error:
                    logger.error(LOG_SAVE_FAILED, error)
                break
        return events

    def save(self, path=None):
        """Writes the current screen to `path` (default: screenshots/TITLE-time.png)."""
        if path is None:
            path = _capture_path(FOLDER, self.zemno.cartridge_title(), TIME_PATTERN)
        self.zemno.botsupport_manager().screen().screen_image().save(path)
        logger.info(LOG_SAVED.format(path))
