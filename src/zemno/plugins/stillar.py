"""Screenshot recorder: on SCREENSHOT_RECORD, the screen as a PNG file in the "screenshots" folder.

The request is found by the engine (``zemno.plugins._stillar``): a frame without one runs no Python.
"""
import logging

from zemno import plugins
from zemno.plugins import _stillar
from zemno.utils import WindowEvent  # noqa: F401 (scripts find the event codes here)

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


class ScreenshotRecorder(_stillar.ScreenshotRecorder):
    """Saves the screen as a PNG file on each SCREENSHOT_RECORD event (one per frame at most).

    The image is ``screen_image()``'s, so a coloured palette is saved with red and blue swapped."""

    def enabled(self):
        """True when Pillow is installed; without it, a warning says screenshots are disabled."""
        return plugins._pillow_enabled(Image, logger, LOG_MISSING_PILLOW, CONTEXT_ENABLED)

    def save(self, path=None):
        """Writes the current screen to path (default: screenshots/TITLE-time.png), in the format Pillow
        takes from its extension."""
        target = plugins._capture_path(FOLDER, self.zemno.cartridge_title(), TIME_PATTERN) if path is None else path
        screen = self.zemno.botsupport_manager().screen()
        plugins._save_image(screen.screen_image(), target)
        logger.info(LOG_SAVED.format(target))

    def _screenshot_requested(self):
        plugins._save_or_log(self, logger, LOG_SAVE_FAILED)
