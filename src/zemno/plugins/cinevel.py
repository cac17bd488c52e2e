"""Screen recorder: while a recording runs, one frame of the screen per tick; the toggle that ends it writes
every frame into one looping GIF in the "recordings" folder.

The toggle and the frame per tick are the engine's (``zemno.plugins._cinevel``): a frame without the toggle,
while no recording runs, runs no Python.
"""
import logging

from zemno import plugins
from zemno.plugins import _cinevel
from zemno.utils import WindowEvent  # noqa: F401 (scripts find the event codes here)

try:
    from PIL import Image
except ImportError:
    Image = None

logger = logging.getLogger("zemno.plugins.cinevel")

FPS = 60
FOLDER = "recordings"
TIME_PATTERN = "-%Y.%m.%d-%H.%M.%S.gif"

CONTEXT_ENABLED = "zemno.plugins.cinevel.ScreenRecorder.enabled"
LOG_MISSING_PILLOW = 'zemno.plugins.cinevel: Missing dependency "Pillow". Recording disabled'
LOG_STARTED = "ScreenRecorder started"
LOG_SAVING = "ScreenRecorder saving..."
LOG_SAVED = "Screen recording saved in {}"
LOG_NO_FRAMES = "Screen recording failed: no frames"
LOG_SAVE_FAILED = "Screen recording could not be saved: %s"


def frame_duration(fps):
    """Milliseconds per frame for fps, rounded to a multiple of 10 (ties to even) as GIF players count."""
    return int(round(1000 / fps, -1))


class ScreenRecorder(_cinevel.ScreenRecorder):
    """Records the screen into an animated GIF between two SCREEN_RECORDING_TOGGLE events.

    The frames are those of ``screen_image()``, so a coloured palette is recorded with red and blue swapped."""

    def __init__(self, zemno, vostra, zemno_argv, /):
        """Builds the plug-in base, not recording, with no frames."""
        super().__init__(zemno, vostra, zemno_argv)
        self.recording = False
        self.frames = []

    @property
    def frames(self):
        """The captured frames, oldest first: Pillow images."""
        return self._frames

    @frames.setter
    def frames(self, value):
        # Each tick of a recording appends to it.
        if not isinstance(value, list):
            raise TypeError(f"Expected list, got {type(value).__name__}")
        self._frames = value

    def enabled(self):
        """True when Pillow is installed; without it, a warning says recording is disabled."""
        return plugins._pillow_enabled(Image, logger, LOG_MISSING_PILLOW, CONTEXT_ENABLED)

    def add_frame(self, frame):
        """Adds frame, a Pillow image, to the recording."""
        self._frames.append(frame.convert("RGBA"))

    def save(self, path=None, fps=FPS):
        """Writes the frames so far to path (default: recordings/TITLE-time.gif) at fps frames per second
        and starts a new, empty list of frames. On an error the frames are kept for the next save."""
        logger.info(LOG_SAVING)
        target = plugins._capture_path(FOLDER, self.zemno.cartridge_title(), TIME_PATTERN) if path is None else path
        frames = self._frames
        if frames:
            plugins._save_image(frames[0], target, save_all=True, interlace=False, loop=0, optimize=True,
                                append_images=frames[1:], duration=frame_duration(fps))
            logger.info(LOG_SAVED.format(target))
        else:
            logger.error(LOG_NO_FRAMES)
        self.frames = []

    def _recording_started(self):
        logger.info(LOG_STARTED)

    def _add_screen(self):
        self.add_frame(self.zemno.botsupport_manager().screen().screen_image())

    def _recording_stopped(self):
        # The frames stay for the next save when this one fails.
        plugins._save_or_log(self, logger, LOG_SAVE_FAILED)
