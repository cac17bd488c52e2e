"""Input recorder: the events and the screen of every frame with input, written when the
emulator stops into the replay file beside the ROM.

The replay file is one zlib stream of ASCII JSON: ``[records, rom_digest, state]``, where each
record is ``[frame_count, [event codes], screen]``, the screen being the 144 x 160 x 3 bytes of
the screen view (channels in blue, green, red order) in Base64; ``rom_digest`` is the Base64 SHA-256 of the ROM file and ``state``
the Base64 content of the state file loaded at start, or null.
"""
import base64
import hashlib
import io
import json
import logging
import zlib

from zemno.plugins.ostrade import ZemnoPlugin, _report_error
from zemno.utils import _replace_file

logger = logging.getLogger("zemno.plugins.echoval")

REPLAY_SUFFIX = ".replay"

CONTEXT_ENABLED = "zemno.plugins.echoval.RecordReplay.enabled"
CONTEXT_STOP = "zemno.plugins.echoval.RecordReplay.stop"
LOG_NO_LOADSTATE = ("To replay input consistently later, it is recommended to load a state at boot. "
                    "This will beembedded into the .replay file.")
LOG_RECORDING = "Recording event inputs"
MSG_EXPECTED_LIST = "Expected list, got {}"


def _b64(data):
    return base64.b64encode(data).decode("ascii")


def save_replay(rom, loadstate, replay_file, recorded_input):
    """Writes the replay file `replay_file`: the records, the digest of the ROM file `rom` and
    the content of the state file `loadstate` (none for no state)."""
    with open(rom, "rb") as f:
        b64_romhash = _b64(hashlib.sha256(f.read()).digest())
    b64_state = None
    if loadstate is not None:
        with open(loadstate, "rb") as f:
            b64_state = _b64(f.read())
    recorded_data = io.StringIO()
    json.dump([recorded_input, b64_romhash, b64_state], recorded_data)
    # Encoded and compressed in full before the file is touched; a failed write keeps the old file.
    _replace_file(replay_file, zlib.compress(recorded_data.getvalue().encode("ascii")))


class RecordReplay(ZemnoPlugin):
    """Records the input of every frame and writes it into ROM.replay at stop."""

    argv = [("--record-input", {"action": "store_true", "help": "Record user input and save to a file (internal use)"})]

    _recorded_input = None

    def __init__(self, zemno, vostra, zemno_argv, /):
        """Builds the plug-in base; when enabled, starts an empty list of records, with a warning when the
        option "loadstate" names no state: a replay is consistent only from a state loaded at start."""
        super().__init__(zemno, vostra, zemno_argv)
        if not self.enabled():
            return
        if not zemno_argv.get("loadstate"):
            logger.warning(LOG_NO_LOADSTATE)
        logger.info(LOG_RECORDING)
        self._recorded_input = []

    @property
    def recorded_input(self):
        """The records (frame number, event codes, screen in Base64) in the order they were made."""
        return self._recorded_input

    @recorded_input.setter
    def recorded_input(self, value):
        if value is not None and type(value) is not list:
            raise TypeError(MSG_EXPECTED_LIST.format(type(value).__name__))
        self._recorded_input = value

    @recorded_input.deleter
    def recorded_input(self):
        self._recorded_input = None

    def enabled(self):
        """True when the option "record_input" is set; an error is reported and answers False."""
        try:
            return bool(self.zemno_argv.get("record_input"))
        except Exception:
            _report_error(CONTEXT_ENABLED)
            return False

    def handle_events(self, events):
        """Records a frame that has events (its number, the codes and the screen) and returns `events`."""
        if not events:
            return events
        records = self._recorded_input
        # A script took the list away: nothing is recorded until it sets one again.
        if records is None:
            return events
        frame = self.zemno.frame_count
        codes = [e.event for e in events]
        screen = self.zemno.botsupport_manager().screen().screen_ndarray()
        records.append((frame, codes, _b64(screen.tobytes())))
        return events

    def stop(self):
        """Writes the records, the ROM's digest and the state loaded at start into the ROM path + ".replay";
        an error is reported through the unraisable hook."""
        try:
            rom = self.zemno.gamerom_file
            save_replay(rom, self.zemno_argv.get("loadstate"), rom + REPLAY_SUFFIX, self._recorded_input)
        except Exception:
            _report_error(CONTEXT_STOP)
