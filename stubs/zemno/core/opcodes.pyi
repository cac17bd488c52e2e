# nanobind 3.1.0 stub generator, Python 3.11
CPU_COMMANDS: list = ...

OPCODE_LENGTHS: tuple = ...

FLAGC: int = 4

FLAGH: int = 5

FLAGN: int = 6

FLAGZ: int = 7
