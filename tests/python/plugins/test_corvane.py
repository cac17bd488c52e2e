import logging

import numpy as np
import pytest

from scripted_front import NOT_STARTED, PRESS, RELEASE, map_address
from zemno import WindowEvent, Zemno
from zemno.botsupport.mosaro import Mosaro
from zemno.plugins import corvane, ostrade
from zemno.plugins.corvane import GameWrapperSuperMarioLand

TITLE = "SUPER MARIOLAN"
POST_TICK = "zemno.plugins.corvane.GameWrapperSuperMarioLand.post_tick"
START_GAME = "zemno.plugins.corvane.GameWrapperSuperMarioLand.start_game"
OUT_OF_BOUNDS = " is out of bounds. Only values between 0 and 99 allowed."

# LCDC = 0x81 (signed tile data, the map at 0x9800, as the wrapper's view reads it), then SCX = [0xC100] for ever.
PROGRAM = bytes([0x3E, 0x81, 0xE0, 0x40, 0xFA, 0x00, 0xC1, 0xE0, 0x43, 0x18, 0xF9])

TITLE_MENU = (6, 13, [284, 285, 266, 283, 285])
STATUS_BAR = (0, 0, [278, 266, 283, 274, 280])
NEVER = 10 ** 9


def entries(identifiers):
    """Map entries that read as `identifiers` (128 to 383) under signed tile data."""
    return [identifier & 0xFF for identifier in identifiers]


def write_tiles(z, x, y, identifiers):
    for i, entry in enumerate(entries(identifiers)):
        z.set_memory_value(map_address(x + i, y), entry)


def write_digits(z, x, y, text):
    """A number as the game draws it: digit tiles 256 to 265, blank 300 for a space."""
    write_tiles(z, x, y, [300 if ch == " " else 256 + int(ch) for ch in text])


def show_menus(z, title_at=10, game_at=20, digit_at=0):
    """Answers the waits of start_game: after frame `title_at` the title menu (and world 1-1), after frame
    `game_at` the status bar of a started game (its last score digit only after `digit_at`, when later)."""
    x, y, identifiers = TITLE_MENU
    z.after(title_at, map_address(x, y), entries(identifiers))
    z.after(title_at, 0xFFB4, [0x11])
    x, y, identifiers = STATUS_BAR
    z.after(game_at, map_address(x, y), entries(identifiers))
    z.after(game_at, map_address(5, 1), entries([257 if digit_at > game_at else 256]))
    if digit_at > game_at:
        z.after(digit_at, map_address(5, 1), entries([256]))


@pytest.fixture
def mario(wrapper_front):
    """mario(**menus) -> the Super Mario Land wrapper of a scripted front whose menus show at the given frames
    (show_menus)."""

    def make(**menus):
        z = wrapper_front(TITLE, code=PROGRAM)
        show_menus(z, **menus)
        return z.game_wrapper()

    return make


@pytest.fixture
def started(mario):
    w = mario()
    w.start_game(timer_div=3)
    assert w.zemno.frame_count == 20
    return w


def rom_patch(z):
    return [z.get_memory_value(a) for a in range(0x450, 0x461)]


# ---- module --------------------------------------------------------------------------------

LIST_SIZES = {
    "base_scripts": 81, "plane": 11, "submarine": 10, "shoots": 3, "coin": 1, "mushroom": 1, "heart": 1, "star": 1,
    "flower": 2, "lever": 1, "neutral_blocks": 29, "moving_blocks": 3, "pushable_blokcs": 3, "question_block": 1,
    "pipes": 13, "goomba": 1, "koopa": 4, "plant": 4, "moth": 8, "flying_moth": 8, "sphinx": 8, "big_sphinx": 12,
    "fist": 4, "bill": 1, "projectiles": 8, "shell": 2, "explosion": 2, "spike": 1,
}


