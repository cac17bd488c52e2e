"""Builds small ROM images for tests: a valid header, code and data placed by address.

The C++ twin is tests/cpp/romkit.hpp; both make the same bytes for the same arguments.
"""

BANK_SIZE = 0x4000
TITLE_ADDR = 0x134
CART_TYPE_ADDR = 0x147
ROM_SIZE_ADDR = 0x148
RAM_SIZE_ADDR = 0x149
CHECKSUM_ADDR = 0x14D
ENTRY = 0x100
CODE_START = 0x150

# LD HL,0xC000; loop: INC (HL); JR loop -- a program whose memory changes all the time.
COUNTER_PROGRAM = bytes([0x21, 0x00, 0xC0, 0x34, 0x18, 0xFD])


def header_checksum(image):
    x = 0
    for a in range(0x134, 0x14D):
        x = (x - image[a] - 1) & 0xFF
    return x


def build_rom(code=b"", *, title="TEST", cart_type=0x00, rom_banks=2, ram_size=0x00, data=None,
              checksum=None, size=None):
    """Returns the ROM image as bytes.

    The entry point at 0x100 is `NOP; JP 0x150`, and `code` starts at 0x150.
    `data` maps image offsets to bytes placed after the code. `checksum` overrides
    the computed header checksum; `size` overrides the image length (for
    truncated images).
    """
    image = bytearray(rom_banks * BANK_SIZE)
    image[ENTRY:ENTRY + 4] = bytes([0x00, 0xC3, CODE_START & 0xFF, CODE_START >> 8])
    raw_title = title.encode("ascii")[:16] if isinstance(title, str) else bytes(title)[:16]
    image[TITLE_ADDR:TITLE_ADDR + len(raw_title)] = raw_title
    image[CART_TYPE_ADDR] = cart_type
    image[ROM_SIZE_ADDR] = max(0, (rom_banks // 2).bit_length() - 1)
    image[RAM_SIZE_ADDR] = ram_size
    image[CODE_START:CODE_START + len(code)] = bytes(code)
    for addr, chunk in (data or {}).items():
        image[addr:addr + len(chunk)] = bytes(chunk)
    image[CHECKSUM_ADDR] = header_checksum(image) if checksum is None else checksum
    if size is not None:
        image = image[:size] + bytes(max(0, size - len(image)))
    return bytes(image)


def write_rom(path, code=b"", **kwargs):
    """Writes a ROM built by build_rom to `path` and returns the path as a string."""
    with open(path, "wb") as f:
        f.write(build_rom(code, **kwargs))
    return str(path)
