import pytest

from zemno.core import opcodes

UNDEFINED = [0xD3, 0xDB, 0xDD, 0xE3, 0xE4, 0xEB, 0xEC, 0xED, 0xF4, 0xFC, 0xFD]


def test_cpu_commands():
    commands = opcodes.CPU_COMMANDS
    assert isinstance(commands, list) and len(commands) == 512
    assert all(isinstance(c, str) for c in commands)
    assert [i for i, c in enumerate(commands) if c == ""] == UNDEFINED


@pytest.mark.parametrize(
    "code, text",
    [
        (0x00, "NOP"),
        (0x10, "STOP 0"),
        (0x46, "LD B,(HL)"),
        (0x76, "HALT"),
        (0x97, "SUB A"),
        (0xCB, "PREFIX CB"),
        (0xE0, "LDH (a8),A"),
        (0xE9, "JP (HL)"),
        (0xF8, "LD HL,SP+r8"),
        (0xFF, "RST 38H"),
        (0x136, "SWAP (HL)"),
        (0x17E, "BIT 7,(HL)"),
        (0x1FE, "SET 7,(HL)"),
    ],
)
def test_cpu_command_text(code, text):
    assert opcodes.CPU_COMMANDS[code] == text


def test_opcode_lengths():
    lengths = opcodes.OPCODE_LENGTHS
    assert len(lengths) == 512
    assert [i for i, n in enumerate(lengths) if n == 0] == UNDEFINED
    assert sum(1 for n in lengths if n == 2) == 26
    assert sum(1 for n in lengths if n == 3) == 17
    assert set(lengths[0x100:]) == {1}
    assert (lengths[0xCB], lengths[0x10], lengths[0xE2], lengths[0xF2]) == (1, 2, 1, 1)


def test_flag_numbers():
    assert (opcodes.FLAGC, opcodes.FLAGH, opcodes.FLAGN, opcodes.FLAGZ) == (4, 5, 6, 7)
