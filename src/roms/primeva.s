; Zemno's own boot image (256 bytes, mapped at 0x0000 until 1 is written to 0xFF50).
; It leaves the machine the way a cartridge expects to find it after start-up:
; video and sprite memory cleared, palettes and sound master registers set,
; the display on, and the CPU registers at their usual post-start values.

	.area	PRIMEVA (ABS)
	.org	0x0000

start:
	ld	sp, #0xFFFE

	; Display off while video memory is cleared.
	xor	a
	ldh	(0x40), a

	; Clear VRAM 0x8000-0x9FFF, from the top down.
	ld	hl, #0x9FFF
clear_vram:
	ld	(hl-), a
	bit	7, h
	jr	nz, clear_vram

	; Clear OAM 0xFE00-0xFE9F.
	ld	hl, #0xFE00
	ld	b, #0xA0
clear_oam:
	ld	(hl+), a
	dec	b
	jr	nz, clear_oam

	; Scroll and window registers, interrupt flags.
	ldh	(0x42), a		; SCY
	ldh	(0x43), a		; SCX
	ldh	(0x4A), a		; WY
	ldh	(0x4B), a		; WX
	ldh	(0x0F), a		; IF
	ldh	(0xFF), a		; IE

	; Sound: master on, all channels to both outputs, full volume.
	ld	a, #0x80
	ldh	(0x26), a		; NR52
	ld	a, #0xF3
	ldh	(0x25), a		; NR51
	ld	a, #0x77
	ldh	(0x24), a		; NR50

	; Palettes: background shades 0,1,2,3 -> 0,3,3,3 like a fresh console; objects white.
	ld	a, #0xFC
	ldh	(0x47), a		; BGP
	ld	a, #0xFF
	ldh	(0x48), a		; OBP0
	ldh	(0x49), a		; OBP1

	; Display on: background on, tile data at 0x8000, map at 0x9800.
	ld	a, #0x91
	ldh	(0x40), a

	; Registers as games expect them: AF=01B0, BC=0013, DE=00D8, HL=014D.
	ld	bc, #0x01B0
	push	bc
	pop	af
	ld	bc, #0x0013
	ld	de, #0x00D8
	ld	hl, #0x014D
	jp	handoff

	; The last instruction unmaps the image; the next fetch is the cartridge's 0x0100.
	.org	0x00FE
handoff:
	ldh	(0x50), a		; A = 1