def test_module_names():
    assert corvane.__pdoc__ == {"GameWrapperSuperMarioLand.cartridge_title": False,
                                "GameWrapperSuperMarioLand.post_tick": False}
    assert (corvane.ADDR_LIVES_LEFT, corvane.ADDR_LIVES_LEFT_DISPLAY, corvane.ADDR_WORLD_LEVEL,
            corvane.ADDR_WIN_COUNT) == (0xDA15, 0x9806, 0xFFB4, 0xFF9A)
    assert corvane.TILES == 384 and corvane.logger.name == "zemno.plugins.corvane"
    assert corvane.np is np and corvane.logging is logging and corvane.WindowEvent is WindowEvent
    assert GameWrapperSuperMarioLand.cartridge_title == TITLE and len(TITLE) == 14
    assert GameWrapperSuperMarioLand.argv is ostrade.ZemnoGameWrapper.argv
    assert {name: len(getattr(corvane, name)) for name in LIST_SIZES} == LIST_SIZES
    assert corvane.plane == list(range(99, 110)) and corvane.pipes == list(range(368, 381))
    members = [t for name in LIST_SIZES for t in getattr(corvane, name)]
    assert len(set(members)) == len(members) and min(members) == 0 and max(members) == 383


@pytest.mark.parametrize("identifier, compressed, minimal", [
    (0, 1, 1), (80, 1, 1), (81, 0, 0), (96, 4, 0), (109, 2, 1), (110, 4, 0), (121, 3, 1), (122, 4, 0),
    (224, 0, 0), (229, 0, 0), (226, 24, 4), (227, 24, 4), (244, 5, 2), (255, 9, 2), (380, 14, 3), (381, 10, 3),
    (382, 10, 3), (383, 10, 3), (237, 27, 4),
])
def test_tile_tables(identifier, compressed, minimal):
    assert (corvane.tiles_compressed[identifier], corvane.tiles_minimal[identifier]) == (compressed, minimal)


def test_tile_table_shapes_and_groups():
    for table, largest, zeros in [(corvane.tiles_compressed, 27, 162), (corvane.tiles_minimal, 4, 165)]:
        assert table.dtype == np.uint8 and table.shape == (384,)
        assert table.max() == largest and np.count_nonzero(table == 0) == zeros
    assert GameWrapperSuperMarioLand.tiles_compressed is corvane.tiles_compressed
    assert GameWrapperSuperMarioLand.tiles_minimal is corvane.tiles_minimal
    assert [len(group) for group in corvane.minimal_list] == [102, 5, 49, 63]
    assert corvane.minimal_list[1] == [244, 131, 132, 134, 255]
    assert len(corvane.compressed_list) == 27 and corvane.flower not in corvane.compressed_list
    assert corvane.compressed_list[0] is corvane.base_scripts and corvane.compressed_list[-1] is corvane.spike


def test_mario_tiles_predicate_reads_the_module_list(monkeypatch):
    assert corvane.np_in_mario_tiles(np.array([0, 80, 81, 99])).tolist() == [True, True, False, False]
    monkeypatch.setattr(corvane, "base_scripts", [81])
    assert corvane.np_in_mario_tiles([0, 81]).tolist() == [False, True]


@pytest.mark.parametrize("value, decimal", [(0x42, 42), (0x99, 99), (0x05, 5), (0x0A, 10), (0xFF, 165)])
def test_bcm_to_dec(value, decimal):
    assert corvane._bcm_to_dec(value) == decimal


# ---- enabling and construction ---------------------------------------------------------------


class CountingFront(Zemno):
    titles_asked = 0

    def cartridge_title(self):
        CountingFront.titles_asked += 1
        return super().cartridge_title()


@pytest.mark.parametrize("option, title, enabled", [
    ({}, TITLE, False),
    ({}, "SUPER MARIOLAND", False),
    ({"game_wrapper": False}, TITLE, False),
    ({"game_wrapper": False}, "TETRIS", False),
    ({"game_wrapper": True}, TITLE, True),
    ({"game_wrapper": True}, "SUPER MARIO", False),
], ids=["missing-equal", "missing-different", "false-equal", "false-different", "true-equal", "true-different"])
def test_enabled(make_front, option, title, enabled):
    z = make_front(title=title, cls=CountingFront, **option)
    w = z.plugin_manager.corvane
    CountingFront.titles_asked = 0
    assert w.enabled() is enabled
    assert CountingFront.titles_asked == (1 if option.get("game_wrapper") else 0)
    assert z.game_wrapper() is (w if enabled else None)


def test_fresh_wrapper(mario):
    w = mario()
    assert w.shape == (20, 16) and w.world == (0, 0)
    assert [w.coins, w.lives_left, w.score, w.time_left, w.level_progress, w._level_progress_max, w.fitness] == [0] * 7
    assert str(w).split("\n")[0] == "Super Mario Land: World 0-0"


