# nanobind 3.1.0 stub generator, Python 3.11
"""
Rewind, the plug-in that keeps a compressed history of the machine's states (option "rewind", flag --rewind), and the three ring buffers it can keep them in.
"""

import logging

import zemno.plugins.ostrade
import zemno.utils


FIXED_BUFFER_SIZE: int = 8388608

FIXED_BUFFER_MIN_ALLOC: int = 65536

FILL_VALUE: int = 123

class FixedAllocBuffers(zemno.utils.IntIOInterface):
    """
    A byte stream over a fixed ring that keeps the most recent states written into it, one section each.
    """

    def __init__(self) -> None:
        """An empty ring of FIXED_BUFFER_SIZE bytes, each FILL_VALUE."""

    def new(self) -> None:
        """Closes the section just written."""

    def commit(self) -> None:
        """Keeps the sections up to the selected one and records after them."""

    def seek_frame(self, frames: object | None) -> bool:
        """
        Selects an older (negative) or newer section for reading; false at either end.
        """

    def stop(self) -> None:
        """Releases the ring; every later operation is refused."""

    @property
    def sections(self) -> list:
        """
        A new list of the section boundaries, ring positions oldest first: section i runs from boundary i - 1 up to boundary i.
        """

    @property
    def current_section(self) -> int:
        """The index in sections of the selected boundary."""

    @property
    def tail_pointer(self) -> int:
        """The ring position of the oldest byte kept: the first boundary."""

    @property
    def section_head(self) -> int:
        """The end (exclusive) of the section being written or read."""

    @property
    def section_tail(self) -> int:
        """The start of the section being written or read."""

    @property
    def section_pointer(self) -> int:
        """The read and write position."""

    @property
    def avg_section_size(self) -> float:
        """The moving average of the closed sections' sizes, in bytes."""

class CompressedFixedAllocBuffers(FixedAllocBuffers):
    """A ring buffer that stores runs of zero bytes as (0, count) pairs."""

    def __init__(self) -> None:
        """An empty ring of FIXED_BUFFER_SIZE bytes, each FILL_VALUE."""

    @property
    def zeros(self) -> int:
        """
        While writing, the zeros of the run not yet stored; while reading, those still to return.
        """

class DeltaFixedAllocBuffers(CompressedFixedAllocBuffers):
    """
    A zero-run ring buffer that stores each state as its XOR with the state before it.
    """

    def __init__(self) -> None:
        """
        An empty ring, with a reference state of FIXED_BUFFER_MIN_ALLOC zero bytes.
        """

    def flush_internal_buffer(self) -> None:
        """Writes the reference state as a key frame section and clears it."""

    @property
    def internal_pointer(self) -> int:
        """The offset in the reference state of the next byte written or read."""

    @property
    def prev_internal_pointer(self) -> int:
        """The length of the last state written, set by new()."""

    @property
    def internal_buffer(self) -> object:
        """A copy of the reference state (None once stopped)."""

    @property
    def internal_buffer_dirty(self) -> bool:
        """True when a state was written since the last key frame."""

    @property
    def base_frame(self) -> int:
        """Always 0: a step back from boundary base_frame + 1 is refused."""

    @property
    def injected_zero_frame(self) -> int:
        """
        The index of the boundary that ends the last key frame, 0 when there is none.
        """

class Rewind(zemno.plugins.ostrade.ZemnoPlugin):
    """
    Records the machine state every frame; the rewind keys step back and forth through it.
    """

    def __init__(self, zemno: object, vostra: object, zemno_argv: dict | None, /) -> None:
        """
        Builds the plug-in base; the history starts empty, made at its first use.
        """

    def enabled(self) -> bool:
        """
        True when the option "rewind" is set. The plug-in manager asks once, right after building it.
        """

    argv: list = ...

    @property
    def rewind_speed(self) -> float:
        """The pacing factor while stepping: 1.0 at rest, rising to 5.0."""

    @property
    def rewind_buffer(self) -> DeltaFixedAllocBuffers:
        """The state history."""

logger: logging.Logger = ...
