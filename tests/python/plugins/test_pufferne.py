import logging

import numpy as np
import pytest

from scripted_front import NOT_STARTED, PRESS, RELEASE, RUNNING, base_log, map_address, start_with_menu
from zemno.plugins import brisola, corvane, pufferne
from zemno.plugins.pufferne import GameWrapperKirbyDreamLand

MENU = [231, 224, 235]
SCORE, HEALTH, LIVES = 0xD070, 0xD086, 0xD089


@pytest.fixture
def fresh(wrapper_front):
    """A scripted front on a ROM titled KIRBY DREAM LA with the wrapper enabled, before any frame."""
    return wrapper_front("KIRBY DREAM LA")


@pytest.fixture
def front(fresh):
    """The same after one frame: the LCD is on, unsigned tiles, map at 0x9800."""
    fresh.tick()
    return fresh


def put_game(z, score=(0, 0, 0, 0), health=0, lives=0):
    z.poke(SCORE, score)
    z.set_memory_value(HEALTH, health)
    z.set_memory_value(LIVES, lives)


def show_menu(z, frame):
    z.after(frame, map_address(0, 16), MENU)


def started(z, menu_frame=2, timer_div=0):
    return start_with_menu(z, (0, 16, MENU), menu_frame, timer_div)


def signed32(n):
    n &= 0xFFFFFFFF
    return n - (1 << 32) if n >= 1 << 31 else n


# ---- class and construction -------------------------------------------------------------------


def test_wrapper_of_a_kirby_front(fresh):
    w = fresh.game_wrapper()
    assert type(w) is GameWrapperKirbyDreamLand and w is fresh.plugin_manager.pufferne and w.enabled()
    assert GameWrapperKirbyDreamLand.cartridge_title == "KIRBY DREAM LA"
    assert (w.score, w.health, w.lives_left, w.fitness) == (0, 0, 0, 0)
    assert w.shape == (20, 16)
    assert not hasattr(w, "tiles_compressed") and not hasattr(w, "tiles_minimal")
    # One wait bound, under one name, for the three wrappers.
    assert pufferne.START_WAIT_FRAMES == brisola.START_WAIT_FRAMES == corvane.START_WAIT_FRAMES > 0


@pytest.mark.parametrize("title, option", [("KIRBY DREAM LA", False), ("KIRBY DREAM L", True), ("TETRIS", True)],
                         ids=["option-off", "shorter-title", "tetris"])
def test_not_enabled(make_front, title, option):
    z = make_front(title=title, game_wrapper=option)
    assert not z.plugin_manager.pufferne.enabled()
    assert not isinstance(z.game_wrapper(), GameWrapperKirbyDreamLand)


@pytest.mark.parametrize("keyword", ["game_area_section", "game_area_wrap_around"])
def test_constructor_refuses_its_own_keywords(front, keyword):
    with pytest.raises(TypeError, match=keyword):
        GameWrapperKirbyDreamLand(front, front.game_wrapper().vostra, {}, **{keyword: False})


# ---- values read each frame ---------------------------------------------------------------------


@pytest.mark.parametrize(
    "score, health, lives, values",
    [
        ((5, 4, 3, 2), 6, 3, (2345, 6, 2)),
        ((0, 12, 0, 0), 1, 1, (120, 1, 0)),  # a byte is taken whole, not as a digit
        ((255, 255, 255, 255), 255, 0, (283305, 255, -1)),
    ],
    ids=["digits", "byte-12", "largest"],
)
def test_values_read_after_each_frame(front, score, health, lives, values):
    w = front.game_wrapper()
    put_game(front, score, health, lives)
    assert (w.score, w.health, w.lives_left) == (0, 0, -1)  # the first frame read zeros
    front.tick()
    assert (w.score, w.health, w.lives_left) == values
    assert w.fitness == 0  # no game started


@pytest.mark.parametrize(
    "score, health, lives, fitness",
    [
        ((0, 0, 2, 1), 6, 4, 21600),
        ((0, 0, 2, 1), 6, 0, -7200),  # no life left but the last: a negative factor
        ((0, 0, 2, 1), 0, 4, 0),
        ((255, 255, 255, 255), 255, 255, signed32(283305 * 255 * 254)),  # wraps at 32 bits
        ((255, 255, 255, 255), 200, 255, signed32(283305 * 200 * 254)),
    ],
    ids=["21600", "last-life", "no-health", "wraps", "wraps-2"],
)
def test_fitness_of_a_started_game(fresh, score, health, lives, fitness):
    w = started(fresh)
    put_game(fresh, score, health, lives)
    fresh.tick()
    assert w.fitness == fitness
    assert w.fitness == signed32(w.score * w.health * w.lives_left)


def test_fitness_waits_for_the_start(front):
    w = front.game_wrapper()
    put_game(front, (0, 0, 1, 0), 6, 4)
    w.fitness = 11
    front.tick()
    assert (w.score, w.fitness) == (100, 11)
    w.score = 5  # until the next frame
    assert w.score == 5
    front.tick()
    assert w.score == 100