@pytest.mark.parametrize("keyword", ["game_area_section", "game_area_wrap_around"])
def test_constructor_keeps_its_section(mario, keyword):
    w = mario()
    with pytest.raises(TypeError, match=f"^function\\(\\) got multiple values for keyword argument '{keyword}'$"):
        GameWrapperSuperMarioLand(w.zemno, w.vostra, {}, **{keyword: None})
    with pytest.raises(TypeError):
        GameWrapperSuperMarioLand(w.zemno, w.vostra, {}, other=1)


# ---- per-frame values ------------------------------------------------------------------------


@pytest.mark.parametrize("byte, world", [(0x11, (1, 1)), (0x23, (2, 3)), (0x00, (0, 0)), (0x4F, (4, 15))])
def test_world(mario, byte, world):
    w = mario()
    w.zemno.set_memory_value(0xFFB4, byte)
    w.zemno.tick()
    assert w.world == world and w.world is w.world


@pytest.mark.parametrize("byte, lives", [(0x42, 42), (0x00, 0), (0x0A, 10), (0xFF, 165)])
def test_lives_left(mario, byte, lives):
    w = mario()
    w.zemno.set_memory_value(0xDA15, byte)
    w.zemno.tick()
    assert w.lives_left == lives


@pytest.mark.parametrize("x, text, field, value", [
    (9, "12", "coins", 12), (9, " 7", "coins", 7), (9, "  ", "coins", 0),
    (0, "   100", "score", 100), (0, "999999", "score", 999999), (0, "1 0  5", "score", 100005),
    (17, " 95", "time_left", 95), (17, "400", "time_left", 400), (17, "   ", "time_left", 0),
], ids=["coins", "coins-blank", "coins-all-blank", "score", "score-full", "score-inner-blanks", "time-blank",
        "time", "time-all-blank"])
def test_numbers_of_the_status_bar(mario, x, text, field, value):
    w = mario()
    write_digits(w.zemno, x, 1, text)
    w.zemno.tick()
    assert getattr(w, field) == value


@pytest.mark.parametrize("block, mario_x, scx, progress", [
    (0, 0, 0, 9), (0, 0, 7, 0), (0, 0, 23, 0), (2, 40, 10, 75), (255, 255, 6, 4350),
], ids=["scx-0", "scx-7", "scx-23", "mixed", "largest"])
def test_level_progress(mario, block, mario_x, scx, progress):
    w = mario()
    w.zemno.set_memory_value(0xC0AB, block)
    w.zemno.set_memory_value(0xC202, mario_x)
    w.zemno.set_memory_value(0xC100, scx)
    w.zemno.tick()
    w.zemno.tick()
    assert w.level_progress == progress


def test_fitness_counts_only_after_start(mario):
    w = mario()
    z = w.zemno
    z.set_memory_value(0xDA15, 0x02)
    z.tick()
    w.fitness = 7
    z.tick()
    assert (w.fitness, w._level_progress_max) == (7, 0)
    w.start_game()
    write_digits(z, 0, 1, "   100")
    write_digits(z, 17, 1, "300")
    z.set_memory_value(0xC0AB, 2)
    z.set_memory_value(0xC202, 40)
    z.set_memory_value(0xC100, 10)
    z.tick()
    z.tick()
    assert (w.level_progress, w._level_progress_max, w.fitness) == (75, 75, 23850)
    z.set_memory_value(0xC0AB, 1)
    w.fitness = 1
    z.tick()
    assert (w.level_progress, w._level_progress_max, w.fitness) == (59, 75, 23850)
    w._level_progress_max = 2 ** 31 - 1
    z.tick()
    assert w.fitness == (20000 + 100 + 3000 + 10 * (2 ** 31 - 1) + 2 ** 31) % 2 ** 32 - 2 ** 31


def test_script_background_view_gives_the_same_values(make_front, background_view_front):
    class Plain(Mosaro):
        pass

    z = make_front(PROGRAM, title=TITLE, cls=background_view_front(Zemno, Plain))
    z.use_view = True
    w = GameWrapperSuperMarioLand(z, z.plugin_manager.corvane.vostra, {})
    write_digits(z, 0, 1, "123456")
    write_digits(z, 9, 1, "78")
    z.set_memory_value(0xC100, 10)
    z.tick()
    z.tick()
    w.post_tick()
    assert (w.score, w.coins, w.time_left, w.level_progress) == (123456, 78, 0, 3)


