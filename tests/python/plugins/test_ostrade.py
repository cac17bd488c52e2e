import collections
import gc
import importlib
import logging
import os
import subprocess
import sys
import weakref

import numpy as np
import pytest

import zemno
from scripted_front import LCD_ON_COUNTER
from zemno import WindowEvent, Zemno
from zemno.botsupport.mosaro import Mosaro
from zemno.botsupport.sprite import Sprite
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
    class Holder(ZemnoPlugin):
        pass

    options = {}
    p = Holder(None, machine, options)
    options["self"] = p  # plug-in -> options -> plug-in
    ref = weakref.ref(p)
    del p, options
    gc.collect()
    assert ref() is None


# ---- the game-wrapper base ------------------------------------------------------------

BAD_SECTION = "game_area_section must be four integers (x, y, width, height) with a width and a height above 0, got "
SMALL_AREA = ("The game area must be a two-dimensional array of unsigned 32-bit integers with at least 16 rows and 20 "
              "columns")
START_CONTEXT = "zemno.plugins.ostrade.ZemnoGameWrapper.start_game"
RUNNING = "Calling start_game from an already running game. This might not work."
NOT_STARTED = "Tried to reset game, but it hasn't been started yet!"


def scroll_program(lcdc):
    """LCDC = lcdc, then for ever SCX = [0xC100] and SCY = [0xC101]."""
    return bytes([0x3E, lcdc, 0xE0, 0x40,
                  0xFA, 0x00, 0xC1, 0xE0, 0x43, 0xFA, 0x01, 0xC1, 0xE0, 0x42, 0x18, 0xF4])


def entry(column, row):
    """What the numbered background map holds at (column, row): every cell differs in the first 8 rows."""
    return (row * 32 + column) * 5 % 251


class Game:
    """A front whose program shows the numbered background map with the scroll taken from RAM, unsigned tiles."""

    def __init__(self, make_front, lcdc=0x91, cls=Zemno, **options):
        self.z = make_front(scroll_program(lcdc), cls=cls, **options)
        self.board = self.z.plugin_manager.corvane.vostra
        for row in range(32):
            for column in range(32):
                self.z.set_memory_value(0x9800 + 32 * row + column, entry(column, row))
        self.z.tick()  # the LCDC is set before any wrapper takes its view

    def scroll(self, scx, scy=0):
        self.z.set_memory_value(0xC100, scx)
        self.z.set_memory_value(0xC101, scy)
        self.z.tick()
        self.z.tick()

    def sprite(self, index, x, y, tile):
        for i, b in enumerate([y + 16, x + 8, tile, 0]):
            self.z.set_memory_value(0xFE00 + 4 * index + i, b)

    def wrapper(self, cls=ZemnoGameWrapper, argv=None, **kwargs):
        return cls(self.z, self.board, {"game_wrapper": True} if argv is None else argv, **kwargs)


@pytest.fixture
def game(make_front):
    return Game(make_front)


def test_wrapper_defaults_give_the_whole_map(game):
    w = game.wrapper()
    assert w.shape is None
    tiles = w._game_area_tiles()
    assert tiles.shape == (32, 32) and tiles.dtype == np.uint32
    assert tiles.tolist() == [[entry(c, r) for c in range(32)] for r in range(32)]
    assert w._game_area_tiles() is tiles
    assert game.wrapper(game_area_section=(3, 2, 20, 16))._game_area_tiles().tolist() == [
        [entry(3 + c, 2 + r) for c in range(20)] for r in range(16)]


