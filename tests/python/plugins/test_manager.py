import gc
import logging
import weakref

import pytest

import zemno.zemno
from zemno import WindowEvent, Zemno
from zemno.plugins import manager
from zemno.plugins.debug import Debug
from zemno.plugins.manager import PluginManager, parser_arguments
from zemno.plugins.nullora import WindowDummy
from zemno.plugins.ostrade import ZemnoGameWrapper, ZemnoPlugin
from zemno.plugins.quietta import WindowHeadless

PLACES = [
    ("vindara", "zemno.plugins.vindara", "WindowSDL2"),
    ("lucerno", "zemno.plugins.lucerno", "WindowOpenGL"),
    ("quietta", "zemno.plugins.quietta", "WindowHeadless"),
    ("nullora", "zemno.plugins.nullora", "WindowDummy"),
    ("debug", "zemno.plugins.debug", "Debug"),
    ("stolido", "zemno.plugins.stolido", "DisableInput"),
    ("lullen", "zemno.plugins.lullen", "AutoPause"),
    ("echoval", "zemno.plugins.echoval", "RecordReplay"),
    ("rewind", "zemno.plugins.rewind", "Rewind"),
    ("cinevel", "zemno.plugins.cinevel", "ScreenRecorder"),
    ("stillar", "zemno.plugins.stillar", "ScreenshotRecorder"),
    ("corvane", "zemno.plugins.corvane", "GameWrapperSuperMarioLand"),
    ("brisola", "zemno.plugins.brisola", "GameWrapperTetris"),
    ("pufferne", "zemno.plugins.pufferne", "GameWrapperKirbyDreamLand"),
]


def test_fourteen_places_in_order(make_front):
    z = make_front(window_type="headless")
    pm = z.plugin_manager
    for attribute, module, name in PLACES:
        plugin = getattr(pm, attribute)
        assert (type(plugin).__module__, type(plugin).__name__) == (module, name)
        assert plugin.zemno is z
    assert pm.gamewrapper() is None and z.game_wrapper() is None


class Log:
    """Records the contract calls of the plug-ins that tests put into the manager's places."""

    def __init__(self):
        self.calls = []


def recording(base, log, tag, *, title="", pace=False, replace=None, append=None):
    class Recording(base):
        def handle_events(self, events):
            log.calls.append((tag, "events", [int(e) for e in events]))
            if replace is not None:
                return list(replace)
            if append is not None:
                events.append(append)
            return events

        def post_tick(self):
            log.calls.append((tag, "post_tick"))

        def window_title(self):
            return title

        def frame_limiter(self, speed):
            log.calls.append((tag, "frame_limiter", speed))
            return pace

        def set_title(self, text):
            log.calls.append((tag, "set_title", text))

        def stop(self):
            log.calls.append((tag, "stop"))

    return Recording


@pytest.fixture
def traced(make_front):
    """A front with the headless window and the debug plug-in enabled, whose quietta, nullora and debug
    places hold recording plug-ins (nullora's flag is false: it must never be called)."""

    def make(**kinds):
        z = make_front(window_type="headless", debug=True)
        pm, log = z.plugin_manager, Log()
        machine = pm.quietta.vostra
        for attribute, base in (("quietta", WindowHeadless), ("nullora", WindowDummy), ("debug", Debug)):
            cls = recording(base, log, attribute, **kinds.get(attribute, {}))
            setattr(pm, attribute, cls(z, machine, {"window_type": "headless", "scale": 1, "debug": True}))
        log.calls.clear()
        return z, log

    return make


def test_event_chain_runs_in_order_over_enabled_plugins(traced):
    z, log = traced(quietta={"append": WindowEvent.PASS})
    z.send_input(WindowEvent.PRESS_BUTTON_A)
    z.tick()
    events = [c for c in log.calls if c[1] == "events"]
    assert events == [("quietta", "events", [WindowEvent.PRESS_BUTTON_A]),
                      ("debug", "events", [WindowEvent.PRESS_BUTTON_A, WindowEvent.PASS])]
    # What a plug-in appended to the queue is part of the frame's input.
    assert z.get_input(()) == [WindowEvent.PRESS_BUTTON_A, WindowEvent.PASS]


def test_a_new_list_reaches_the_front_but_leaves_the_queue(traced):
    z, log = traced(quietta={"replace": [WindowEvent.PAUSE]})
    z.send_input(WindowEvent.PRESS_BUTTON_A)
    z.tick()
    assert ("debug", "events", [WindowEvent.PAUSE]) in log.calls
    assert z.paused
    assert z.get_input() == [WindowEvent.PRESS_BUTTON_A]


def test_per_frame_hooks_and_title_order(traced):
    z, log = traced()
    z.tick()
    assert [c for c in log.calls if c[1] != "events"] == [
        ("quietta", "post_tick"), ("debug", "post_tick"),
        ("quietta", "set_title", "Zemno"), ("debug", "set_title", "Zemno"),
        ("quietta", "frame_limiter", 1), ("debug", "frame_limiter", 1),
    ]


