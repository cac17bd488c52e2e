import io
import logging

import numpy as np
import pytest

from scripted_front import (LCD_ON_COUNTER, NOT_STARTED, PRESS, RELEASE, RUNNING, ScriptedFront, base_log,
                            map_address, start_with_menu)
from zemno.botsupport.mosaro import Mosaro
from zemno.plugins import brisola
from zemno.plugins.brisola import GameWrapperTetris

MENU = [89, 25, 21, 10, 34, 14, 27]
POST_TICK = "zemno.plugins.brisola.GameWrapperTetris.post_tick"


@pytest.fixture
def fresh(wrapper_front):
    """A scripted front on a ROM titled TETRIS with the wrapper enabled, before any frame (a start from it logs
    no warning); every map cell holds 47 (an empty cell)."""
    z = wrapper_front("TETRIS")
    z.poke(0x9800, [47] * 1024)
    return z


@pytest.fixture
def front(fresh):
    """The same after one frame: the LCD is on with unsigned tile numbers and the map at 0x9800."""
    fresh.tick()
    return fresh


def show_menu(z, frame):
    z.after(frame, map_address(2, 14), MENU)


def started(z, menu_frame=3, timer_div=0):
    return start_with_menu(z, (2, 14, MENU), menu_frame, timer_div)


# ---- module ---------------------------------------------------------------------------


def test_piece_tables():
    assert list(brisola.tetromino_table.items()) == [("L", 0), ("J", 4), ("I", 8), ("O", 12), ("Z", 16), ("S", 20),
                                                     ("T", 24)]
    assert list(brisola.inverse_tetromino_table.items()) == [(c, s) for s, c in brisola.tetromino_table.items()]
    assert brisola.NEXT_TETROMINO_ADDR == 0xC213 and brisola.TILES == 384


def test_tile_category_tables():
    assert brisola.tiles_types == [[47], [129], [130], [131], [132], [133], [134], [128, 136, 137, 138, 139, 143],
                                   [135]]
    for table in (brisola.tiles_compressed, brisola.tiles_minimal):
        assert isinstance(table, np.ndarray) and table.dtype == np.uint8 and table.shape == (384,)
    expected = np.zeros(384, np.uint8)
    for category, identifiers in enumerate(brisola.tiles_types):
        expected[identifiers] = category
    assert (brisola.tiles_compressed == expected).all()
    assert brisola.tiles_compressed[[0, 47, 383, 129, 143, 135]].tolist() == [0, 0, 0, 1, 7, 8]
    minimal = np.ones(384, np.uint8)
    minimal[47], minimal[135] = 0, 2
    assert (brisola.tiles_minimal == minimal).all()


def test_class_attributes_are_the_module_tables(front):
    w = front.game_wrapper()
    assert GameWrapperTetris.cartridge_title == "TETRIS"
    assert w.tiles_compressed is brisola.tiles_compressed and w.tiles_minimal is brisola.tiles_minimal
    assert GameWrapperTetris.argv == [("--game-wrapper", {"action": "store_true",
                                                          "help": "Enable game wrapper for the current game"})]


# ---- construction and enabling ------------------------------------------------------------


def test_wrapper_of_a_tetris_front(make_front):
    z = make_front(code=LCD_ON_COUNTER, title="TETRIS", game_wrapper=True)
    w = z.game_wrapper()
    assert type(w) is GameWrapperTetris and w is z.plugin_manager.brisola and w.enabled()
    assert (w.score, w.level, w.lines, w.fitness) == (0, 0, 0, 0)
    assert w.shape == (10, 18)


@pytest.mark.parametrize("title, option", [("TETRIS", False), ("TETRIS2", True), ("KIRBY DREAM LA", True)],
                         ids=["option-off", "other-title", "kirby"])
def test_not_enabled(make_front, title, option):
    z = make_front(title=title, game_wrapper=option)
    assert not z.plugin_manager.brisola.enabled()
    assert not isinstance(z.game_wrapper(), GameWrapperTetris)