@pytest.mark.parametrize("section, error, message", [
    ([0, 0, 32, 32], TypeError, "Expected tuple, got list"),
    (None, TypeError, "'NoneType' object is not subscriptable"),
    ((0, 0, 32), TypeError, BAD_SECTION + "(0, 0, 32)"),
    ((0, 0, 32, 32, 1), TypeError, BAD_SECTION + "(0, 0, 32, 32, 1)"),
    ((0, 0, 32.0, 32), TypeError, BAD_SECTION + "(0, 0, 32.0, 32)"),
    ((0, "2", 20, 16), TypeError, BAD_SECTION + "(0, '2', 20, 16)"),
    ((0, 0, 0, 32), ValueError, BAD_SECTION + "(0, 0, 0, 32)"),
    ((0, 0, 20, -1), ValueError, BAD_SECTION + "(0, 0, 20, -1)"),
], ids=["list", "none", "three", "five", "float", "str", "zero-width", "negative-height"])
def test_bad_section_is_refused_at_construction(game, section, error, message):
    with pytest.raises(error) as info:
        game.wrapper(game_area_section=section)
    assert str(info.value) == message


def test_construction_refuses_a_background_view_of_another_type(make_front, background_view_front):
    game = Game(make_front, cls=background_view_front(Zemno, lambda board, select: 5))
    game.z.use_view = True
    with pytest.raises(TypeError, match="^Cannot convert int to zemno.botsupport.mosaro.Mosaro$"):
        game.wrapper()


@pytest.mark.parametrize("scx, scy, column, row", [
    (12, 0, lambda c: (c + 1) % 32, lambda r: 2 + r),
    (255, 0, lambda c: (c + 31) % 32, lambda r: 2 + r),
    (0, 127, lambda c: c, lambda r: (2 + r + 15) % 32),
], ids=["scx-12", "scx-255", "scy-127"])
def test_wrap_around_follows_the_scroll_of_each_tile_row(game, scx, scy, column, row):
    game.scroll(scx, scy)
    w = game.wrapper(game_area_section=(0, 2, 20, 16), game_area_wrap_around=1)
    assert w._game_area_tiles().tolist() == [[entry(column(c), row(r)) for c in range(20)] for r in range(16)]


def test_wrap_around_below_the_screen_fails_every_time(game):
    w = game.wrapper(game_area_section=(0, 3, 20, 16), game_area_wrap_around=True)
    for _ in range(2):
        with pytest.raises(IndexError):
            w._game_area_tiles()


def test_sprites_are_written_into_the_cached_area(game):
    game.sprite(1, 16, 40, 0xA1)   # row 40 // 8 - 2 = 3, column 2
    game.sprite(2, -4, 40, 0xA2)   # left of the screen: never written
    game.sprite(3, 40, 136, 0xA3)  # the last row
    game.sprite(7, 47, 143, 0xA7)  # the same cell as sprite 3: the higher index remains
    w = game.wrapper(game_area_section=(0, 2, 20, 16), game_area_wrap_around=True)
    sprites = w._sprites_on_screen()
    assert [s.sprite_index for s in sprites] == [1, 2, 3, 7] and w._sprites_on_screen() is sprites
    area = w.game_area()
    expected = [[entry(c, 2 + r) for c in range(20)] for r in range(16)]
    expected[3][2], expected[15][5] = 0xA1, 0xA7
    assert area.tolist() == expected
    assert w._game_area_tiles() is area and w.game_area() is area


def test_no_sprite_on_screen_gives_the_same_empty_list(game):
    w = game.wrapper()
    sprites = w._sprites_on_screen()
    assert sprites == [] and w._sprites_on_screen() is sprites


def test_script_views_are_honoured(make_front, monkeypatch, background_view_front):
    """A background view of a script class, a front with its own bot-support manager and a rebound Sprite class
    go through the host and give what the C++ readings give."""

    class Shifted(Mosaro):
        def tile_identifier(self, column, row):
            return super().tile_identifier(column, row) + 1

    class Counted(Sprite):
        made = 0

        def __init__(self, *args):
            super().__init__(*args)
            Counted.made += 1

    monkeypatch.setattr(ostrade, "Sprite", Counted)
    game = Game(make_front, cls=background_view_front(Zemno, Shifted))
    game.z.use_view = True
    game.scroll(12)
    game.sprite(1, 16, 40, 0xA1)
    w = game.wrapper(game_area_section=(0, 2, 20, 16), game_area_wrap_around=True)
    expected = [[entry((c + 1) % 32, 2 + r) + 1 for c in range(20)] for r in range(16)]
    expected[3][2] = 0xA1
    assert w.game_area().tolist() == expected
    assert Counted.made == 40 and [type(s) for s in w._sprites_on_screen()] == [Counted]
    assert game.wrapper(game_area_section=(1, 0, 3, 2))._game_area_tiles().tolist() == [
        [entry(c, r) + 1 for c in range(1, 4)] for r in range(2)]
    assert w._sum_number_on_screen(0, 0, 2, -1, 0) == (entry(0, 0) + 1) * 10 + entry(1, 0) + 1