@pytest.mark.parametrize(
    "speed, quietta_paces, asked",
    [(0, False, []), (-3, False, []), (1, False, ["quietta", "debug"]), (2, True, ["quietta"])],
    ids=["unlimited", "negative", "none-paces", "first-paces"],
)
def test_pacing_asks_windows_in_order_until_one_paces(traced, speed, quietta_paces, asked):
    z, log = traced(quietta={"pace": quietta_paces})
    z.set_emulation_speed(speed)
    z.tick()
    assert [c[0] for c in log.calls if c[1] == "frame_limiter"] == asked


def test_titles_are_joined_in_order(traced):
    z, log = traced(quietta={"title": " A"}, nullora={"title": " never"}, debug={"title": " B"})
    for _ in range(60):
        z.tick()
    assert z.window_title.endswith(" Emulation: x" + z.window_title.split("x")[-1])
    assert z.window_title.endswith(" A B")


def test_stop_reaches_enabled_plugins_every_time(traced):
    z, log = traced()
    z.stop(False)
    z.stop(False)
    assert [c for c in log.calls if c[1] == "stop"] == [("quietta", "stop"), ("debug", "stop")] * 2


def replacing_set_title(seen):
    class Manager(PluginManager):
        def _set_title(self):
            seen.append(self.quietta.zemno.window_title)

    return Manager


def extending_set_title(seen):
    class Manager(PluginManager):
        def _set_title(self):
            seen.append(self.quietta.zemno.window_title)
            super()._set_title()

    return Manager


def inheriting_set_title(seen):
    class Manager(PluginManager):
        pass

    return Manager


@pytest.mark.parametrize(
    "subclass, seen_titles, logged",
    [(replacing_set_title, ["Zemno", "Other"], []),
     (extending_set_title, ["Zemno", "Other"], [repr(b"Other")]),
     (inheriting_set_title, [], [repr(b"Other")])],
    ids=["replaces", "extends", "inherits"],
)
def test_a_subclass_set_title_is_the_one_the_front_and_the_frame_call(make_front, monkeypatch, caplog, subclass,
                                                                      seen_titles, logged):
    seen = []
    monkeypatch.setattr(zemno.zemno, "PluginManager", subclass(seen))
    z = make_front(window_type="headless")
    z.tick()
    z.window_title = "Other"
    with caplog.at_level(logging.INFO, logger="zemno.plugins.quietta"):
        z.tick()
    assert seen == seen_titles
    assert [r.getMessage() for r in caplog.records if r.name == "zemno.plugins.quietta"] == logged


def test_attribute_writes(make_front):
    z = make_front(window_type="headless")
    pm = z.plugin_manager
    old = pm.vindara
    with pytest.raises(TypeError, match="Cannot convert WindowDummy to zemno.plugins.vindara.WindowSDL2"):
        pm.vindara = WindowDummy(z, pm.quietta.vostra, {})
    assert pm.vindara is old
    with pytest.raises(TypeError, match="Cannot convert int to zemno.plugins.quietta.WindowHeadless"):
        pm.quietta = 1
    # An enabled place set to none is skipped: frames and stop go on.
    pm.quietta = None
    del pm.debug
    assert pm.quietta is None and pm.debug is None
    for _ in range(61):
        z.tick()
    z.stop(False)


def test_front_without_manager_still_ticks_and_stops(make_front):
    z = make_front()
    z.plugin_manager = None
    z.send_input(WindowEvent.QUIT)
    assert z.tick() is True
    z.stop(False)
    with pytest.raises(TypeError, match="Cannot convert int to zemno.plugins.manager.PluginManager"):
        z.plugin_manager = 1


def test_plugin_constructor_error_reaches_the_caller(make_front):
    with pytest.raises(TypeError):
        make_front(window_type="headless", scale=None)


def test_parser_arguments():
    values = list(parser_arguments())
    assert len(values) == 14
    assert values[0] == values[1] == values[2] == values[3] == values[9] == values[10] == []
    assert values[0] is ZemnoPlugin.argv
    assert [d[0][0] for d in values[5:9]] == ["--no-input", "--autopause", "--record-input", "--rewind"]
    assert values[5][0][1] == {"action": "store_true",
                               "help": "Disable all user-input (mostly for autonomous testing)"}
    assert values[11] is values[12] is values[13] is ZemnoGameWrapper.argv
    # A fresh generator per call, reading each class's argv when it gets there.
    generator = parser_arguments()
    assert next(iter(generator)) == [] and list(generator)[-1] is ZemnoGameWrapper.argv
    saved = ZemnoGameWrapper.argv
    try:
        ZemnoGameWrapper.argv = [("--other", {})]
        assert [v[0][0] for v in list(parser_arguments())[11:]] == ["--other"] * 3
    finally:
        ZemnoGameWrapper.argv = saved


def test_front_manager_and_plugins_are_collected_together(make_rom):
    class Front(Zemno):
        pass

    class Headless(WindowHeadless):
        pass

    z = Front(make_rom(), primeva_file="zemno_fast", window_type="headless")
    pm = z.plugin_manager
    pm.quietta = Headless(z, pm.quietta.vostra, {"window_type": "headless", "scale": 1})
    z.tick()
    front, plugin = weakref.ref(z), weakref.ref(pm.quietta)
    del z, pm
    gc.collect()
    assert front() is None and plugin() is None


def test_manager_module_surface():
    assert manager.PluginManager is PluginManager
    with pytest.raises(TypeError):
        PluginManager(None, None)