@pytest.mark.parametrize("keyword", ["game_area_section", "game_area_wrap_around"])
def test_constructor_refuses_its_own_keywords(front, keyword):
    w = front.game_wrapper()
    with pytest.raises(TypeError, match=keyword):
        GameWrapperTetris(front, w.vostra, {}, **{keyword: None})


# ---- values read each frame ------------------------------------------------------------------


@pytest.mark.parametrize(
    "field, column, row, tiles, value",
    [
        ("score", 13, 3, [47, 47, 47, 1, 2, 0], 120),
        ("score", 13, 3, [47] * 6, 0),
        ("score", 13, 3, [9, 8, 7, 6, 5, 4], 987654),
        ("score", 13, 3, [47, 47, 47, 47, 2, 10], 30),  # no digit test: tile 10 adds 10
        ("level", 14, 7, [47, 47, 4, 47], 40),  # a blank inside keeps its place
        ("level", 14, 7, [47, 47, 47, 9], 9),
        ("lines", 14, 10, [1, 0, 0, 0], 1000),
    ],
    ids=["score-120", "score-blank", "score-six-digits", "score-non-digit", "level-inner-blank", "level-9",
         "lines-1000"],
)
def test_numbers_read_after_each_frame(front, field, column, row, tiles, value):
    w = front.game_wrapper()
    front.poke(map_address(column, row), tiles)
    assert getattr(w, field) == 0
    front.tick()
    assert getattr(w, field) == value
    # One place left of the field and one right of it are not read.
    front.poke(map_address(column - 1, row), [5])
    front.poke(map_address(column + len(tiles), row), [5])
    front.tick()
    assert getattr(w, field) == value


def test_numbers_follow_the_maps_lcdc(front):
    """post_tick takes up the map and tile numbering that LCDC selects now."""
    w = front.game_wrapper()
    front.poke(0x9C00 + 32 * 3 + 13, [47, 47, 47, 47, 4, 2])
    front.set_memory_value(0xFF40, 0x99)  # background map at 0x9C00
    front.tick()
    assert w.score == 42


def test_fitness_is_the_score_once_started(front):
    w = front.game_wrapper()
    front.poke(map_address(13, 3), [47, 47, 47, 47, 5, 0])
    front.tick()
    assert (w.score, w.fitness) == (50, 0)
    w.fitness = 7
    front.tick()
    assert w.fitness == 7  # not started: kept
    started(front)
    front.poke(map_address(13, 3), [47, 47, 47, 1, 0, 0])
    front.tick()
    assert (w.score, w.fitness) == (100, 100)


def test_post_tick_without_a_background_view_is_reported(front, make_front, unraisable):
    class NoView(ScriptedFront):
        def botsupport_manager(self):
            class Manager:
                def mosaro_background(self):
                    return None

            return Manager()

    z = make_front(code=LCD_ON_COUNTER, title="TETRIS", cls=NoView)
    w = GameWrapperTetris(z, front.game_wrapper().vostra, {})
    w.post_tick()
    assert [(ctx, type(e), str(e)) for ctx, e in unraisable] == [
        (POST_TICK, TypeError, "The game wrapper has no background tile map")]


class Shifted(Mosaro):
    """A script's background view: every identifier one higher, the refreshes counted."""

    refreshes = 0

    def tile_identifier(self, column, row):
        return super().tile_identifier(column, row) + 1

    def refresh_lcdc(self):
        Shifted.refreshes += 1
        super().refresh_lcdc()


class Huge(Mosaro):
    """A script's background view whose score row reads 10**6 in every cell."""

    def tile_identifier(self, column, row):
        return 10**6 if row == 3 else super().tile_identifier(column, row)


@pytest.fixture
def script_view(make_front, background_view_front):
    """script_view(view) -> a Tetris wrapper (not the front's) over a background view of the class `view`, on a
    front whose map cells hold 47 and whose LCD is on."""

    def make(view):
        z = make_front(code=LCD_ON_COUNTER, title="TETRIS", cls=background_view_front(ScriptedFront, view))
        z.poke(0x9800, [47] * 1024)
        z.tick()
        z.use_view = True
        return GameWrapperTetris(z, z.plugin_manager.brisola.vostra, {})

    return make


