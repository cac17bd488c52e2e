import pytest

from zemno.core.vostra import Motherboard
from zemno.plugins.ostrade import ZemnoPlugin, ZemnoWindowPlugin
from zemno.plugins.stolido import DisableInput
from zemno.utils import WindowEvent

E = WindowEvent
PALETTE = (0xFFFFFF, 0x999999, 0x555555, 0x000000)


class OnlyEvents(ZemnoPlugin):
    """Replaces one operation of the contract and leaves the others to the base."""

    def handle_events(self, events):
        events.append(E.PASS)
        return super().handle_events(events)


class QuietWindow(ZemnoWindowPlugin):
    def enabled(self):
        return False


def test_script_plugin_may_leave_operations_to_the_base(make_rom):
    plugin = OnlyEvents(None, None, {})
    events = [E.QUIT]
    assert plugin.handle_events(events) is events and events == [E.QUIT, E.PASS]
    assert (plugin.post_tick(), plugin.stop(), plugin.window_title()) == (None, None, "")
    window = QuietWindow(None, Motherboard(make_rom(), "zemno_fast", PALETTE, False, False), {})
    assert window.frame_limiter(1) is False and window.set_title("x") is None


@pytest.mark.parametrize("given", [[], [E.QUIT, E.PRESS_BUTTON_A]], ids=["empty", "two"])
def test_script_call_of_a_cxx_operation(given):
    events = list(given)
    # The base hands back the very list; input disabling hands back another, empty one.
    assert ZemnoPlugin(None, None, {}).handle_events(events) is events and events == given
    dropped = DisableInput(None, None, {}).handle_events(events)
    assert dropped == [] and dropped is not events and events == given
