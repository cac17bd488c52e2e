; Benchmark cartridge bound by the processor alone: interrupts stay off and the
; program never halts. Each round sieves the primes below 4096, then folds the
; sieve into a CRC-16 and a shift-and-add product through subroutine calls and
; CB-prefixed shifts. The results stay in high RAM; the display shows whatever
; the boot image left on it.

	.area	COMPUTE (ABS)

	.org	0x0100
	nop
	jp	main

	.org	0x0150
main:
	di
	ld	sp, #0xFFFE

round:
	; Flags 0xC000-0xCFFF: one byte per number, 1 while it may be prime.
	ld	hl, #0xC000
	ld	bc, #0x1000
	ld	a, #1
1$:	ld	(hl+), a
	dec	bc
	inc	b
	dec	b
	jr	nz, 1$
	inc	c
	dec	c
	jr	nz, 1$

	; Strike the multiples of every prime below 64.
	ld	de, #2
2$:	ld	hl, #0xC000
	add	hl, de
	ld	a, (hl)
	or	a
	jr	z, 4$
	ld	h, d
	ld	l, e
	add	hl, hl
3$:	ld	a, h
	cp	#0x10
	jr	nc, 4$
	push	hl
	ld	bc, #0xC000
	add	hl, bc
	ld	(hl), #0
	pop	hl
	add	hl, de
	jr	3$
4$:	inc	de
	ld	a, e
	cp	#64
	jr	c, 2$

	; Count the primes and fold every flag into the CRC (polynomial 0x1021).
	ld	hl, #0xC002
	ld	de, #0xFFFF
	ld	bc, #0
5$:	ld	a, (hl+)
	push	af
	add	a, c
	ld	c, a
	ld	a, b
	adc	a, #0
	ld	b, a
	pop	af
	call	crc_byte
	ld	a, h
	cp	#0xD0
	jr	nz, 5$
	ld	a, c
	ldh	(0x80), a
	ld	a, b
	ldh	(0x81), a
	ld	a, e
	ldh	(0x82), a
	ld	a, d
	ldh	(0x83), a

	; Product of the prime count and the CRC's low byte by shift and add.
	ld	a, e
	call	multiply
	ld	a, l
	ldh	(0x84), a
	ld	a, h
	ldh	(0x85), a
	ldh	a, (0x86)
	inc	a
	daa
	ldh	(0x86), a
	jp	round

; DE = CRC-16 of DE and the byte in A (MSB first).
crc_byte:
	xor	d
	ld	d, a
	push	bc
	ld	b, #8
6$:	sla	e
	rl	d
	jr	nc, 7$
	ld	a, d
	xor	#0x10
	ld	d, a
	ld	a, e
	xor	#0x21
	ld	e, a
7$:	dec	b
	jr	nz, 6$
	pop	bc
	ret

; HL = BC * A, eight rounds of shift and add.
multiply:
	ld	hl, #0
	push	de
	ld	d, b
	ld	e, c
	ld	b, #8
8$:	add	hl, hl
	rlca
	jr	nc, 9$
	add	hl, de
9$:	dec	b
	jr	nz, 8$
	ld	b, d
	ld	c, e
	pop	de
	swap	a
	bit	0, a
	ret	z
	srl	h
	rr	l
	ret
