# nanobind 3.1.0 stub generator, Python 3.11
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

    def __init__(self) -> None: ...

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
    def sections(self) -> list: ...

    @property
    def current_section(self) -> int: ...

    @property
    def tail_pointer(self) -> int: ...

    @property
    def section_head(self) -> int: ...

    @property
    def section_tail(self) -> int: ...

    @property
    def section_pointer(self) -> int: ...

    @property
    def avg_section_size(self) -> float: ...

class CompressedFixedAllocBuffers(FixedAllocBuffers):
    """A ring buffer that stores runs of zero bytes as (0, count) pairs."""

    def __init__(self) -> None: ...

    @property
    def zeros(self) -> int: ...

class DeltaFixedAllocBuffers(CompressedFixedAllocBuffers):
    """
    A zero-run ring buffer that stores each state as its XOR with the state before it.
    """

    def __init__(self) -> None: ...

    def flush_internal_buffer(self) -> None:
        """Writes the reference state as a key frame section and clears it."""

    @property
    def internal_pointer(self) -> int: ...

    @property
    def prev_internal_pointer(self) -> int: ...

    @property
    def internal_buffer(self) -> object:
        """A copy of the reference state (None once stopped)."""

    @property
    def internal_buffer_dirty(self) -> bool: ...

    @property
    def base_frame(self) -> int: ...

    @property
    def injected_zero_frame(self) -> int: ...

class Rewind(zemno.plugins.ostrade.ZemnoPlugin):
    """
    Records the machine state every frame; the rewind keys step back and forth through it.
    """

    def __init__(self, *args, **kwargs) -> None: ...

    def enabled(self) -> bool: ...

    argv: list = ...

    @property
    def rewind_speed(self) -> float:
        """The pacing factor while stepping: 1.0 at rest, rising to 5.0."""

    @property
    def rewind_buffer(self) -> DeltaFixedAllocBuffers:
        """The state history."""

logger: logging.Logger = ...