def test_a_script_background_view_is_read_through(script_view):
    w = script_view(Shifted)
    z = w.zemno
    z.poke(map_address(13, 3), [46, 46, 46, 0, 1, 9])  # read as 47 47 47 1 2 10
    z.poke(map_address(2, 0), [134])  # read as 135
    Shifted.refreshes = 0
    w.post_tick()
    assert (w.score, Shifted.refreshes) == (130, 1)
    area = np.asarray(w.game_area())
    assert area[0, 0] == 135 and area[1, 0] == 48
    assert w.game_over() is True


def test_a_score_beyond_32_bits_is_reported(script_view, unraisable):
    w = script_view(Huge)
    w.score = 5
    w.post_tick()
    assert [(ctx, type(e)) for ctx, e in unraisable] == [(POST_TICK, OverflowError)]
    assert w.score == 5


@pytest.mark.parametrize(
    "value, error, message",
    [("7", TypeError, "an integer is required"), (None, TypeError, "an integer is required"),
     (2**31, OverflowError, None), (-(2**31) - 1, OverflowError, None)],
    ids=["str", "none", "above", "below"],
)
@pytest.mark.parametrize("field", ["score", "level", "lines", "fitness"])
def test_value_properties(front, field, value, error, message):
    w = front.game_wrapper()
    setattr(w, field, 12.9)
    assert getattr(w, field) == 12
    setattr(w, field, -(2**31))
    with pytest.raises(error, match=message):
        setattr(w, field, value)
    assert getattr(w, field) == -(2**31)
    with pytest.raises(NotImplementedError, match="__del__"):
        delattr(w, field)


# ---- playfield and game over ------------------------------------------------------------------


def test_game_area_is_the_playfield(front):
    w = front.game_wrapper()
    for row in range(32):
        front.poke(map_address(0, row), [(row * 11 + column) % 256 for column in range(32)])
    area = np.asarray(w.game_area())
    assert area.shape == (18, 10) and area.dtype == np.uint32
    assert area.tolist() == [[(r * 11 + c + 2) % 256 for c in range(10)] for r in range(18)]
    assert np.asarray(w._game_area_tiles()).tolist() == area.tolist()


def test_game_area_is_read_once_per_frame(front):
    w = front.game_wrapper()
    first = w.game_area()
    front.poke(map_address(2, 0), [100])
    second = w.game_area()
    assert second is first
    assert np.asarray(second)[0, 0] == 47
    front.tick()
    assert np.asarray(w.game_area())[0, 0] == 100


@pytest.mark.parametrize(
    "x, y, cell",
    [(16, 0, (0, 0)), (23, 7, (0, 0)), (24, 8, (1, 1)), (88, 136, (17, 9)), (8, 0, None), (15, 40, None),
     (96, 0, None), (40, -7, None), (40, -1, None)],
    ids=["top-left", "top-left-last-pixel", "next-cell", "bottom-right", "left-of-field", "left-of-field-2",
         "right-of-field", "above-7", "above-1"],
)
def test_sprites_in_the_game_area(front, x, y, cell):
    w = front.game_wrapper()
    front.poke(0xFE00, [y + 16, x + 8, 200, 0])  # sprite 0
    front.tick()
    area = np.asarray(w.game_area())
    written = [tuple(p) for p in np.argwhere(area == 200)]
    assert written == ([] if cell is None else [cell])


def test_later_sprite_wins_a_cell(front):
    w = front.game_wrapper()
    front.poke(0xFE00 + 4 * 3, [5 * 8 + 16, (4 + 2) * 8 + 8, 201, 0])
    front.poke(0xFE00 + 4 * 7, [5 * 8 + 16 + 3, (4 + 2) * 8 + 8 + 3, 207, 0])
    front.tick()
    assert np.asarray(w.game_area())[5, 4] == 207


