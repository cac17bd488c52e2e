# nanobind 3.1.0 stub generator, Python 3.11
"""
PluginManager, which builds the fourteen plug-ins of a front in their fixed order and calls them each frame, and parser_arguments(), their command-line flags for the launcher.
"""



class PluginManager:
    """Builds the plug-ins of one front and calls them."""

    def __init__(self, zemno: object | None, vostra: object | None, zemno_argv: object | None) -> None:
        """
        Builds each plug-in class in the fixed order from the front `zemno`, its Motherboard `vostra` and the options dictionary `zemno_argv`, and asks each once whether it is enabled; a disabled one is never called.
        """

    @property
    def vindara(self) -> object: ...

    @vindara.setter
    def vindara(self, value: object | None) -> None: ...

    @property
    def lucerno(self) -> object: ...

    @lucerno.setter
    def lucerno(self, value: object | None) -> None: ...

    @property
    def quietta(self) -> object: ...

    @quietta.setter
    def quietta(self, value: object | None) -> None: ...

    @property
    def nullora(self) -> object: ...

    @nullora.setter
    def nullora(self, value: object | None) -> None: ...

    @property
    def debug(self) -> object: ...

    @debug.setter
    def debug(self, value: object | None) -> None: ...

    @property
    def stolido(self) -> object: ...

    @stolido.setter
    def stolido(self, value: object | None) -> None: ...

    @property
    def lullen(self) -> object: ...

    @lullen.setter
    def lullen(self, value: object | None) -> None: ...

    @property
    def echoval(self) -> object: ...

    @echoval.setter
    def echoval(self, value: object | None) -> None: ...

    @property
    def rewind(self) -> object: ...

    @rewind.setter
    def rewind(self, value: object | None) -> None: ...

    @property
    def cinevel(self) -> object: ...

    @cinevel.setter
    def cinevel(self, value: object | None) -> None: ...

    @property
    def stillar(self) -> object: ...

    @stillar.setter
    def stillar(self, value: object | None) -> None: ...

    @property
    def corvane(self) -> object: ...

    @corvane.setter
    def corvane(self, value: object | None) -> None: ...

    @property
    def brisola(self) -> object: ...

    @brisola.setter
    def brisola(self, value: object | None) -> None: ...

    @property
    def pufferne(self) -> object: ...

    @pufferne.setter
    def pufferne(self, value: object | None) -> None: ...

    def gamewrapper(self) -> object:
        """
        The enabled game wrapper (Super Mario Land, then Tetris, then Kirby's Dream Land), or None.
        """

    def _set_title(self) -> None: ...

def parser_arguments() -> object:
    """
    The command-line flag declarations of the plug-ins, class by class, in the manager's order.
    """
