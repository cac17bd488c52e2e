# nanobind 3.1.0 stub generator, Python 3.11
"""
The sound unit and its four channels; SOUND_DESYNC_THRESHOLD is how many frames of sound may wait in the audio queue before it is dropped, CPU_FREQ the machine's clocks per second.
"""



SOUND_DESYNC_THRESHOLD: int = 5

CPU_FREQ: int = 4213440

class Sound:
    """
    The sound unit: its registers at 0xFF10 to 0xFF3F and the four channels.
    """

    def __init__(self) -> None:
        """A sound unit that plays through the default SDL2 audio device."""

    def stop(self) -> None:
        """Closes the audio device; the channels go on running without output."""

class ToneChannel:
    """Second sound channel--simple square wave, no sweep"""

    def __init__(self) -> None:
        """A silent second channel: a square wave without sweep."""

class SweepChannel(ToneChannel):
    def __init__(self) -> None:
        """A silent first channel: a square wave with a frequency sweep."""

class WaveChannel:
    """Third sound channel--sample-based playback"""

    def __init__(self) -> None:
        """
        A silent third channel: 32 four-bit samples played from its wave table.
        """

class NoiseChannel:
    """Fourth sound channel--white noise generator"""

    def __init__(self) -> None:
        """A silent fourth channel: noise from a linear-feedback shift register."""
