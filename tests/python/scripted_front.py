"""A front for game-wrapper tests: it plays a game's part by writing chosen bytes after chosen frames (a menu
that appears, a score that changes), and records what a wrapper asks of it; with the texts the three wrappers' tests
share."""

from zemno import WindowEvent, Zemno

# LCDC = 0x91 (on, unsigned tile numbers, background map at 0x9800), then count in 0xC000 for ever.
LCD_ON_COUNTER = bytes([0x3E, 0x91, 0xE0, 0x40, 0x21, 0x00, 0xC0, 0x34, 0x18, 0xFD])

DIV_ADDR = 0xFF04
BACKGROUND_MAP = 0x9800
PRESS, RELEASE = int(WindowEvent.PRESS_BUTTON_START), int(WindowEvent.RELEASE_BUTTON_START)

# The base's log lines.
NOT_STARTED = "Tried to reset game, but it hasn't been started yet!"
RUNNING = "Calling start_game from an already running game. This might not work."


def map_address(column, row):
    return BACKGROUND_MAP + 32 * row + column


def base_log(caplog):
    """The lines the game-wrapper base logged."""
    return [r.getMessage() for r in caplog.records if r.name == "zemno.plugins.ostrade"]


def start_with_menu(z, menu, menu_frame, timer_div):
    """Starts the front's game wrapper, the menu (column, row, identifiers) showing `menu_frame` frames from now."""
    column, row, identifiers = menu
    z.after(z.frame_count + menu_frame, map_address(column, row), identifiers)
    z.game_wrapper().start_game(timer_div)
    return z.game_wrapper()


class ScriptedFront(Zemno):
    def __init__(self, *args, **kwargs):
        self.writes = {}  # frame count -> [(address, bytes)], written right after that frame
        self.inputs = []  # (frame count, event) of every send_input
        self.snapshots = []  # (frame count, DIV) of every save_state
        self.patches = []  # (frame count, ROM bank, address, value) of every override_memory_value
        self.divs = []  # DIV before each frame
        self.save_error = None
        super().__init__(*args, **kwargs)

    def after(self, frame, address, data):
        self.writes.setdefault(frame, []).append((address, bytes(data)))

    def poke(self, address, data):
        for i, b in enumerate(bytes(data)):
            self.set_memory_value(address + i, b)

    def tick(self):
        self.divs.append(self.get_memory_value(DIV_ADDR))
        done = super().tick()
        for address, data in self.writes.pop(self.frame_count, []):
            self.poke(address, data)
        return done

    def send_input(self, event):
        self.inputs.append((self.frame_count, int(event)))
        super().send_input(event)

    def save_state(self, file_like_object):
        if self.save_error is not None:
            raise self.save_error
        self.snapshots.append((self.frame_count, self.get_memory_value(DIV_ADDR)))
        super().save_state(file_like_object)

    def override_memory_value(self, rom_bank, addr, value):
        self.patches.append((self.frame_count, rom_bank, addr, value))
        super().override_memory_value(rom_bank, addr, value)
