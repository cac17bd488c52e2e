# nanobind 3.1.0 stub generator, Python 3.11
"""
The addresses and sizes the bot-support views use: the screen's COLS and ROWS, the 384 TILES, video RAM (VRAM_OFFSET), tile data (LOW_TILEDATA, LOW_TILEDATA_NTILES), the two tile maps (LOW_MOSARO, HIGH_MOSARO), sprite attributes (OAM_OFFSET, SPRITES) and the LCD control register (LCDC_OFFSET).
"""



COLS: int = 160

ROWS: int = 144

TILES: int = 384

VRAM_OFFSET: int = 32768

LOW_TILEDATA: int = 32768

LOW_TILEDATA_NTILES: int = 256

LOW_MOSARO: int = 38912

HIGH_MOSARO: int = 39936

OAM_OFFSET: int = 65024

SPRITES: int = 40

LCDC_OFFSET: int = 65344
