import os
import subprocess
import sys

import pytest

from zemno.core import sound


def test_constants():
    assert sound.SOUND_DESYNC_THRESHOLD == 5
    assert sound.CPU_FREQ == 4213440


@pytest.mark.parametrize(
    "cls, doc",
    [
        (sound.ToneChannel, "Second sound channel--simple square wave, no sweep"),
        (sound.SweepChannel, None),
        (sound.WaveChannel, "Third sound channel--sample-based playback"),
        (sound.NoiseChannel, "Fourth sound channel--white noise generator"),
    ],
)
def test_channel_constructors_and_docstrings(cls, doc):
    assert isinstance(cls(), cls)
    assert cls.__doc__ == doc


def test_sweep_channel_is_a_tone_channel():
    assert isinstance(sound.SweepChannel(), sound.ToneChannel)


def test_sound_plays_through_dummy_driver_and_stops_twice():
    unit = sound.Sound()
    unit.stop()
    unit.stop()
    # Fields and register operations stay internal.
    assert not hasattr(unit, "clock")
    assert not hasattr(unit, "get")


def test_device_failure_names_sdl_message():
    env = dict(os.environ, SDL_AUDIODRIVER="no-such-driver")
    code = "from zemno.core.sound import Sound\ntry:\n    Sound()\nexcept RuntimeError as e:\n    print(e)\n"
    out = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True, timeout=60)
    assert out.returncode == 0, out.stderr
    message = out.stdout.strip()
    assert message.startswith("Could not open the audio device: ")
    assert "no-such-driver" in message
