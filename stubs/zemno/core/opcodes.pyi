# nanobind 3.1.0 stub generator, Python 3.11
"""
The instruction tables, indexed by instruction number (the CB-prefixed ones from 0x100 on): CPU_COMMANDS, the mnemonic of each of the 512 (empty for an undefined one), and OPCODE_LENGTHS, the length of each in bytes; and the flag bits FLAGC, FLAGH, FLAGN and FLAGZ.
"""



CPU_COMMANDS: list = ...

OPCODE_LENGTHS: tuple = ...

FLAGC: int = 4

FLAGH: int = 5

FLAGN: int = 6

FLAGZ: int = 7