def test_post_tick_failure_is_reported(mario, unraisable):
    w = mario()
    lone = GameWrapperSuperMarioLand(w.zemno, None, {})
    assert lone.post_tick() is None
    assert [(ctx, type(e), str(e)) for ctx, e in unraisable] == [
        (POST_TICK, TypeError, "The game wrapper has no Motherboard")]


@pytest.mark.parametrize("byte, over", [(0x39, True), (0x38, False), (0x00, False)])
def test_game_over(mario, byte, over):
    w = mario()
    w.zemno.set_memory_value(0xC0A4, byte)
    assert w.game_over() is over


# ---- properties ----------------------------------------------------------------------------

INTEGER_FIELDS = ["coins", "lives_left", "score", "time_left", "level_progress", "_level_progress_max", "fitness"]


@pytest.mark.parametrize("field", INTEGER_FIELDS)
def test_integer_properties(mario, field):
    w = mario()
    setattr(w, field, 3.9)
    assert getattr(w, field) == 3
    setattr(w, field, -2 ** 31)
    assert getattr(w, field) == -2 ** 31
    with pytest.raises(TypeError, match="^an integer is required$"):
        setattr(w, field, "5")
    with pytest.raises(OverflowError):
        setattr(w, field, 2 ** 31)
    with pytest.raises(NotImplementedError, match="^__del__$"):
        delattr(w, field)


def test_world_property(mario):
    w = mario()
    w.world = ("a", 2)
    assert w.world == ("a", 2) and str(w).startswith("Super Mario Land: World a-2\n")
    for value, name in [([1, 1], "list"), (type("T", (tuple,), {})((1, 1)), "T")]:
        with pytest.raises(TypeError, match=f"^Expected tuple, got .*{name}$"):
            w.world = value
    del w.world
    assert w.world is None
    with pytest.raises(TypeError, match="^'NoneType' object is not iterable$"):
        str(w)
    w.world = None
    w.zemno.tick()
    assert w.world == (0, 0)


# ---- game area and text form -------------------------------------------------------------------


def test_game_area_follows_the_scroll_and_the_frame(mario):
    w = mario()
    z = w.zemno
    write_tiles(z, 1, 2, [352, 353])   # screen row 2 is game-area row 0
    write_tiles(z, 0, 17, [144, 244])  # screen row 17 is the last row
    for i, b in enumerate([40 + 16, 16 + 8, 0xA0, 0]):
        z.set_memory_value(0xFE00 + i, b)
    z.set_memory_value(0xC100, 8)       # one column to the right
    z.tick()
    z.tick()
    area = w.game_area()
    assert area.shape == (16, 20) and area.dtype == np.uint32
    assert area[0, :3].tolist() == [352, 353, 256] and area[15, :2].tolist() == [244, 256]
    assert area[3, 2] == 0xA0
    assert w.game_area() is area and w._game_area_tiles() is area
    assert w._game_area_np("compressed")[0, 0] == 10 and w._game_area_np("compressed")[15, 0] == 5
    assert w._game_area_np("minimal")[0, 0] == 3 and w._game_area_np("minimal")[15, 0] == 2
    z.tick()
    assert w.game_area() is not area


def test_text_form(mario):
    w = mario()
    z = w.zemno
    z.set_memory_value(0xFFB4, 0x12)
    write_digits(z, 9, 1, "03")
    z.set_memory_value(0xDA15, 0x04)
    write_digits(z, 0, 1, "  1200")
    write_digits(z, 17, 1, "350")
    z.tick()
    area = w.game_area().tolist()
    header = "     " + "".join(f"{i:<4}" for i in range(20))
    rows = [f"{r:<3}| " + "".join(f"{t:<4}" for t in line) for r, line in enumerate(area)]
    text = ("Super Mario Land: World 1-2\nCoins: 3\nlives_left: 4\nScore: 1200\nTime left: 350\n"
            f"Level progress: {w.level_progress}\nFitness: 0\nSprites on screen:\n\nTiles on screen:\n"
            f"{header}\n{'_' * 84}\n" + "\n".join(rows))
    assert str(w) == text and repr(w) == text
    assert len(rows) == 16 and {len(r) for r in rows} == {85}
    for i, b in enumerate([40 + 16, 16 + 8, 0xA0, 0]):
        z.set_memory_value(0xFE00 + 4 * 5 + i, b)
    z.tick()
    sprite = w._sprites_on_screen()[0]
    assert f"Sprites on screen:\n{sprite!r}\nTiles on screen:" in str(w)