@pytest.mark.parametrize(
    "cells, over",
    [({(2, 0): 135}, True), ({(3, 0): 135, (2, 1): 135}, False), ({(2, 0): 134}, False), ({}, False)],
    ids=["top-left-135", "others-135", "top-left-134", "empty"],
)
def test_game_over(front, cells, over):
    w = front.game_wrapper()
    for (column, row), identifier in cells.items():
        front.poke(map_address(column, row), [identifier])
    assert w.game_over() is over


def test_observations(front):
    w = front.game_wrapper()
    front.poke(map_address(2, 0), [135, 129, 143, 47, 0])
    front.tick()
    assert w._game_area_np("compressed")[0, :5].tolist() == [8, 1, 7, 0, 0]
    assert w._game_area_np("minimal")[0, :5].tolist() == [2, 1, 1, 0, 1]


# ---- pieces ----------------------------------------------------------------------------------


def rom_bytes(z):
    return [z.get_memory_value(a) for a in (0x206E, 0x206F, 0x2070, 0x20B0, 0x20B1)]


@pytest.mark.parametrize("shape, code", list(brisola.tetromino_table.items()), ids=list(brisola.tetromino_table))
def test_set_tetromino_patches_the_piece_routine(front, shape, code):
    w = front.game_wrapper()
    w.set_tetromino("Z" if shape != "Z" else "L")
    assert w.set_tetromino(shape) is None
    assert rom_bytes(front) == [0x3E, code, 0x00, 0x3E, code]


@pytest.mark.parametrize("shape", ["X", "", "i", None], ids=["X", "empty", "lower-case", "none"])
def test_set_tetromino_refuses_an_unknown_letter(front, shape):
    w = front.game_wrapper()
    before = rom_bytes(front)
    with pytest.raises(KeyError) as info:
        w.set_tetromino(shape)
    assert info.value.args == ("Invalid Tetromino shape!",)
    assert rom_bytes(front) == before


@pytest.mark.parametrize("shape", [5, b"I", ["I"]], ids=["int", "bytes", "list"])
def test_set_tetromino_takes_a_str(front, shape):
    before = rom_bytes(front)
    with pytest.raises(TypeError, match=r"'shape'.*str.*" + type(shape).__name__):
        front.game_wrapper().set_tetromino(shape)
    assert rom_bytes(front) == before


def test_piece_patch_survives_a_state_load(front):
    w = front.game_wrapper()
    state = io.BytesIO()
    front.save_state(state)
    w.set_tetromino("T")
    state.seek(0)
    front.load_state(state)
    assert rom_bytes(front) == [0x3E, 24, 0x00, 0x3E, 24]


@pytest.mark.parametrize("byte, letter", [(0x0B, "I"), (0x1A, "T"), (0x03, "L"), (0x00, "L"), (0x0C, "O")],
                         ids=["0x0B", "0x1A", "0x03", "0x00", "0x0C"])
def test_next_tetromino(front, byte, letter):
    front.set_memory_value(0xC213, byte)
    assert front.game_wrapper().next_tetromino() == letter


@pytest.mark.parametrize("byte, key", [(0x1F, 28), (0xFF, 252)], ids=["0x1F", "0xFF"])
def test_next_tetromino_of_an_unknown_code(front, byte, key):
    front.set_memory_value(0xC213, byte)
    with pytest.raises(KeyError) as info:
        front.game_wrapper().next_tetromino()
    assert info.value.args == (key,)


# ---- start and reset --------------------------------------------------------------------------


@pytest.mark.parametrize("menu_frame", [1, 5], ids=["menu-at-once", "menu-after-5"])
def test_start_from_power_on(fresh, caplog, menu_frame):
    z = fresh
    show_menu(z, menu_frame)
    with caplog.at_level(logging.WARNING):
        z.game_wrapper().start_game(0x1FF)
    assert not caplog.records
    m = menu_frame
    assert z.frame_count == m + 21
    assert z.inputs == [(m, PRESS), (m + 1, RELEASE), (m + 7, PRESS), (m + 8, RELEASE), (m + 14, PRESS),
                        (m + 15, RELEASE)]
    # The snapshot stands before the third press and holds the caller's divider.
    assert z.snapshots == [(m + 14, 0xFF)]