@pytest.mark.parametrize("health, over", [(0, True), (1, False), (255, False)], ids=["0", "1", "255"])
def test_game_over_follows_the_last_health_read(front, health, over):
    w = front.game_wrapper()
    put_game(front, health=health)
    assert w.game_over() is True  # the health read in the last frame: 0
    front.tick()
    assert w.game_over() is over
    put_game(front, health=1 - min(health, 1))
    assert w.game_over() is over  # memory alone changes nothing


def test_post_tick_without_a_motherboard_is_reported(front, unraisable):
    w = GameWrapperKirbyDreamLand(front, None, {})
    w.post_tick()
    assert [(ctx, type(e)) for ctx, e in unraisable] == [
        ("zemno.plugins.pufferne.GameWrapperKirbyDreamLand.post_tick", TypeError)]


@pytest.mark.parametrize("field", ["score", "health", "lives_left", "fitness"])
def test_value_properties(front, field):
    w = front.game_wrapper()
    setattr(w, field, -3.7)
    assert getattr(w, field) == -3
    for value, error in [("1", TypeError), (2**31, OverflowError)]:
        with pytest.raises(error):
            setattr(w, field, value)
        assert getattr(w, field) == -3
    with pytest.raises(NotImplementedError, match="__del__"):
        delattr(w, field)


# ---- game area -------------------------------------------------------------------------------------


def entry(column, row):
    return (row * 7 + column) % 256


def signed(byte):
    """The identifier of a map entry in signed mode."""
    return 256 + (byte - 256 if byte >= 128 else byte)


def fill_map(z):
    for row in range(32):
        z.poke(map_address(0, row), [entry(column, row) for column in range(32)])


def test_game_area_is_the_visible_background(front):
    w = front.game_wrapper()
    fill_map(front)
    front.tick()
    area = w.game_area()
    assert np.asarray(area).shape == (16, 20) and np.asarray(area).dtype == np.uint32
    # The view keeps the tile numbering of its construction (LCDC 0: signed) until a start takes up the game's.
    assert np.asarray(area).tolist() == [[signed(entry(c, r)) for c in range(20)] for r in range(16)]
    assert w.game_area() is area
    front.set_memory_value(0xFF43, 8 * 15)  # SCX: 15 tiles to the right
    front.tick()
    assert np.asarray(w.game_area()).tolist() == [[signed(entry((c + 15) % 32, r)) for c in range(20)]
                                                  for r in range(16)]


def test_game_area_after_a_start_uses_the_games_lcdc(fresh):
    w = started(fresh)
    fill_map(fresh)
    fresh.tick()
    assert np.asarray(w.game_area()).tolist() == [[entry(c, r) for c in range(20)] for r in range(16)]


def test_game_area_with_a_sprite(front):
    w = front.game_wrapper()
    front.poke(0xFE00 + 4 * 5, [40 + 16, 16 + 8, 250, 0])
    front.tick()
    area = np.asarray(w.game_area())
    assert [tuple(p) for p in np.argwhere(area == 250)] == [(5, 2)]


@pytest.mark.parametrize("kind, table", [("compressed", "tiles_compressed"), ("minimal", "tiles_minimal")])
def test_only_tile_observations(front, kind, table):
    w = front.game_wrapper()
    assert w._game_area_np().shape == (16, 20)
    with pytest.raises(AttributeError) as info:
        w._game_area_np(kind)
    assert str(info.value) == f"Game wrapper miss the attribute {table} for observation_type : {kind}"


# ---- start and reset ----------------------------------------------------------------------------


@pytest.mark.parametrize("menu_frame", [1, 4], ids=["menu-at-once", "menu-after-4"])
def test_start_from_power_on(fresh, caplog, menu_frame):
    m = menu_frame
    show_menu(fresh, m)
    put_game(fresh, (1, 0, 0, 0), 6, 4)
    w = fresh.game_wrapper()
    with caplog.at_level(logging.WARNING):
        w.start_game(0x1FF)
    assert not caplog.records
    assert fresh.frame_count == m + 147
    assert fresh.divs[0] == 0xFF  # seeded once, before the first frame
    assert fresh.inputs == [(m + 25, PRESS), (m + 26, RELEASE), (m + 86, PRESS), (m + 87, RELEASE)]
    assert [frame for frame, _ in fresh.snapshots] == [m + 147]
    assert w.fitness == 0  # no frame of the sequence counted as started
    w.reset_game()
    assert w.fitness == 1 * 6 * 3


def test_start_seeds_through_the_object_once(fresh):
    class Seeding(GameWrapperKirbyDreamLand):
        def _set_timer_div(self, timer_div):
            seeds.append(timer_div)
            super()._set_timer_div(timer_div)

    seeds = []
    w = Seeding(fresh, fresh.game_wrapper().vostra, {})
    show_menu(fresh, 1)
    w.start_game(timer_div=7)
    assert seeds == [7]