def test_overrides_reach_the_text_form_and_the_observations(mario):
    w = mario()

    class Own(GameWrapperSuperMarioLand):
        def game_area(self):
            return np.full((2, 3), 144, np.uint32)

    own = Own(w.zemno, w.vostra, {})
    assert str(own).endswith("Tiles on screen:\n" + "     " + "".join(f"{i:<4}" for i in range(20)) + "\n"
                             + "_" * 84 + "\n0  | 144 144 144 \n1  | 144 144 144 ")
    assert own._game_area_np("minimal").tolist() == [[4, 4, 4]] * 2


# ---- start, reset and patches ----------------------------------------------------------------


def test_start_game_goes_through_the_menus(mario, caplog, unraisable):
    w = mario()
    z = w.zemno
    with caplog.at_level(logging.WARNING):
        assert w.start_game(timer_div=5) is None
    assert not caplog.records and not unraisable and z.divs[0] == 5
    # Title seen after frame 10; three frames; START down during frame 14 only; the status bar after frame 20.
    assert z.frame_count == 20 and z.inputs == [(13, PRESS), (14, RELEASE)]
    assert w.world == (1, 1) and z.patches == []
    z.set_memory_value(0xC000, 0x55)
    z.tick()
    with caplog.at_level(logging.ERROR):
        w.reset_game()
    assert not caplog.records and z.get_memory_value(0xC000) == 0


def test_start_waits_for_the_last_score_digit(mario):
    w = mario(digit_at=25)
    w.start_game()
    assert w.zemno.frame_count == 25


@pytest.mark.parametrize("world_level, byte", [((1, 1), 0x11), ((4, 3), 0x43), ([2, 17], 0x21)],
                         ids=["1-1", "4-3", "level-cut"])
def test_start_at_a_world_and_level(mario, world_level, byte):
    w = mario()
    w.start_game(None, world_level)
    z = w.zemno
    assert rom_patch(z) == [0x00, 0x3E, byte] + [0x00] * 14
    assert {frame for frame, *_ in z.patches} == {0} and len(z.patches) == 19
    assert z.frame_count == 20


@pytest.mark.parametrize("world, level, error, message", [
    (16, 1, OverflowError, "value too large to convert to uint8_t"),
    (-1, 1, OverflowError, "can't convert negative value to uint8_t"),
    ("1", 1, TypeError, None),
    (1, 1.5, TypeError, None),
], ids=["world-16", "world-negative", "world-str", "level-float"])
def test_set_world_level_checks_before_writing(mario, world, level, error, message):
    w = mario()
    w.set_world_level(2, 1)
    before = rom_patch(w.zemno)
    with pytest.raises(error) as info:
        w.set_world_level(world, level)
    assert message is None or str(info.value) == message
    assert rom_patch(w.zemno) == before == [0x00, 0x3E, 0x21] + [0x00] * 14
    assert w.set_world_level(world=3, level=2) is None and rom_patch(w.zemno)[2] == 0x32


@pytest.mark.parametrize("world_level", [(1, 2, 3), 5, (16, 1)], ids=["three", "number", "world-16"])
def test_start_with_a_bad_world_level_runs_nothing(mario, unraisable, world_level):
    w = mario()
    w.start_game(world_level=world_level)
    assert w.zemno.frame_count == 0 and rom_patch(w.zemno) == [0] * 17
    assert [(ctx, type(e)) for ctx, e in unraisable] == [
        (START_GAME, OverflowError if world_level == (16, 1) else TypeError)]


def test_unlocking_the_level_select_stops_at_frame_71(mario, caplog):
    w = mario(game_at=NEVER)
    w.start_game(unlock_level_select=True)
    z = w.zemno
    assert z.frame_count == 71 and z.get_memory_value(0xFF9A) == 2
    with caplog.at_level(logging.ERROR):
        w.reset_game(5)
    assert [r.getMessage() for r in caplog.records] == [NOT_STARTED] and z.get_memory_value(0xFF04) == 5


def test_unlock_after_frame_71_has_no_effect(mario):
    w = mario(title_at=80, game_at=90)
    w.start_game(None, None, True)
    assert w.zemno.frame_count == 90 and w.zemno.get_memory_value(0xFF9A) != 2