def test_start_waits_at_least_one_frame(fresh):
    fresh.poke(map_address(2, 14), MENU)
    fresh.game_wrapper().start_game()
    assert fresh.frame_count == 1 + 21


def test_start_seeds_the_snapshot_with_the_bases_divider(fresh):
    class Seeding(GameWrapperTetris):
        def _set_timer_div(self, timer_div):
            seeds.append(timer_div)
            super()._set_timer_div(timer_div)

    seeds = []
    w = Seeding(fresh, fresh.game_wrapper().vostra, {})
    show_menu(fresh, 2)
    w.start_game(timer_div=0x42)
    # The base's start looks the seeding up (at random first); the snapshot's comes from the base itself.
    assert seeds == [None]
    assert fresh.snapshots == [(2 + 14, 0x42)]


def test_start_after_frames_warns_and_still_starts(front, caplog):
    with caplog.at_level(logging.WARNING):
        w = started(front)
    assert base_log(caplog) == [RUNNING]
    assert len(front.snapshots) == 1
    with caplog.at_level(logging.ERROR):
        w.reset_game()
    assert NOT_STARTED not in base_log(caplog)


@pytest.mark.parametrize("limit, frames", [(30, 30), (0, 1)], ids=["30", "0-still-one-frame"])
def test_start_gives_up_without_the_menu(fresh, monkeypatch, unraisable, caplog, limit, frames):
    monkeypatch.setattr(brisola, "START_WAIT_FRAMES", limit)
    fresh.after(25, map_address(2, 14), MENU[:-1])  # almost the menu
    w = fresh.game_wrapper()
    w.start_game()
    assert fresh.frame_count == frames
    assert fresh.inputs == [] and fresh.snapshots == []
    assert [(ctx, type(e), str(e)) for ctx, e in unraisable] == [
        ("zemno.plugins.brisola.GameWrapperTetris.start_game", TimeoutError,
         f"Gave up waiting for the title menu after {frames} frames")]
    with caplog.at_level(logging.ERROR):
        w.reset_game()
    assert base_log(caplog) == [NOT_STARTED]


def test_start_with_a_failing_snapshot_is_reported_and_not_started(fresh, unraisable, caplog):
    fresh.save_error = OSError("no room")
    show_menu(fresh, 2)
    w = fresh.game_wrapper()
    w.start_game()
    assert [(ctx, type(e)) for ctx, e in unraisable] == [
        ("zemno.plugins.brisola.GameWrapperTetris.start_game", OSError)]
    assert fresh.frame_count == 2 + 14  # the third press never came
    with caplog.at_level(logging.ERROR):
        w.reset_game()
    assert base_log(caplog) == [NOT_STARTED]


@pytest.mark.parametrize("method", ["start_game", "reset_game"])
@pytest.mark.parametrize(
    "args, kwargs, message",
    [
        ((1, 2), {}, "{}() takes at most 1 positional argument (2 given)"),
        ((1, 2, 3), {}, "{}() takes at most 1 positional argument (3 given)"),
        ((), {"div": 1}, "{}() got an unexpected keyword argument 'div'"),
        ((1,), {"timer_div": 1}, "argument for {}() given by name ('timer_div') and position (1)"),
    ],
    ids=["two-positional", "three-positional", "unknown-keyword", "given-twice"],
)
def test_start_game_arguments(front, method, args, kwargs, message):
    w = front.game_wrapper()
    with pytest.raises(TypeError) as error:
        getattr(w, method)(*args, **kwargs)
    assert str(error.value) == message.format(method)
    assert front.frame_count == 1


def memory(z):
    return [z.get_memory_value(a) for a in range(0xC000, 0xC010)]


