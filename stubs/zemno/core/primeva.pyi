# nanobind 3.1.0 stub generator, Python 3.11
"""The boot image, the 256 bytes that run before the cartridge's program."""



class Primeva:
    """The 256-byte boot image."""

    def __init__(self, primeva_file: object | None) -> None:
        """
        Reads the 256-byte boot image from the file `primeva_file`; None reads primeva.bin beside this module and "zemno_fast" gives 256 zero bytes, so the cartridge starts at once. A missing file or one of another size raises.
        """
