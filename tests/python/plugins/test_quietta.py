import logging

import pytest

from zemno.plugins.nullora import WindowDummy
from zemno.plugins.quietta import WindowHeadless


@pytest.mark.parametrize(
    "window_type, headless, dummy",
    [("headless", True, False), ("dummy", False, True), ("Headless", False, False), (" dummy", False, False),
     (None, False, False), ("SDL2", False, False)],
    ids=["headless", "dummy", "case-differs", "blank", "none", "sdl2"],
)
def test_window_type_picks_the_window(make_front, window_type, headless, dummy):
    pm = make_front(window_type=window_type).plugin_manager
    assert (pm.quietta.enabled(), pm.nullora.enabled()) == (headless, dummy)


def test_enabled_without_options_is_reported_and_false(make_front, unraisable):
    machine = make_front().plugin_manager.quietta.vostra
    for cls, context in ((WindowHeadless, "zemno.plugins.quietta.WindowHeadless.enabled"),
                         (WindowDummy, "zemno.plugins.nullora.WindowDummy.enabled")):
        assert cls(None, machine, None).enabled() is False
        assert unraisable[-1][0] == context and isinstance(unraisable[-1][1], AttributeError)


@pytest.mark.parametrize("window_type, logger", [("headless", "zemno.plugins.quietta"), ("dummy", "zemno.plugins.nullora")])
def test_title_is_logged_as_utf8_bytes_every_60_frames(make_front, caplog, window_type, logger):
    z = make_front(window_type=window_type)
    z.window_title = "Zémno"
    with caplog.at_level(logging.INFO):
        for _ in range(120):
            z.tick()
    lines = [r for r in caplog.records if r.name.startswith("zemno.plugins.")]
    assert lines[0].getMessage() == repr("Zémno".encode())
    assert [r.name for r in lines] == [logger] * 3
    assert lines[1].getMessage().startswith("b'CPU/frame: ")


@pytest.mark.parametrize("window_type, context", [("headless", "zemno.plugins.quietta.WindowHeadless.set_title"),
                                                  ("dummy", "zemno.plugins.nullora.WindowDummy.set_title")])
def test_a_none_title_is_reported_and_nothing_logged(make_front, caplog, unraisable, window_type, context):
    z = make_front(window_type=window_type)
    z.tick()
    z.window_title = None
    with caplog.at_level(logging.INFO):
        z.tick()
        z.plugin_manager._set_title()
    assert [r for r in caplog.records if r.name.startswith("zemno.plugins.")] == []
    assert [c for c, _ in unraisable] == [context, context]
    assert all(isinstance(e, AttributeError) for _, e in unraisable)


# LCDC=0x91; loop: INC A; LD (0x8000),A; JR loop -- the first row of tile 0 changes all the time.
DRAWING_PROGRAM = bytes([0x3E, 0x91, 0xE0, 0x40, 0x3C, 0xEA, 0x00, 0x80, 0x18, 0xFA])


@pytest.mark.parametrize("window_type, drawn", [("headless", True), ("dummy", False)])
def test_headless_draws_every_frame_and_dummy_draws_none(make_front, window_type, drawn):
    z = make_front(code=DRAWING_PROGRAM, window_type=window_type)
    screen = z.botsupport_manager().screen()
    first = screen.screen_ndarray().copy()
    pictures = []
    for _ in range(3):
        z.tick()
        pictures.append(screen.screen_ndarray().copy())
    changed = any((p != first).any() for p in pictures)
    assert changed is drawn
    if not drawn:
        z._rendering(True)  # the front can switch drawing back on
        z.tick()
        assert (screen.screen_ndarray() != first).any()
