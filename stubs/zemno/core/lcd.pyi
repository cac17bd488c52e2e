# nanobind 3.1.0 stub generator, Python 3.11
"""
The display: LCD (video memory, sprite attributes and the display registers), the decoders LCDCRegister and PaletteRegister, and the Renderer that draws each frame.
"""



class LCD:
    """Video memory, object attribute memory and the display registers."""

    def __init__(self) -> None:
        """
        Video memory, sprite attributes and registers all zero, but BGP 0xFC and OBP0 and OBP1 0xFF.
        """

class LCDCRegister:
    """The LCD control register, decoded into its flags."""

    def __init__(self, value: object | None) -> None:
        """
        Decodes the low byte of `value`, any unsigned integer, into the eight flags.
        """

    @property
    def lcd_enable(self) -> bool: ...

    @lcd_enable.setter
    def lcd_enable(self, value: object | None) -> None: ...

    @property
    def windowmap_select(self) -> bool: ...

    @windowmap_select.setter
    def windowmap_select(self, value: object | None) -> None: ...

    @property
    def window_enable(self) -> bool: ...

    @window_enable.setter
    def window_enable(self, value: object | None) -> None: ...

    @property
    def tiledata_select(self) -> bool: ...

    @tiledata_select.setter
    def tiledata_select(self, value: object | None) -> None: ...

    @property
    def backgroundmap_select(self) -> bool: ...

    @backgroundmap_select.setter
    def backgroundmap_select(self, value: object | None) -> None: ...

    @property
    def sprite_height(self) -> bool: ...

    @sprite_height.setter
    def sprite_height(self, value: object | None) -> None: ...

    @property
    def sprite_enable(self) -> bool: ...

    @sprite_enable.setter
    def sprite_enable(self, value: object | None) -> None: ...

    @property
    def background_enable(self) -> bool: ...

    @background_enable.setter
    def background_enable(self, value: object | None) -> None: ...

class PaletteRegister:
    """A palette register with its colour-number lookup."""

    def __init__(self, value: object | None) -> None:
        """
        Decodes the low byte of `value`, any unsigned integer: two bits per colour number, the shade of colour 0 in the lowest two.
        """

class Renderer:
    """Turns the LCD's state into the 160x144 screen buffer."""

    def __init__(self, color_palette: object | None) -> None:
        """
        A renderer whose four shades are the 24-bit RGB values of `color_palette`, lightest first.
        """

    def blank_screen(self) -> None:
        """Fill the screen with the first palette colour."""
