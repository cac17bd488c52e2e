import pytest

from zemno.plugins.echoval import RecordReplay
from zemno.plugins.ostrade import ZemnoPlugin
from zemno.plugins.stolido import DisableInput
from zemno.utils import WindowEvent

E = WindowEvent
CONTEXT_ENABLED = "zemno.plugins.stolido.DisableInput.enabled"


def test_class_and_flag():
    assert issubclass(DisableInput, ZemnoPlugin)
    assert DisableInput.argv == [("--no-input", {"action": "store_true",
                                                 "help": "Disable all user-input (mostly for autonomous testing)"})]


def test_every_event_is_dropped_before_the_front(make_front, tick_emulated):
    z = make_front(no_input=True)
    tick_emulated(z)
    z.send_input(E.PAUSE)
    assert tick_emulated(z) and not z.paused
    z.send_input(E.QUIT)
    assert z.tick() is False
    # The joypad never sees the press: the button nibble of 0xFF00 stays released.
    z.set_memory_value(0xFF00, 0x10)
    z.send_input(E.PRESS_BUTTON_A)
    z.tick()
    z.set_memory_value(0xFF00, 0x10)
    assert z.get_memory_value(0xFF00) & 0x0F == 0x0F
    # The front's own list still holds what was put into it.
    assert z.get_input(()) == [E.PRESS_BUTTON_A]


def test_joypad_sees_the_press_without_it(make_front, tick_emulated):
    z = make_front()
    tick_emulated(z)
    z.send_input(E.PRESS_BUTTON_A)
    z.tick()
    z.set_memory_value(0xFF00, 0x10)
    assert z.get_memory_value(0xFF00) & 0x0F == 0x0E


@pytest.mark.parametrize("argv, answer", [({"no_input": True}, True), ({"no_input": [0]}, True),
                                          ({"no_input": None}, False), ({}, False)],
                         ids=["true", "truthy", "none", "missing"])
def test_enabled_is_the_truth_of_the_option(argv, answer):
    assert DisableInput(None, None, argv).enabled() is answer


def test_enabled_reports_a_missing_options_dictionary(unraisable):
    assert DisableInput(None, None, None).enabled() is False
    assert [(c, type(e)) for c, e in unraisable] == [(CONTEXT_ENABLED, AttributeError)]



class Spy(RecordReplay):
    """Stands in the recorder's place: notes each list it gets and appends to it."""

    def __init__(self, *args):
        super().__init__(*args)
        self.seen = []

    def handle_events(self, events):
        self.seen.append(list(events))
        events.append(E.PASS)
        return events


def test_later_plug_ins_get_an_empty_list_every_frame(make_front):
    z = make_front(no_input=True, record_input=True)
    spy = z.plugin_manager.echoval = Spy(z, None, {})
    for code in (E.PRESS_BUTTON_A, E.WINDOW_UNFOCUS):
        z.send_input(code)
        z.tick()
    # What a later plug-in appended one frame is gone the next.
    assert spy.seen == [[], []]
    assert z.get_input(()) == [E.WINDOW_UNFOCUS]