@pytest.mark.parametrize("area", [
    np.zeros((15, 20), np.uint32),
    np.zeros((16, 19), np.uint32),
    np.zeros((16, 20), np.uint16),
    np.zeros((16, 20), np.int64),
    np.zeros(320, np.uint32),
    [[0] * 20] * 16,
], ids=["fewer-rows", "fewer-columns", "uint16", "int64", "one-dimensional", "list"])
def test_game_area_refuses_an_area_it_cannot_write(game, area):
    class Small(ZemnoGameWrapper):
        def _game_area_tiles(self):
            return area

    w = game.wrapper(Small, game_area_section=(0, 2, 20, 16))
    with pytest.raises(TypeError) as info:
        w.game_area()
    assert str(info.value) == SMALL_AREA


def test_game_area_writes_into_a_larger_or_strided_override(game):
    game.sprite(0, 16, 40, 0xA1)
    areas = [np.zeros((17, 21), np.uint32), np.zeros((20, 16), np.uint32).T]

    class Given(ZemnoGameWrapper):
        def _game_area_tiles(self):
            return areas.pop(0)

    w = game.wrapper(Given, game_area_section=(0, 2, 20, 16))
    for shape in [(17, 21), (16, 20)]:
        area = w.game_area()
        assert area.shape == shape and area[3, 2] == 0xA1 and area.sum() == 0xA1


@pytest.mark.parametrize("returned, message", [((), "Expected list, got tuple"), (0, "Expected list, got int")],
                         ids=["tuple", "int"])
def test_sprite_override_must_give_a_list(game, returned, message):
    class Odd(ZemnoGameWrapper):
        def _sprites_on_screen(self):
            return returned

    with pytest.raises(TypeError, match=f"^{message}$"):
        game.wrapper(Odd).game_area()


def test_sprite_override_of_plain_objects(game):
    Plain = collections.namedtuple("Plain", "x y tile_identifier")

    class Listed(ZemnoGameWrapper):
        def _sprites_on_screen(self):
            return [Plain(16, 40, 7), Plain(-1, 40, 8), Plain(159, 143, 9)]

    area = game.wrapper(Listed, game_area_section=(0, 2, 20, 16), game_area_wrap_around=True).game_area()
    expected = [[entry(c, 2 + r) for c in range(20)] for r in range(16)]
    expected[3][2], expected[15][19] = 7, 9
    assert area.tolist() == expected


class Tabled(ZemnoGameWrapper):
    tiles_compressed = np.arange(384, dtype=np.uint8) % 7
    tiles_minimal = np.arange(384, dtype=np.uint8) % 3


def test_observations_of_the_game_area(game):
    w = game.wrapper(Tabled, game_area_section=(0, 0, 4, 3))
    tiles = w._game_area_np()
    assert tiles.dtype == np.uint16 and tiles.shape == (3, 4)
    assert np.array_equal(tiles, w._game_area_np("tiles")) and tiles is not w._game_area_np()
    assert tiles.tolist() == [[entry(c, r) for c in range(4)] for r in range(3)]
    assert np.array_equal(w._game_area_np(observation_type="compressed"), tiles % 7)
    assert np.array_equal(w._game_area_np("minimal"), tiles % 3)


