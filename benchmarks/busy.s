; Benchmark cartridge that never halts: the display shows a scrolling
; background and sprites while the main loop copies and sums memory without
; pause, as a game does in a busy scene.

	.area	BUSY (ABS)

	.org	0x0040		; vertical blank: scroll the background
	push	af
	ldh	a, (0x43)
	inc	a
	ldh	(0x43), a
	pop	af
	reti

	.org	0x0100
	nop
	jp	main

	.org	0x0150
main:
	di
	ld	sp, #0xFFFE
1$:	ldh	a, (0x44)
	cp	#144
	jr	nz, 1$
	xor	a
	ldh	(0x40), a

	; Tiles 0-15: stripes of every shade; background map: a diagonal pattern.
	ld	hl, #0x8000
	ld	bc, #0x0100
2$:	ld	a, c
	ld	(hl+), a
	cpl
	ld	(hl+), a
	dec	bc
	ld	a, b
	or	c
	jr	nz, 2$
	ld	hl, #0x9800
	ld	bc, #0x0400
3$:	ld	a, l
	add	a, h
	and	#0x0F
	ld	(hl+), a
	dec	bc
	ld	a, b
	or	c
	jr	nz, 3$

	; Ten sprites in a row.
	ld	hl, #0xFE00
	ld	b, #10
	ld	c, #24
4$:	ld	a, #60
	ld	(hl+), a
	ld	a, c
	ld	(hl+), a
	add	a, #12
	ld	c, a
	ld	a, b
	ld	(hl+), a
	xor	a
	ld	(hl+), a
	dec	b
	jr	nz, 4$

	ld	a, #0xE4
	ldh	(0x47), a
	ldh	(0x48), a
	ld	a, #0x93		; display, tile data 0x8000, sprites, background
	ldh	(0x40), a
	ld	a, #0x01
	ldh	(0xFF), a
	xor	a
	ldh	(0x0F), a
	ei

busy:
	; Copy 256 bytes of ROM into work RAM and sum them.
	ld	hl, #0x0150
	ld	de, #0xC000
	ld	bc, #0x0100
5$:	ld	a, (hl+)
	ld	(de), a
	inc	de
	dec	bc
	ld	a, b
	or	c
	jr	nz, 5$
	ld	hl, #0xC000
	ld	b, #0
	xor	a
6$:	add	a, (hl)
	inc	hl
	dec	b
	jr	nz, 6$
	ld	(0xC100), a
	jr	busy
