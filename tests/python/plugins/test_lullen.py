import pytest

from zemno.plugins.lullen import AutoPause
from zemno.plugins.ostrade import ZemnoPlugin
from zemno.utils import WindowEvent

E = WindowEvent
CONTEXT_ENABLED = "zemno.plugins.lullen.AutoPause.enabled"


def test_class_and_flag():
    assert issubclass(AutoPause, ZemnoPlugin)
    assert AutoPause.argv == [("--autopause", {"action": "store_true",
                                               "help": "Enable auto-pausing when window looses focus"})]


@pytest.mark.parametrize("sent, appended, paused", [
    ([], [], False),
    ([E.WINDOW_UNFOCUS], [E.PAUSE], True),
    ([E.PRESS_BUTTON_A, E.WINDOW_UNFOCUS, E.RELEASE_BUTTON_A], [E.PAUSE], True),
    ([E.WINDOW_UNFOCUS, E.WINDOW_FOCUS], [E.PAUSE, E.UNPAUSE], False),
    ([E.WINDOW_FOCUS, E.WINDOW_UNFOCUS], [E.UNPAUSE, E.PAUSE], True),
    ([E.WINDOW_UNFOCUS, E.WINDOW_UNFOCUS], [E.PAUSE, E.PAUSE], True),
    ([E.PASS, E.PRESS_ARROW_UP, E._INTERNAL_MARK_TILE], [], False),
], ids=["empty", "unfocus", "unfocus-between-keys", "unfocus-then-focus", "focus-then-unfocus",
        "two-unfocus", "other-events"])
def test_focus_events_append_commands_in_order(make_front, tick_emulated, sent, appended, paused):
    z = make_front(autopause=True)
    for code in sent:
        z.send_input(code)
    emulated = tick_emulated(z)
    # The events stay where they were; the commands follow them.
    assert z.get_input(()) == sent + appended
    assert z.paused == paused
    assert emulated == (not paused)


def test_pauses_on_focus_loss_and_resumes_on_regain(make_front, tick_emulated):
    z = make_front(autopause=True)
    assert tick_emulated(z)
    z.send_input(E.WINDOW_UNFOCUS)
    assert not tick_emulated(z) and z.paused
    assert not tick_emulated(z) and z.paused
    z.send_input(E.WINDOW_FOCUS)
    assert tick_emulated(z) and not z.paused


def test_regained_focus_resumes_even_a_pause_it_did_not_make(make_front, tick_emulated):
    z = make_front(autopause=True)
    z._pause()
    z.send_input(E.WINDOW_UNFOCUS)
    assert not tick_emulated(z) and z.paused
    z.send_input(E.WINDOW_FOCUS)
    assert tick_emulated(z) and not z.paused


@pytest.mark.parametrize("options", [{}, {"autopause": False}, {"autopause": None},
                                     {"autopause": True, "no_input": True}],
                         ids=["missing", "false", "none", "with-no-input"])
def test_focus_changes_have_no_effect_when_off_or_input_is_disabled(make_front, tick_emulated, options):
    z = make_front(**options)
    z.send_input(E.WINDOW_UNFOCUS)
    assert tick_emulated(z) and not z.paused
    assert z.get_input(()) == [E.WINDOW_UNFOCUS]


@pytest.mark.parametrize("argv, answer", [({"autopause": True}, True), ({"autopause": 1}, True),
                                          ({"autopause": ""}, False), ({}, False)],
                         ids=["true", "truthy", "falsy", "missing"])
def test_enabled_is_the_truth_of_the_option(argv, answer):
    assert AutoPause(None, None, argv).enabled() is answer


class BadTruth:
    def __bool__(self):
        raise ValueError("no truth")


@pytest.mark.parametrize("argv, error", [(None, AttributeError), ({"autopause": BadTruth()}, ValueError)],
                         ids=["no-options", "bad-truth"])
def test_enabled_reports_its_errors_and_answers_false(unraisable, argv, error):
    assert AutoPause(None, None, argv).enabled() is False
    assert [(c, type(e)) for c, e in unraisable] == [(CONTEXT_ENABLED, error)]