@pytest.mark.parametrize("kind, error, message", [
    ("compressed", AttributeError, "Game wrapper miss the attribute tiles_compressed for observation_type : compressed"),
    ("minimal", AttributeError, "Game wrapper miss the attribute tiles_minimal for observation_type : minimal"),
    ("raw", ValueError, "Invalid observation_type : raw"),
    (5, ValueError, "Invalid observation_type : 5"),
], ids=["compressed", "minimal", "raw", "number"])
def test_observation_errors(game, kind, error, message):
    with pytest.raises(error) as info:
        game.wrapper()._game_area_np(kind)
    assert str(info.value) == message


@pytest.mark.parametrize("lcdc, entries, length, blank, offset, number", [
    (0x91, [44, 1, 2, 3], 4, 44, 0, 123),
    (0x91, [1, 2, 44, 44], 4, 44, 0, 1200),
    (0x91, [44, 44, 44, 44], 4, 44, 0, 0),
    (0x91, [44, 1, 2, 3], 4, 44, 10 ** 20, 123 + 111 * 10 ** 20),
    (0x91, [9] * 12, 12, 44, 0, 999_999_999_999),
    (0x91, [1, 2], 0, 44, 0, 0),
    (0x81, [1, 2], 2, 0, -256, 12),
], ids=["leading-blank", "trailing-blanks", "all-blank", "big-offset", "twelve-digits", "no-digits", "signed-tiles"])
def test_number_on_screen(make_front, lcdc, entries, length, blank, offset, number):
    game = Game(make_front, lcdc=lcdc)
    for i, e in enumerate(entries):
        game.z.set_memory_value(0x9800 + 32 * 5 + 3 + i, e)
    w = game.wrapper()
    assert w._sum_number_on_screen(3, 5, length, blank, offset) == number
    assert w._sum_number_on_screen(x=3, y=5, length=length, blank_tile_identifier=blank,
                                   tile_identifier_offset=offset) == number


@pytest.mark.parametrize("x, y, message", [(30, 0, "column is out"), (0, 32, "row is out")], ids=["column", "row"])
def test_number_outside_the_map_fails(game, x, y, message):
    with pytest.raises(IndexError, match=message):
        game.wrapper()._sum_number_on_screen(x, y, 3, 0, 0)


def test_enabled_needs_the_option_before_the_title(game, unraisable):
    class Titled(ZemnoGameWrapper):
        cartridge_title = "TEST"

    assert Titled(game.z, game.board, {"game_wrapper": True}).enabled() is True
    assert Titled(game.z, game.board, {"game_wrapper": 0}).enabled() is False
    assert ZemnoGameWrapper(game.z, game.board, {}).enabled() is False
    assert not unraisable
    assert ZemnoGameWrapper(game.z, game.board, {"game_wrapper": True}).enabled() is False
    assert Titled(game.z, game.board, None).enabled() is False
    assert [(ctx, type(e)) for ctx, e in unraisable] == [
        ("zemno.plugins.ostrade.ZemnoGameWrapper.enabled", AttributeError)] * 2


@pytest.mark.parametrize("timer_div, div", [(300, 44), (-1, 255), (5, 5), (True, 1)], ids=["300", "-1", "5", "true"])
def test_timer_div_is_seeded(game, timer_div, div):
    w = game.wrapper()
    assert w._set_timer_div(timer_div) is None
    assert game.z.get_memory_value(0xFF04) == div


def test_random_timer_div_and_refused_values(game, monkeypatch):
    w = game.wrapper()
    monkeypatch.setattr(ostrade.random, "getrandbits", lambda bits: 200 + bits)
    w._set_timer_div(None)
    assert game.z.get_memory_value(0xFF04) == 208
    game.z.set_memory_value(0xFF04, 0)
    assert w._set_timer_div() is None  # no argument: a random value, as for None
    assert game.z.get_memory_value(0xFF04) == 208
    with pytest.raises(TypeError):
        w._set_timer_div(7.5)
    assert game.z.get_memory_value(0xFF04) == 208


