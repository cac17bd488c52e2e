"""Screen recorder: while a recording runs, one frame of the screen per tick; the toggle that
ends it writes every frame into one looping GIF in the "recordings" folder."""
import logging

from zemno.plugins import _capture_path, _library_enabled
from zemno.plugins.ostrade import ZemnoPlugin, _report_error
from zemno.utils import WindowEvent

try:
    from PIL import Image
except ImportError:
    Image = None

logger = logging.getLogger("zemno.plugins.cinevel")

FPS = 60
FOLDER = "recordings"
TIME_PATTERN = "-%Y.%m.%d-%H.%M.%S.gif"

CONTEXT_ENABLED = "zemno.plugins.cinevel.ScreenRecorder.enabled"
CONTEXT_POST_TICK = "zemno.plugins.cinevel.ScreenRecorder.post_tick"
LOG_MISSING_PILLOW = 'zemno.plugins.cinevel: Missing dependency "Pillow". Recording disabled'
LOG_STARTED = "ScreenRecorder started"
LOG_SAVING = "ScreenRecorder saving..."
LOG_SAVED = "Screen recording saved in {}"
LOG_NO_FRAMES = "Screen recording failed: no frames"
LOG_SAVE_FAILED = "Screen recording could not be saved: %s"


def frame_duration(fps):
    """Milliseconds per frame for `fps`, rounded to a multiple of 10 (ties to even) as GIF players count."""
    return int(round(1000 / fps, -1))


class ScreenRecorder(ZemnoPlugin):
    """Records the screen into an animated GIF between two SCREEN_RECORDING_TOGGLE events."""

    def __init__(self, zemno, vostra, zemno_argv, /):
        super().__init__(zemno, vostra, zemno_argv)
        self.recording = False
        self.frames = []

    def enabled(self):
        return _library_enabled(Image, logger, LOG_MISSING_PILLOW, CONTEXT_ENABLED)

    def handle_events(self, events):
        for event in events:
            if event == WindowEvent.SCREEN_RECORDING_TOGGLE:
                was_recording = self.recording
                self.recording = not was_recording
                if was_recording:
                    # The frames stay for the next save; the toggle is spent, so
                    # the recording stays stopped and the frame goes on.
                    try:
                        self.save()
                    except Exception as error:
                        logger.error(LOG_SAVE_FAILED, error)
                else:
                    logger.info(LOG_STARTED)
                break
        return events

    def post_tick(self):
        if not self.recording:
            return
        try:
            add_frame = self.add_frame
            add_frame(self.zemno.botsupport_manager().screen().screen_image())
        except Exception:
            _report_error(CONTEXT_POST_TICK)

    def add_frame(self, frame):
        """Adds `frame`, a Pillow image, to the recording."""
        self.frames.append(frame.convert("RGBA"))

    def save(self, path=None, fps=FPS):
        """Writes the frames so far to `path` (default: recordings/TITLE-time.gif) at `fps` frames
        per second and starts a new, empty list of frames."""
        logger.info(LOG_SAVING)
        if path is None:
            path = _capture_path(FOLDER, self.zemno.cartridge_title(), TIME_PATTERN)
        if self.frames:
            self.frames[0].save(
                path,
                save_all=True,
                interlace=False,
                loop=0,
                optimize=True,
                append_images=self.frames[1:],
                duration=frame_duration(fps),
            )
            logger.info(LOG_SAVED.format(path))
        else:
            logger.error(LOG_NO_FRAMES)
        self.frames = []