def test_reset_returns_to_the_start(fresh):
    z = fresh
    z.after(4, map_address(13, 3), [47, 47, 47, 47, 4, 0])  # score 40 before the menu
    w = started(z, menu_frame=5, timer_div=3)
    after_start = (memory(z), w.score, w.level, w.lines, np.asarray(w.game_area()).tolist())
    # The start's last frame ran before the game counted as started.
    assert (w.score, w.fitness) == (40, 0)
    z.poke(map_address(13, 3), [9, 9, 9, 9, 9, 9])
    z.tick()
    assert w.score == 999999
    inputs = len(z.inputs)
    w.reset_game(3)
    assert (memory(z), w.score, w.level, w.lines, np.asarray(w.game_area()).tolist()) == after_start
    assert w.fitness == 40
    assert z.inputs[inputs:] == [(z.frame_count - 7, PRESS), (z.frame_count - 6, RELEASE)]
    # Again: the same snapshot.
    w.reset_game(3)
    assert memory(z) == after_start[0]


def test_resets_with_the_same_divider_give_the_same_game(fresh):
    z = fresh
    w = started(z)
    runs = []
    for _ in range(2):
        w.reset_game(0)
        z.tick()
        runs.append((memory(z), z.get_memory_value(0xFF04)))
    assert runs[0] == runs[1]


def test_reset_before_start(front, caplog):
    w = front.game_wrapper()
    frames = front.frame_count
    with caplog.at_level(logging.ERROR):
        w.reset_game(9)
    assert base_log(caplog) == [NOT_STARTED]
    assert front.frame_count == frames + 7
    assert front.inputs == [(frames, PRESS), (frames + 1, RELEASE)]
    assert front.divs[frames] == 9  # seeded before the press's frame


def test_piece_patch_survives_start_and_reset(fresh):
    w = fresh.game_wrapper()
    w.set_tetromino("S")
    started(fresh)
    w.reset_game()
    assert rom_bytes(fresh) == [0x3E, 20, 0x00, 0x3E, 20]


# ---- text form --------------------------------------------------------------------------------


def test_text_form_of_an_empty_playfield(front):
    w = front.game_wrapper()
    w.score, w.level, w.lines, w.fitness = 0, 0, 0, -5
    text = repr(w)
    lines = text.split("\n")
    assert text.startswith("Tetris:\nScore: 0\nLevel: 0\nLines: 0\nFitness: -5\nSprites on screen:\n\nTiles on screen:\n")
    assert lines[8] == "     " + "".join(f"{c:<4}" for c in range(10))
    assert lines[9] == "_" * 44
    assert lines[10] == "0  | " + "47  " * 10
    assert lines[20] == "10 | " + "47  " * 10
    assert len(lines) == 10 + 18 and not text.endswith("\n")
    assert str(w) == text


def test_text_form_shows_sprites_and_their_cells(front):
    w = front.game_wrapper()
    front.poke(0xFE00 + 4 * 2, [16 + 8, 8 + 24, 129, 0])  # row 1, column 1 of the playfield
    front.poke(map_address(13, 3), [47, 47, 47, 47, 4, 2])
    front.tick()
    sprites = w._sprites_on_screen()
    lines = repr(w).split("\n")
    assert lines[1] == "Score: 42"
    assert lines[6:6 + len(sprites)] == [repr(s) for s in sprites] and len(sprites) == 1
    assert lines[6 + len(sprites)] == "Tiles on screen:"
    assert lines[10 + len(sprites)] == "1  | 47  129 " + "47  " * 8


def test_text_form_uses_a_subclass_sprite_list(front):
    class Sprite:
        x = y = -8
        tile_identifier = 1

        def __init__(self, text):
            self.text = text

        def __repr__(self):
            return self.text

    class Listed(GameWrapperTetris):
        def _sprites_on_screen(self):
            return [Sprite("first"), Sprite("second")]

    w = Listed(front, front.game_wrapper().vostra, {})
    assert "Sprites on screen:\nfirst\nsecond\nTiles on screen:\n" in repr(w)