def test_start_game_warns_on_a_running_game_and_seeds_the_timer(make_front, caplog, unraisable):
    z = make_front()
    w = ZemnoGameWrapper(z, z.plugin_manager.corvane.vostra, {})
    with caplog.at_level(logging.WARNING, logger="zemno.plugins.ostrade"):
        assert w.start_game(9) is None
        assert z.get_memory_value(0xFF04) == 9 and not caplog.records
        z.tick()
        w.start_game(timer_div=10)
        assert z.get_memory_value(0xFF04) == 10
        assert [r.getMessage() for r in caplog.records] == [RUNNING]
        w.start_game(7.5)
    assert z.get_memory_value(0xFF04) == 10
    assert [(ctx, type(e)) for ctx, e in unraisable] == [(START_CONTEXT, TypeError)]


def test_reset_before_start_logs_and_still_seeds(game, caplog):
    w = game.wrapper()
    frame = game.z.frame_count
    with caplog.at_level(logging.ERROR, logger="zemno.plugins.ostrade"):
        assert w.reset_game(5) is None
    assert [r.getMessage() for r in caplog.records] == [NOT_STARTED]
    assert game.z.get_memory_value(0xFF04) == 5 and game.z.frame_count == frame


def test_base_post_tick_and_game_over(game, unraisable):
    w = game.wrapper()
    assert w.post_tick() is None
    assert [(ctx, type(e), str(e)) for ctx, e in unraisable] == [
        ("zemno.plugins.ostrade.ZemnoGameWrapper.post_tick", NotImplementedError,
         "post_tick not implemented in game wrapper")]
    with pytest.raises(NotImplementedError, match="^game_over not implemented in game wrapper$"):
        w.game_over()


def test_shape_is_any_object_and_deleting_stores_none(game):
    w = game.wrapper()
    w.shape = (20, 16)
    assert w.shape == (20, 16)
    w.shape = "any"
    assert w.shape == "any"
    del w.shape
    assert w.shape is None


def test_init_arguments(game):
    with pytest.raises(TypeError):
        ZemnoGameWrapper(game.z, game.board, {}, 4)
    with pytest.raises(TypeError):
        ZemnoGameWrapper(game.z, game.board, {}, other=1)
    w = ZemnoGameWrapper(zemno=game.z, vostra=game.board, zemno_argv={}, game_area_section=(0, 0, 2, 2))
    assert w._game_area_tiles().shape == (2, 2)


def test_wrapper_takes_part_in_cycle_collection(game):
    class Holder(ZemnoGameWrapper):
        pass

    w = game.wrapper(Holder)
    w.shape = [w]
    ref = weakref.ref(w)
    del w
    gc.collect()
    assert ref() is None


# ---- the start waits: interrupts and quit requests ----------------------------------------------------------

# The three wrappers, each on a ROM with its title that never shows a title menu.
WRAPPERS = pytest.mark.parametrize("title, module", [("TETRIS", "brisola"), ("SUPER MARIOLAN", "corvane"),
                                                     ("KIRBY DREAM LA", "pufferne")], ids=["tetris", "mario", "kirby"])
QUIT_FRAME = 5

# A child process that starts the wrapper of a ROM titled argv[1] (module argv[2]) in the window argv[3], with
# a wait bound no test would reach, and reports how the start ended.
START_CHILD = r"""
import importlib, os, signal, sys
import romkit
from scripted_front import LCD_ON_COUNTER
from zemno import Zemno

title, module, window, folder = sys.argv[1:5]
reports = []
sys.unraisablehook = lambda info: reports.append(repr(info.exc_value))


class Front(Zemno):
    def tick(self):
        if SIGTERM_AT_FRAME is not None and self.frame_count == SIGTERM_AT_FRAME:
            signal.raise_signal(signal.SIGTERM)  # the window back-end makes it a quit request
        return super().tick()


SIGTERM_AT_FRAME = %(sigterm_at)s
rom = romkit.write_rom(os.path.join(folder, "game.gb"), LCD_ON_COUNTER, title=title)
z = (Front if SIGTERM_AT_FRAME is not None else Zemno)(rom, primeva_file="zemno_fast", window_type=window,
                                                        game_wrapper=True)
z.set_emulation_speed(0)
importlib.import_module("zemno.plugins." + module).START_WAIT_FRAMES = %(limit)s
%(arm)s
try:
    z.game_wrapper().start_game()
    print("returned after", z.frame_count)
except KeyboardInterrupt:
    print("interrupted")
signal.setitimer(signal.ITIMER_REAL, 0)
print("reports", reports)
z.stop(False)
"""

