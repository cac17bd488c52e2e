; Zemno's demo cartridge: a brick wall with the name on it, a window bar at
; the bottom, four stars, a smiley that bounces on its own and one that the
; direction keys move. Waits for vertical blank with HALT every frame.

	.area	DEMO (ABS)

	OAM_SHADOW = 0xC000	; 40 sprites x 4 bytes, copied to OAM by DMA
	PLAYER_Y = OAM_SHADOW + 0
	PLAYER_X = OAM_SHADOW + 1
	BOUNCER_X = OAM_SHADOW + 21
	BOUNCER_DX = 0xC0A0
	HRAM_DMA = 0xFF80

	.org	0x0040		; vertical blank: only wakes the main loop
	reti

	.org	0x0100
	nop
	jp	main

	.org	0x0150
main:
	di
	ld	sp, #0xFFFE

	; Greet on the serial port.
	ld	hl, #greeting
1$:	ld	a, (hl+)
	or	a
	jr	z, 2$
	ldh	(0x01), a
	ld	a, #0x81
	ldh	(0x02), a
	jr	1$
2$:
	; Display off at vertical blank before touching video memory.
3$:	ldh	a, (0x44)
	cp	#144
	jr	nz, 3$
	xor	a
	ldh	(0x40), a

	; Tiles to 0x8000.
	ld	hl, #tiles
	ld	de, #0x8000
	ld	bc, #tiles_end - tiles
	call	copy

	; Background map 0x9800: bricks everywhere...
	ld	hl, #0x9800
	ld	bc, #0x0400
	ld	a, #1
	call	fill
	; ...a white plate in the middle...
	ld	hl, #0x9800 + 5 * 32 + 6
	ld	b, #3
4$:	push	bc
	push	hl
	ld	bc, #7
	xor	a
	call	fill
	pop	hl
	ld	bc, #32
	add	hl, bc
	pop	bc
	dec	b
	jr	nz, 4$
	; ...with the name on it.
	ld	hl, #name
	ld	de, #0x9800 + 6 * 32 + 7
	ld	bc, #5
	call	copy

	; Window map 0x9C00: two rows of bar with the word in the first.
	ld	hl, #0x9C00
	ld	bc, #64
	ld	a, #10
	call	fill
	ld	hl, #word
	ld	de, #0x9C00 + 8
	ld	bc, #4
	call	copy

	; Sprites: clear the shadow table, then place ours.
	ld	hl, #OAM_SHADOW
	ld	bc, #160
	xor	a
	call	fill
	ld	hl, #sprites
	ld	de, #OAM_SHADOW
	ld	bc, #sprites_end - sprites
	call	copy
	ld	a, #1
	ld	(BOUNCER_DX), a

	; The DMA routine must run from high RAM.
	ld	hl, #dma_routine
	ld	de, #HRAM_DMA
	ld	bc, #dma_routine_end - dma_routine
	call	copy
	call	HRAM_DMA

	; Palettes, scroll, window position.
	ld	a, #0xE4
	ldh	(0x47), a		; BGP
	ldh	(0x48), a		; OBP0
	ld	a, #0x1B
	ldh	(0x49), a		; OBP1
	xor	a
	ldh	(0x42), a		; SCY
	ldh	(0x43), a		; SCX
	ld	a, #128
	ldh	(0x4A), a		; WY
	ld	a, #7
	ldh	(0x4B), a		; WX

	; Display on: window map 0x9C00, window, tile data 0x8000, sprites, background.
	ld	a, #0xF3
	ldh	(0x40), a

	ld	a, #0x01
	ldh	(0xFF), a		; IE: vertical blank only
	xor	a
	ldh	(0x0F), a
	ei

frame:
	halt
	nop

	; Direction keys, active low: bit 0 right, 1 left, 2 up, 3 down.
	ld	a, #0x20
	ldh	(0x00), a
	ldh	a, (0x00)
	cpl
	and	#0x0F
	ld	b, a

	ld	hl, #PLAYER_X
	bit	0, b
	jr	z, 5$
	inc	(hl)
5$:	bit	1, b
	jr	z, 6$
	dec	(hl)
6$:	ld	hl, #PLAYER_Y
	bit	2, b
	jr	z, 7$
	dec	(hl)