def test_start_after_frames_warns_and_still_starts(front, caplog):
    with caplog.at_level(logging.WARNING):
        started(front)
    assert base_log(caplog) == [RUNNING]
    assert len(front.snapshots) == 1


def test_start_gives_up_without_the_menu(fresh, monkeypatch, unraisable, caplog):
    monkeypatch.setattr(pufferne, "START_WAIT_FRAMES", 12)
    fresh.after(5, map_address(1, 16), MENU)  # one column off
    w = fresh.game_wrapper()
    w.start_game()
    assert fresh.frame_count == 12 and fresh.inputs == [] and fresh.snapshots == []
    assert [(ctx, type(e), str(e)) for ctx, e in unraisable] == [
        ("zemno.plugins.pufferne.GameWrapperKirbyDreamLand.start_game", TimeoutError,
         "Gave up waiting for the title menu after 12 frames")]
    with caplog.at_level(logging.ERROR):
        w.reset_game()
    assert base_log(caplog) == [NOT_STARTED]


def test_start_game_is_started_only_with_its_snapshot(fresh, unraisable, caplog):
    fresh.save_error = OSError("no room")
    put_game(fresh, (1, 0, 0, 0), 6, 4)
    show_menu(fresh, 1)
    w = fresh.game_wrapper()
    w.start_game()
    assert [(ctx, type(e)) for ctx, e in unraisable] == [
        ("zemno.plugins.pufferne.GameWrapperKirbyDreamLand.start_game", OSError)]
    assert fresh.frame_count == 1 + 147
    fresh.tick()
    assert w.fitness == 0  # not started
    with caplog.at_level(logging.ERROR):
        w.reset_game()
    assert base_log(caplog) == [NOT_STARTED]


def test_reset_restores_the_snapshot(fresh):
    put_game(fresh, (0, 0, 2, 1), 6, 4)
    w = started(fresh, timer_div=1)
    start_memory = [fresh.get_memory_value(a) for a in range(0xC000, 0xC010)]
    put_game(fresh, (9, 9, 9, 9), 1, 1)
    fresh.tick()
    assert (w.score, w.health, w.lives_left, w.fitness) == (9999, 1, 0, 0)
    frames = fresh.frame_count
    w.reset_game(4)
    # Restored and read at once, without a frame.
    assert fresh.frame_count == frames
    assert (w.score, w.health, w.lives_left, w.fitness) == (1200, 6, 3, 21600)
    assert [fresh.get_memory_value(a) for a in range(0xC000, 0xC010)] == start_memory
    assert fresh.get_memory_value(0xFF04) == 4
    w.reset_game(4)
    assert (w.score, w.health, w.lives_left, w.fitness) == (1200, 6, 3, 21600)


def test_reset_before_start(front, caplog):
    w = front.game_wrapper()
    put_game(front, (3, 0, 0, 0), 2, 2)
    w.score = 77
    with caplog.at_level(logging.ERROR):
        w.reset_game(0x105)
    assert base_log(caplog) == [NOT_STARTED]
    assert w.score == 77 and front.frame_count == 1
    assert front.get_memory_value(0xFF04) == 0x05


def test_start_and_reset_arguments(front):
    w = front.game_wrapper()
    with pytest.raises(TypeError):
        w.start_game(1, 2)
    with pytest.raises(TypeError):
        w.reset_game(seed=1)
    assert front.frame_count == 1


# ---- text form ------------------------------------------------------------------------------------


def test_text_form(front):
    w = front.game_wrapper()
    put_game(front, (5, 4, 3, 2), 6, 0)
    front.poke(map_address(0, 0), [7, 123])
    front.tick()
    text = repr(w)
    lines = text.split("\n")
    assert text.startswith("Kirby Dream Land:\nScore: 2345\nHealth: 6\nLives left: -1\nFitness: 0\n"
                           "Sprites on screen:\n\nTiles on screen:\n")
    assert lines[8] == "     " + "".join(f"{c:<4}" for c in range(20))
    assert lines[9] == "_" * 84
    assert lines[10] == "0  | 263 379 " + "256 " * 18  # signed tile numbers: see the game-area test
    assert lines[-1].startswith("15 | ") and len(lines) == 10 + 16 and not text.endswith("\n")
    assert str(w) == text


def test_text_form_reads_the_area_and_sprites_through_the_object(front):
    class Small(GameWrapperKirbyDreamLand):
        def game_area(self):
            return [[1, 2], [1000, 4]]

        def _sprites_on_screen(self):
            return ["a", "b"]

    w = Small(front, front.game_wrapper().vostra, {})
    lines = repr(w).split("\n")
    assert lines[5:8] == ["Sprites on screen:", "'a'", "'b'"]
    assert lines[-2:] == ["0  | 1   2   ", "1  | 10004   "]
