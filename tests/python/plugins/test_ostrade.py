import collections
import logging

import pytest

from zemno.core.vostra import Motherboard
from zemno.plugins import ostrade
from zemno.plugins.ostrade import ZemnoGameWrapper, ZemnoPlugin, ZemnoWindowPlugin

PALETTE = (0xFFFFFF, 0x999999, 0x555555, 0x000000)


@pytest.fixture
def machine(make_rom):
    return Motherboard(make_rom(), "zemno_fast", PALETTE, False, False)


def test_module_surface():
    assert list(ostrade.__pdoc__) == ["ZemnoPlugin", "ZemnoWindowPlugin", "ZemnoGameWrapper.post_tick",
                                      "ZemnoGameWrapper.enabled", "ZemnoGameWrapper.argv"]
    assert not any(ostrade.__pdoc__.values())
    assert ostrade.logger.name == "zemno.plugins.ostrade"
    assert ostrade.np.__name__ == "numpy" and ostrade.io.__name__ == "io"
    assert ZemnoPlugin.argv == [] and ZemnoWindowPlugin.argv is ZemnoPlugin.argv
    assert ZemnoGameWrapper.argv == [("--game-wrapper", {"action": "store_true",
                                                          "help": "Enable game wrapper for the current game"})]
    assert list(ZemnoGameWrapper.argv[0][1]) == ["action", "help"]


def test_bare_plugin_is_created_and_enabled():
    front = object()
    p = ZemnoPlugin(front, None, {})
    assert p.enabled() is True
    assert p.zemno is front and p.vostra is None and p.zemno_argv == {}
    p = ZemnoPlugin(zemno=front, vostra=None, zemno_argv=None)
    assert p.zemno_argv is None


@pytest.mark.parametrize(
    "vostra, argv, message",
    [
        (1, {}, "Cannot convert int to zemno.core.vostra.Motherboard"),
        (None, collections.OrderedDict(), "Expected dict, got collections.OrderedDict"),
        (None, [], "Expected dict, got list"),
    ],
    ids=["vostra-int", "argv-dict-subclass", "argv-list"],
)
def test_creation_refuses_wrong_types(vostra, argv, message):
    with pytest.raises(TypeError, match=message):
        ZemnoPlugin(None, vostra, argv)


def test_creation_stage_runs_before_any_init(machine):
    seen = {}

    class NoSuper(ZemnoPlugin):
        def __init__(self, *args):
            seen["fields"] = (self.zemno, self.vostra, self.zemno_argv)

    options = {"a": 1}
    NoSuper("front", machine, options)
    assert seen["fields"] == ("front", machine, options)


def test_init_takes_exactly_three_arguments(machine):
    p = ZemnoPlugin("front", machine, {})
    with pytest.raises(TypeError):
        ZemnoPlugin(None, None, {}, 4)
    with pytest.raises(TypeError):
        ZemnoWindowPlugin(None, machine, {"scale": 1}, 4)
    # A second __init__ changes nothing: the creation stage stored everything.
    ZemnoPlugin.__init__(p, "other", None, None)
    assert p.zemno == "front" and p.vostra is machine


def test_window_needs_a_motherboard():
    with pytest.raises(TypeError, match="Motherboard"):
        ZemnoWindowPlugin(None, None, {"scale": 3})


@pytest.mark.parametrize(
    "scale, line",
    [(3, "Scale: x3 (480, 432)"), (1, "Scale: x1 (160, 144)"), (2.5, "Scale: x2 (400.0, 360.0)")],
    ids=["3", "1", "2.5"],
)
def test_enabled_window_logs_its_scale(machine, caplog, scale, line):
    class Window(ZemnoWindowPlugin):
        pass

    with caplog.at_level(logging.INFO, logger="zemno.plugins.ostrade"):
        Window(None, machine, {"scale": scale})
    assert [r.getMessage() for r in caplog.records if r.name == "zemno.plugins.ostrade"] == [
        "Window initialization", line]


def test_disabled_window_reads_and_logs_nothing(machine, caplog):
    class Off(ZemnoWindowPlugin):
        def enabled(self):
            return False

    with caplog.at_level(logging.INFO, logger="zemno.plugins.ostrade"):
        Off(None, machine, {})  # no "scale": it is not read
    assert not [r for r in caplog.records if r.name == "zemno.plugins.ostrade"]


def test_enabled_window_without_scale_fails(machine):
    with pytest.raises(TypeError):
        ZemnoWindowPlugin(None, machine, {})


@pytest.mark.parametrize("answer", [0, "", None, [], False], ids=["zero", "empty-str", "none", "empty-list", "false"])
def test_falsy_enabled_override_counts_as_disabled(machine, answer, caplog):
    class Off(ZemnoWindowPlugin):
        def enabled(self):
            return answer

    with caplog.at_level(logging.INFO, logger="zemno.plugins.ostrade"):
        Off(None, machine, {"scale": 3})
    assert not caplog.records


def test_raising_enabled_override_is_reported_and_disabled(machine, unraisable, caplog):
    class Broken(ZemnoWindowPlugin):
        def enabled(self):
            raise RuntimeError("broken")

    with caplog.at_level(logging.INFO, logger="zemno.plugins.ostrade"):
        Broken(None, machine, {"scale": 3})
    assert not caplog.records
    assert [(ctx, type(e)) for ctx, e in unraisable] == [("zemno.plugins.ostrade.ZemnoPlugin.enabled", RuntimeError)]


def test_plugin_fields_take_part_in_cycle_collection(machine):
    import gc
    import weakref

    class Holder(ZemnoPlugin):
        pass

    options = {}
    p = Holder(None, machine, options)
    options["self"] = p  # plug-in -> options -> plug-in
    ref = weakref.ref(p)
    del p, options
    gc.collect()
    assert ref() is None
