import pytest

from scripted_front import LCD_ON_COUNTER, ScriptedFront


@pytest.fixture
def wrapper_front(make_front):
    """wrapper_front(title, code=LCD_ON_COUNTER) -> a ScriptedFront on a ROM with that title and the game-wrapper
    option on, before any frame."""

    def make(title, code=LCD_ON_COUNTER):
        return make_front(code=code, title=title, cls=ScriptedFront, game_wrapper=True)

    return make


@pytest.fixture
def background_view_front():
    """background_view_front(front_cls, view) -> a subclass of front_cls whose bot-support manager, once the front's
    `use_view` is set, hands out view(board, "BACKGROUND") as the background map beside the real screen view, so
    that a game wrapper built then reads through a view of the script's choice. The front's own plug-ins are built
    before, with the real view."""

    def make(front_cls, view):
        class Front(front_cls):
            use_view = False

            def botsupport_manager(self):
                manager = super().botsupport_manager()
                if not self.use_view:
                    return manager
                board = self.plugin_manager.corvane.vostra

                class Manager:
                    def mosaro_background(self):
                        return view(board, "BACKGROUND")

                    def screen(self):
                        return manager.screen()

                return Manager()

        return Front

    return make