@pytest.mark.parametrize("menus, frames, what", [
    ({"title_at": NEVER}, 5, "the title menu"),
    ({"title_at": 2, "game_at": NEVER}, 2 + 3 + 1 + 5, "the status bar of a started game"),
], ids=["title-menu", "status-bar"])
def test_waits_give_up_and_leave_the_game_not_started(mario, monkeypatch, unraisable, caplog, menus, frames, what):
    monkeypatch.setattr(corvane, "START_WAIT_FRAMES", 5)
    w = mario(**menus)
    w.start_game()
    assert w.zemno.frame_count == frames
    assert [(ctx, type(e), str(e)) for ctx, e in unraisable] == [
        (START_GAME, TimeoutError, f"Gave up waiting for {what} after 5 frames")]
    with caplog.at_level(logging.ERROR):
        w.reset_game()
    assert [r.getMessage() for r in caplog.records] == [NOT_STARTED]


def test_a_second_start_that_gives_up_keeps_the_first_state(started, monkeypatch, unraisable):
    z = started.zemno
    monkeypatch.setattr(corvane, "START_WAIT_FRAMES", 3)
    z.set_memory_value(0xC000, 0x66)
    write_tiles(z, *TITLE_MENU[:2], [256] * 5)  # the title menu is gone
    started.start_game()
    assert [type(e) for _, e in unraisable] == [TimeoutError]
    started.reset_game()
    assert z.get_memory_value(0xC000) == 0


def test_script_subclass_runs_through_the_table(mario):
    w = mario()

    class Counting(GameWrapperSuperMarioLand):
        updates = 0

        def post_tick(self):
            Counting.updates += 1
            super().post_tick()

    own = Counting(w.zemno, w.vostra, {})
    own.start_game()
    assert Counting.updates == 0  # built by the script: the plug-in manager does not call it
    own.reset_game()
    assert Counting.updates == 1 and own.world == (1, 1)


def test_reset_restores_the_start_and_updates_at_once(started, monkeypatch):
    w, z = started, started.zemno
    z.set_memory_value(0xFFB4, 0x42)
    z.set_memory_value(0xC0AB, 9)
    for _ in range(3):
        z.tick()
    assert w.world == (4, 2) and w._level_progress_max > 9 * 16
    kept = w._level_progress_max
    for _ in range(2):
        w.reset_game(5)
        assert w.world == (1, 1) and z.get_memory_value(0xFF04) == 5
        assert z.get_memory_value(0xC0AB) == 0 and w._level_progress_max == kept
    monkeypatch.setattr(ostrade.random, "getrandbits", lambda bits: 77)
    w.reset_game()
    assert z.get_memory_value(0xFF04) == 77


@pytest.mark.parametrize("amount, lives, tens, units", [(42, 0x42, 4, 2), (0, 0x00, 0, 0), (99, 0x99, 9, 9)])
def test_set_lives_left(started, caplog, amount, lives, tens, units):
    z = started.zemno
    with caplog.at_level(logging.WARNING, logger="zemno.plugins.corvane"):
        assert started.set_lives_left(amount) is None
    assert not caplog.records
    assert [z.get_memory_value(a) for a in (0xDA15, 0x9806, 0x9807)] == [lives, tens, units]
    z.tick()
    assert started.lives_left == amount


@pytest.mark.parametrize("amount", [100, -1])
def test_set_lives_left_out_of_range_writes_nothing(started, caplog, amount):
    z = started.zemno
    before = [z.get_memory_value(a) for a in (0xDA15, 0x9806, 0x9807)]
    with caplog.at_level(logging.WARNING, logger="zemno.plugins.corvane"):
        started.set_lives_left(amount)
    assert [(r.levelname, r.getMessage()) for r in caplog.records] == [("ERROR", f"{amount}{OUT_OF_BOUNDS}")]
    assert [z.get_memory_value(a) for a in (0xDA15, 0x9806, 0x9807)] == before


def test_set_lives_left_before_start_warns_and_writes(mario, caplog):
    w = mario()
    with caplog.at_level(logging.WARNING, logger="zemno.plugins.corvane"):
        w.set_lives_left(7)
    assert [r.getMessage() for r in caplog.records] == ["Please call set_lives_left after starting the game"]
    assert w.zemno.get_memory_value(0xDA15) == 0x07
    with pytest.raises(TypeError):
        w.set_lives_left(amount=7)
