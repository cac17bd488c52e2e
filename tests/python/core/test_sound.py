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


PALETTE = (0xFFFFFF, 0x999999, 0x555555, 0x000000)

# Both the unit alone and a machine with sound enabled raise SDL's message and
# make nothing when the device cannot be opened.
FAILING_CODE = """
import sys
from zemno.core.sound import Sound
from zemno.core.vostra import Motherboard
for make in (Sound, lambda: Motherboard(sys.argv[1], "zemno_fast", %r, False, True)):
    try:
        make()
    except RuntimeError as e:
        print(e)
    else:
        print("built")
""" % (PALETTE,)


def test_device_failure_names_sdl_message(make_rom):
    rom = make_rom()
    env = dict(os.environ, SDL_AUDIODRIVER="no-such-driver")
    out = subprocess.run([sys.executable, "-c", FAILING_CODE, rom], env=env, capture_output=True, text=True,
                         timeout=60)
    assert out.returncode == 0, out.stderr
    lines = out.stdout.splitlines()
    assert len(lines) == 2
    for message in lines:
        assert message.startswith("Could not open the audio device: ")
        assert "no-such-driver" in message


def test_motherboard_with_sound_through_dummy_driver(make_rom):
    from zemno.core import vostra

    mb = vostra.Motherboard(make_rom(), "zemno_fast", PALETTE, False, True)
    assert mb.getserial() == ""
