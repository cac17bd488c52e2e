# nanobind 3.1.0 stub generator, Python 3.11
"""
Zemno, the emulator front that scripts create, tick and stop; SPF, the seconds of one frame, and defaults, the options every new front starts from.
"""

import logging

from zemno import botsupport as botsupport
from zemno.core.vostra import Motherboard as Motherboard
from zemno.palestro import ZemnoGymEnv as ZemnoGymEnv
from zemno.plugins.manager import PluginManager as PluginManager
from zemno.utils import (
    IntIOWrapper as IntIOWrapper,
    WindowEvent as WindowEvent
)


gym_enabled: bool

logger: logging.Logger = ...

SPF: float = 0.01666666753590107

defaults: dict = ...

class Zemno:
    """The emulator: built from a ROM path, one frame per tick()."""

    def __init__(self, gamerom_file: str, *, primeva_file: str | None = None, profiling: bool = False, disable_renderer: bool = False, sound: bool = False, **kwargs) -> None:
        """
        Loads the ROM file `gamerom_file` (FileNotFoundError when there is none) and builds the machine and its plug-ins. `primeva_file` is the boot image (None: the bundled one; "zemno_fast": none, the cartridge starts at once), `profiling` counts the instructions run, `disable_renderer` skips drawing and `sound` plays through SDL2. Further keywords are the options, added to the module's `defaults`: window_type ("SDL2", "OpenGL", "headless" or "dummy"), scale, color_palette (four 24-bit RGB shades, lightest first), and the plug-ins' switches game_wrapper, rewind, record_input, autopause and no_input.
        """

    def tick(self) -> bool:
        """
        Runs one frame: hands the queued input to the plug-ins and the machine, emulates the frame unless paused, then runs the plug-ins' per-frame work (drawing, pacing, recording). Returns True once a quit was requested. An error is reported through the unraisable hook and the tick answers False.
        """

    def stop(self, save: object | None = True) -> None:
        """
        Stops the plug-ins (windows close, the input recording is written) and the machine; with `save` true, by its truth, the cartridge writes its battery RAM and clock files beside the ROM. Errors are reported through the unraisable hook, not raised.
        """

    def __del__(self) -> None: ...

    def _handle_events(self, events: object | None) -> None: ...

    def _post_tick(self) -> None: ...

    def _update_window_title(self) -> None: ...

    def _pause(self) -> None: ...

    def _unpause(self) -> None: ...

    def set_emulation_speed(self, target_speed: object | None) -> None:
        """
        Sets the target speed as a multiple of real time (a 32-bit integer); 0 or less runs unpaced. Above 5 a warning says pacing may be inexact. Pausing sets the speed to 1 and unpausing restores the one saved at the pause, so a speed set while paused lasts until then.
        """

    def get_memory_value(self, addr: int, /) -> int:
        """
        The byte (0 to 255) the CPU would read at `addr` (0 to 0xFFFF) now, through the banks selected.
        """

    def set_memory_value(self, addr: object | None, value: object | None) -> None:
        """
        Writes the byte `value` (0 to 255) at `addr` (0 to 0xFFFF) as a CPU write does: below 0x8000 that is a command to the cartridge's bank controller and changes no ROM byte.
        """

    def override_memory_value(self, rom_bank: object | None, addr: object | None, value: object | None) -> None:
        """
        Patches byte `addr` (0 to 0x3FFF) of ROM bank `rom_bank` in this front's copy of the ROM to `value`; a larger offset logs an error and changes nothing. Save states neither keep nor undo a patch.
        """

    def save_state(self, file_like_object: object, /) -> None:
        """
        Writes the machine's state at the current position of `file_like_object`, a binary file-like object (a path string raises Exception). A failed write is reported through the unraisable hook, not raised.
        """

    def load_state(self, file_like_object: object, /) -> None:
        """
        Reads a machine state from the current position of `file_like_object` (seek an in-memory stream back first; a path string raises Exception). A state the machine refuses is reported through the unraisable hook, not raised.
        """

    def send_input(self, event: int, /) -> None:
        """
        Queues the event code `event` (a WindowEvent code) for the next tick(), which hands it to the plug-ins, the front and the joypad. A press and its release queued before the same tick never reach the game.
        """

    def get_input(self, ignore: object | None = (21, 32, 33, 34, 35)) -> list:
        """
        A new list of the previous frame's input events, leaving out each that is `in ignore` (by default PASS and the internal events).
        """

    def cartridge_title(self) -> str:
        """
        The title in the ROM header (bytes 0x134 to 0x141), trailing NUL characters removed.
        """

    def botsupport_manager(self) -> object:
        """
        A new BotSupportManager: the door to the screen, sprite, tile and tile-map views.
        """

    def game_wrapper(self) -> object:
        """
        The enabled game wrapper, or None: without the option game_wrapper, or for a cartridge without one.
        """

    def palestro(self, observation_type: object | None = 'tiles', action_type: object | None = 'press', simultaneous_actions: object | None = False, **kwargs) -> object:
        """
        A zemno.palestro.ZemnoGymEnv over this front and its game wrapper, which hands the further keywords to the wrapper's start_game; None, with an error line, when neither Gymnasium nor gym is installed.
        """

    def _serial(self) -> object: ...

    def _cpu_hitrate(self) -> list: ...

    def _rendering(self, arg: object, /) -> None: ...

    @property
    def plugin_manager(self) -> object: ...

    @plugin_manager.setter
    def plugin_manager(self, value: object | None) -> None: ...

    @property
    def frame_count(self) -> int: ...

    @frame_count.setter
    def frame_count(self, value: object | None) -> None: ...

    @property
    def gamerom_file(self) -> object: ...

    @gamerom_file.setter
    def gamerom_file(self, value: object | None) -> None: ...

    @property
    def window_title(self) -> object: ...

    @window_title.setter
    def window_title(self, value: object | None) -> None: ...

    @property
    def paused(self) -> bool:
        """
        True while emulation is paused: ticks go on, the machine's frames do not.
        """
