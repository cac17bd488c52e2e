/*
 * Turns register writes into the timers and levels from which the channels make their samples.
 * setreg decodes a byte into fields and derives the period; bit 7 of register 4 then calls
 * trigger, which loads the running timers from those fields. After that, run() in the header
 * counts clocks down and calls frame_step every 8192 of them to move the length counter and, where
 * the channel has them, the envelope and the sweep. An expired length counter or an overflowing
 * sweep clears enable, and sample() then gives 0.
 */
#include "core/sound_channels.hpp"

#include <cstdio>

#include "errors.hpp"
#include "host.hpp"

namespace zemno::core {
namespace {

// Reports a register index above 4 through the host; the access then does nothing.
void report_bad_register(std::string_view verb, uint8_t reg, const char *cls, const char *context) noexcept {
    char message[64];
    std::snprintf(message, sizeof message, "%.*s%u in %s", static_cast<int>(verb.size()), verb.data(), reg,
                  cls);
    host::report(context, ErrorType::Index, message);
}

// Length counter, run on the even sequencer steps while enabled.
inline void length_step(int32_t frame, uint8_t uselen, int32_t &lengthtimer, uint8_t &enable) noexcept {
    // frame has already been advanced, so this counts on steps 0, 2, 4 and 6, once per 16384
    // clocks. An expired counter stays at 0, the value trigger() looks for to reload it.
    if (uselen == 1 && (frame & 1) == 0 && lengthtimer > 0) {
        --lengthtimer;
        if (lengthtimer == 0) enable = 0;
    }
}

// Volume envelope, run on step 7; a volume that would leave 0..15 stops it until the next trigger.
inline void envelope_step(int32_t frame, uint8_t envdir, uint8_t envper, int32_t &envelopetimer,
                          int32_t &volume) noexcept {
    // A timer of 0 means no envelope: envper was 0, or the volume hit its limit. Rising from 15
    // gives 16, so the timer is not reloaded and later steps end here.
    if (frame != 7 || envelopetimer == 0) return;
    --envelopetimer;
    if (envelopetimer != 0) return;
    int32_t next = envdir ? volume + envdir : volume - 1;
    if (next >= 0 && next <= 15) {
        volume = next;
        envelopetimer = envper;
    }
}

// The 11-bit frequency: register 3 holds bits 0-7, register 4 bits 8-10.
inline uint16_t with_low_frequency(uint16_t sndper, uint8_t value) noexcept {
    return static_cast<uint16_t>((sndper & 0x700) + value);
}
inline uint16_t with_high_frequency(uint16_t sndper, uint8_t value) noexcept {
    return static_cast<uint16_t>(((value & 7) << 8) + (sndper & 0xFF));
}

// Register 1 of the square and noise channels: bits 0-4 only, bit 5 is dropped.
inline void load_length(uint8_t value, uint8_t &sndlen, int32_t &lengthtimer) noexcept {
    // The timer becomes 33 to 64, never 0, and is loaded at once, without waiting for a trigger.
    sndlen = value & 0x1F;
    lengthtimer = 64 - sndlen;
}

// Register 2; volume and envelope timer take it only at the next trigger.
inline void decode_envelope(uint8_t value, uint8_t &envini, uint8_t &envdir, uint8_t &envper) noexcept {
    envini = value >> 4;
    envdir = (value >> 3) & 1;
    envper = value & 7;
}

inline uint8_t envelope_register(uint8_t envini, uint8_t envdir, uint8_t envper) noexcept {
    return static_cast<uint8_t>((envini << 4) | (envdir << 3) | envper);
}

} // namespace

// ---- ToneChannel -------------------------------------------------------------

uint8_t ToneChannel::getreg(uint8_t reg) noexcept {
    switch (reg) {
    case 0: return 0;
    case 1: return static_cast<uint8_t>(wavsel << 6);
    case 2: return envelope_register(envini, envdir, envper);
    case 3: return 0;
    case 4: return static_cast<uint8_t>(uselen << 6);
    default:
        report_bad_register(sound::MSG_CHANNEL_READ, reg, "ToneChannel", sound::CONTEXT_TONE_GETREG);
        return 0;
    }
}

void ToneChannel::setreg(uint8_t reg, uint8_t value) noexcept {
    switch (reg) {
    case 0: break;
    case 1:
        wavsel = value >> 6;
        load_length(value, sndlen, lengthtimer);
        break;
    case 2: decode_envelope(value, envini, envdir, envper); break;
    case 3:
        sndper = with_low_frequency(sndper, value);
        // One of the eight duty steps lasts 4 to 8192 clocks, never 0, since period_steps()
        // divides by it. For sndper 0x700 (1792) it is 4 * 256 = 1024. The running periodtimer
        // takes the new period at its next reload.
        period = 4 * (2048 - sndper);
        break;
    case 4:
        uselen = (value >> 6) & 1;
        sndper = with_high_frequency(sndper, value);
        period = 4 * (2048 - sndper);
        // Last, because trigger() copies the period, and in the sweep channel sndper too, as just
        // written.
        if (value & 0x80) trigger();
        break;
    default:
        report_bad_register(sound::MSG_CHANNEL_WRITE, reg, "ToneChannel", sound::CONTEXT_TONE_SETREG);
        break;
    }
}

void ToneChannel::trigger() noexcept {
    enable = 1;
    // Only an expired counter is refilled; one still running goes on from where it is. The
    // position in the waveform is kept too.
    if (lengthtimer == 0) lengthtimer = 64;
    periodtimer = period;
    envelopetimer = envper;
    volume = envini;
}

void ToneChannel::length_and_envelope_step() noexcept {
    frame = (frame + 1) & 7;
    length_step(frame, uselen, lengthtimer, enable);
    envelope_step(frame, envdir, envper, envelopetimer, volume);
}

void ToneChannel::frame_step() noexcept { length_and_envelope_step(); }

// ---- SweepChannel ------------------------------------------------------------

uint8_t SweepChannel::getreg(uint8_t reg) noexcept {
    if (reg == 0) return static_cast<uint8_t>((swpper << 4) | (swpdir << 3) | swpmag);
    return ToneChannel::getreg(reg);
}

void SweepChannel::setreg(uint8_t reg, uint8_t value) noexcept {
    if (reg != 0) {
        ToneChannel::setreg(reg, value);
        return;
    }
    swpper = (value >> 4) & 7;
    swpdir = (value >> 3) & 1;
    swpmag = value & 7;
}

void SweepChannel::trigger() noexcept {
    ToneChannel::trigger();
    // Later sweeps start from this copy, so a frequency written without a trigger is replaced at
    // the next stored step.
    shadow = sndper;
    sweeptimer = swpper;
    sweepenable = (swpper || swpmag) ? 1 : 0;
    // An overflowing first step silences the note at once.
    if (swpmag) sweep(false);
}

void SweepChannel::frame_step() noexcept {
    // This goes first because it advances frame, which the sweep tests below for steps 2 and 6.
    length_and_envelope_step();
    if (sweepenable && swpper && (frame & 3) == 2) {
        // A failed sweep leaves the timer unloaded: it runs below 0 and the note sweeps no more.
        if (--sweeptimer == 0 && sweep(true)) {
            sweeptimer = swpper;
            // Tries the step after the stored one and only mutes on overflow. Going up from 1000
            // with swpmag 1, 1500 is stored, then 1500 + 750 = 2250 exceeds 2047 and the channel
            // stops now.
            sweep(false);
        }
    }
}

bool SweepChannel::sweep(bool save) noexcept {
    int32_t delta = shadow >> swpmag;
    int32_t next = swpdir ? shadow - delta : shadow + delta;
    if (next > 2047) {
        enable = 0;
        return false;
    }
    if (save && swpmag) {
        sndper = static_cast<uint16_t>(next);
        shadow = next;
        period = 4 * (2048 - next);
        return true;
    }
    return false;
}

// ---- WaveChannel -------------------------------------------------------------

uint8_t WaveChannel::getreg(uint8_t reg) noexcept {
    // Write-only and unused bits read as 1: volreg 2 gives 0x40 | 0x9F = 0xDF.
    switch (reg) {
    case 0: return static_cast<uint8_t>((dacpow << 7) | 0x7F);
    case 1: return 0xFF;
    case 2: return static_cast<uint8_t>((volreg << 5) | 0x9F);
    case 3: return 0xFF;
    case 4: return static_cast<uint8_t>((uselen << 6) | 0xBF);
    default:
        report_bad_register(sound::MSG_CHANNEL_READ, reg, "WaveChannel", sound::CONTEXT_WAVE_GETREG);
        return 0;
    }
}

void WaveChannel::setreg(uint8_t reg, uint8_t value) noexcept {
    switch (reg) {
    case 0: dacpow = value >> 7; break;
    case 1:
        sndlen = value;
        lengthtimer = 256 - value;
        break;
    case 2:
        volreg = (value >> 5) & 3;
        // A shift of 4 mutes a four-bit sample; settings 1, 2 and 3 give full, half and quarter
        // level, so a sample of 12 becomes 12, 6 or 3.
        volumeshift = volreg == 0 ? 4 : volreg - 1;
        break;
    case 3:
        sndper = with_low_frequency(sndper, value);
        period = 2 * (2048 - sndper);
        break;
    case 4:
        uselen = (value >> 6) & 1;
        sndper = with_high_frequency(sndper, value);
        period = 2 * (2048 - sndper);
        if (value & 0x80) trigger();
        break;
    default:
        report_bad_register(sound::MSG_CHANNEL_WRITE, reg, "WaveChannel", sound::CONTEXT_WAVE_SETREG);
        break;
    }
}

// waveframe is not reset, so a retriggered note continues at its current place in wave RAM.
void WaveChannel::trigger() noexcept {
    enable = 1;
    if (lengthtimer == 0) lengthtimer = 256;
    periodtimer = period;
}

void WaveChannel::frame_step() noexcept {
    frame = (frame + 1) & 7;
    length_step(frame, uselen, lengthtimer, enable);
}

uint8_t WaveChannel::read_wave(uint8_t offset) noexcept {
    return dacpow ? wavetable[waveframe >> 1] : wavetable[offset & 0x0F];
}

void WaveChannel::write_wave(uint8_t offset, uint8_t value) noexcept {
    if (dacpow)
        wavetable[waveframe >> 1] = value;
    else
        wavetable[offset & 0x0F] = value;
}

// ---- NoiseChannel ------------------------------------------------------------

uint8_t NoiseChannel::getreg(uint8_t reg) noexcept {
    switch (reg) {
    case 0: return 0xFF;
    case 1: return 0xFF;
    case 2: return envelope_register(envini, envdir, envper);
    case 3: return static_cast<uint8_t>((clkpow << 4) | (regwid << 3) | clkdiv);
    case 4: return static_cast<uint8_t>((uselen << 6) | 0xBF);
    default:
        report_bad_register(sound::MSG_CHANNEL_READ, reg, "NoiseChannel", sound::CONTEXT_NOISE_GETREG);
        return 0;
    }
}

void NoiseChannel::setreg(uint8_t reg, uint8_t value) noexcept {
    switch (reg) {
    case 0: break;
    case 1: load_length(value, sndlen, lengthtimer); break;
    case 2: decode_envelope(value, envini, envdir, envper); break;
    case 3:
        clkpow = value >> 4;
        regwid = (value >> 3) & 1;
        clkdiv = value & 7;
        // Ranges from 8 to 112 << 15 = 3670016, so it is never 0 and fits in 32 bits. clkdiv 1
        // with clkpow 2 gives 16 << 2 = 64 clocks per shift.
        period = sound::DIVTABLE[clkdiv] << clkpow;
        lfsrfeed = regwid ? sound::LFSR_FEED_7BIT : sound::LFSR_FEED_15BIT;
        break;
    case 4:
        uselen = (value >> 6) & 1;
        if (value & 0x80) trigger();
        break;
    default:
        report_bad_register(sound::MSG_CHANNEL_WRITE, reg, "NoiseChannel", sound::CONTEXT_NOISE_SETREG);
        break;
    }
}

// Several shifts at once: while the bits shifted in have not yet reached bit 1,
// the feedback bits of k steps are bits 0..k-1 of (s ^ s >> 1), and they land
// in order at the top of the register. That holds for up to 14 steps in 15-bit
// mode and 6 in 7-bit mode.
void NoiseChannel::shift(int32_t steps) noexcept {
    const bool narrow = lfsrfeed == sound::LFSR_FEED_7BIT;
    const int32_t chunk = narrow ? 6 : 14;
    int32_t s = shiftregister;
    while (steps > 0) {
        int32_t k = steps < chunk ? steps : chunk;
        // After a trigger in 15-bit mode s is 0x7FFF: 14 steps have feedback 0 and leave 1, and
        // one more feeds back 1 and leaves 0x4000.
        int32_t feedback = (s ^ (s >> 1)) & ((1 << k) - 1);
        int32_t next = ((s & 0x7FFF) >> k) | (feedback << (15 - k));
        // In 7-bit mode the feedback must also end at bit 6, so the low seven bits are shifted as
        // a register of their own and replace those of the wide result.
        if (narrow) next = (next & ~0x7F) | (((s & 0x7F) >> k) | (feedback << (7 - k)));
        s = next;
        steps -= k;
    }
    shiftregister = s;
}

void NoiseChannel::trigger() noexcept {
    enable = 1;
    // All ones: bit 0 is set, so sample() gives 0 until a zero has been shifted down to it.
    shiftregister = 0x7FFF;
    if (lengthtimer == 0) lengthtimer = 64;
    periodtimer = period;
    envelopetimer = envper;
    volume = envini;
}

void NoiseChannel::frame_step() noexcept {
    frame = (frame + 1) & 7;
    length_step(frame, uselen, lengthtimer, enable);
    envelope_step(frame, envdir, envper, envelopetimer, volume);
}

} // namespace zemno::core