# A repeating alarm whose first signal raises KeyboardInterrupt, as Ctrl-C does: it comes while the wait runs
# frames in C++ with no script code between them.
CTRL_C_DURING_THE_WAIT = """
fired = []
def ctrl_c(*_):
    if not fired:
        fired.append(True)
        raise KeyboardInterrupt
signal.signal(signal.SIGALRM, ctrl_c)
signal.setitimer(signal.ITIMER_REAL, 0.02, 0.02)
"""


def run_start_child(tmp_path, title, module, window, limit, arm="", sigterm_at=None):
    tests = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    package_root = os.path.dirname(os.path.dirname(os.path.abspath(zemno.__file__)))
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy",
               PYTHONPATH=os.pathsep.join([package_root, os.path.dirname(tests), tests,
                                           os.environ.get("PYTHONPATH", "")]))
    code = START_CHILD % {"limit": limit, "arm": arm, "sigterm_at": sigterm_at}
    return subprocess.run([sys.executable, "-c", code, title, module, window, str(tmp_path)], capture_output=True,
                          text=True, timeout=300, env=env)


class QuitsAtFrame(Zemno):
    def tick(self):
        if self.frame_count == QUIT_FRAME:
            self.send_input(WindowEvent.QUIT)
        return super().tick()


def not_started(wrapper, caplog):
    with caplog.at_level(logging.ERROR, logger="zemno.plugins.ostrade"):
        wrapper.reset_game()
    return "Tried to reset game, but it hasn't been started yet!" in caplog.messages


@WRAPPERS
def test_a_quit_request_ends_the_start_wait_and_the_game_stays_not_started(make_front, monkeypatch, unraisable,
                                                                            caplog, title, module):
    monkeypatch.setattr(importlib.import_module("zemno.plugins." + module), "START_WAIT_FRAMES", 2000)
    z = make_front(code=LCD_ON_COUNTER, title=title, cls=QuitsAtFrame, game_wrapper=True)
    w = z.game_wrapper()
    w.start_game()
    assert z.frame_count == QUIT_FRAME + 1 and unraisable == []
    assert not_started(w, caplog)
    assert z.tick() is True


@WRAPPERS
def test_an_interrupt_in_the_title_log_during_the_start_wait_reaches_the_caller(make_front, monkeypatch,
                                                                                 failing_logger, unraisable, caplog,
                                                                                 interrupt, title, module):
    monkeypatch.setattr(importlib.import_module("zemno.plugins." + module), "START_WAIT_FRAMES", 2000)
    z = make_front(code=LCD_ON_COUNTER, title=title, window_type="headless", game_wrapper=True)
    failing_logger("zemno.plugins.quietta", interrupt)
    w = z.game_wrapper()
    with pytest.raises(interrupt):
        w.start_game()
    assert z.frame_count == 1 and unraisable == []  # the window logs its first title in the first frame
    assert not_started(w, caplog)


@WRAPPERS
@pytest.mark.parametrize("window", ["dummy", "headless"])
def test_ctrl_c_during_the_start_wait_reaches_the_caller(tmp_path, title, module, window):
    result = run_start_child(tmp_path, title, module, window, limit=10**9, arm=CTRL_C_DURING_THE_WAIT)
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines() == ["interrupted", "reports []"], result.stderr


def test_sigterm_with_the_sdl2_window_ends_the_start_wait(tmp_path):
    result = run_start_child(tmp_path, "TETRIS", "brisola", "SDL2", limit=2000, sigterm_at=QUIT_FRAME)
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines() == [f"returned after {QUIT_FRAME + 1}", "reports []"]
