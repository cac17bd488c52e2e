# nanobind 3.1.0 stub generator, Python 3.11
SOUND_DESYNC_THRESHOLD: int = 5

CPU_FREQ: int = 4213440

class Sound:
    def __init__(self) -> None: ...

    def stop(self) -> None: ...

class ToneChannel:
    """Second sound channel--simple square wave, no sweep"""

    def __init__(self) -> None: ...

class SweepChannel(ToneChannel):
    def __init__(self) -> None: ...

class WaveChannel:
    """Third sound channel--sample-based playback"""

    def __init__(self) -> None: ...

class NoiseChannel:
    """Fourth sound channel--white noise generator"""

    def __init__(self) -> None: ...