7$:	bit	3, b
	jr	z, 8$
	inc	(hl)
8$:
	; The bouncer walks between x = 8 and x = 160 (screen 0 to 152).
	ld	a, (BOUNCER_DX)
	ld	b, a
	ld	a, (BOUNCER_X)
	add	a, b
	ld	(BOUNCER_X), a
	cp	#160
	jr	z, 9$
	cp	#8
	jr	nz, 10$
9$:	ld	a, b
	cpl
	inc	a
	ld	(BOUNCER_DX), a
10$:
	call	HRAM_DMA
	jr	frame

; copy: BC bytes from HL to DE.
copy:
	ld	a, (hl+)
	ld	(de), a
	inc	de
	dec	bc
	ld	a, b
	or	c
	jr	nz, copy
	ret

; fill: BC bytes at HL with A.
fill:
	ld	d, a
11$:	ld	a, d
	ld	(hl+), a
	dec	bc
	ld	a, b
	or	c
	jr	nz, 11$
	ret

dma_routine:
	ld	a, #>OAM_SHADOW
	ldh	(0x46), a
	ld	a, #40
12$:	dec	a
	jr	nz, 12$
	ret
dma_routine_end:

greeting:
	.ascii	"Zemno demo"
	.db	10, 0

name:	.db	2, 3, 4, 5, 6		; Z E M N O
word:	.db	7, 3, 4, 6		; D E M O

; Sprite table entries: Y + 16, X + 8, tile, attributes.
sprites:
	.db	16 + 60, 8 + 76, 8, 0x00	; 0: the player's smiley
	.db	16 + 20, 8 + 20, 9, 0x00	; 1-4: stars
	.db	16 + 20, 8 + 132, 9, 0x00
	.db	16 + 96, 8 + 20, 9, 0x00
	.db	16 + 96, 8 + 132, 9, 0x00
	.db	16 + 80, 8 + 0, 8, 0x10		; 5: the bouncer, palette OBP1
sprites_end:

; Tiles, two bytes per row (low bit plane, high bit plane).
tiles:
	; 0: blank
	.db	0,0, 0,0, 0,0, 0,0, 0,0, 0,0, 0,0, 0,0
	; 1: brick, mortar in shade 1
	.db	0xFF,0, 0x80,0, 0x80,0, 0x80,0, 0xFF,0, 0x08,0, 0x08,0, 0x08,0
	; 2: Z
	.db	0x7E,0x7E, 0x06,0x06, 0x0C,0x0C, 0x18,0x18, 0x30,0x30, 0x60,0x60, 0x7E,0x7E, 0,0
	; 3: E
	.db	0x7E,0x7E, 0x60,0x60, 0x60,0x60, 0x7C,0x7C, 0x60,0x60, 0x60,0x60, 0x7E,0x7E, 0,0
	; 4: M
	.db	0x63,0x63, 0x77,0x77, 0x7F,0x7F, 0x6B,0x6B, 0x63,0x63, 0x63,0x63, 0x63,0x63, 0,0
	; 5: N
	.db	0x63,0x63, 0x73,0x73, 0x7B,0x7B, 0x6F,0x6F, 0x67,0x67, 0x63,0x63, 0x63,0x63, 0,0
	; 6: O
	.db	0x3C,0x3C, 0x66,0x66, 0x66,0x66, 0x66,0x66, 0x66,0x66, 0x66,0x66, 0x3C,0x3C, 0,0
	; 7: D
	.db	0x7C,0x7C, 0x66,0x66, 0x66,0x66, 0x66,0x66, 0x66,0x66, 0x66,0x66, 0x7C,0x7C, 0,0
	; 8: smiley, shade 1 face with a shade 3 outline
	.db	0x3C,0x3C, 0x7E,0x42, 0xFF,0xA5, 0xFF,0x81, 0xFF,0xA5, 0xFF,0x99, 0x7E,0x42, 0x3C,0x3C
	; 9: star in shade 2
	.db	0,0x18, 0,0x18, 0,0xFF, 0,0x7E, 0,0x3C, 0,0x66, 0,0xC3, 0,0
	; 10: solid bar in shade 2
	.db	0,0xFF, 0,0xFF, 0,0xFF, 0,0xFF, 0,0xFF, 0,0xFF, 0,0xFF, 0,0xFF
tiles_end:
