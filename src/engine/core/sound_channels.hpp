#pragma once
// The four sound generators. Each decodes its five registers, keeps its own
// timers in CPU clocks, runs its own eight-step frame sequencer and yields one
// sample of 0..15 on request. run() and sample() are plain arithmetic on the
// object's fields: they run once per channel for every output sample.
#include <array>
#include <cstdint>
#include <string_view>

namespace zemno::core {

namespace sound {

// Clocks per frame-sequencer step (512 steps per second).
inline constexpr int FRAME_SEQUENCER_PERIOD = 8192;

// Register-index errors ("Attempt to read register 5 in ToneChannel").
inline constexpr std::string_view MSG_CHANNEL_READ = "Attempt to read register ";
inline constexpr std::string_view MSG_CHANNEL_WRITE = "Attempt to write register ";

inline constexpr const char *CONTEXT_TONE_GETREG = "zemno.core.sound.ToneChannel.getreg";
inline constexpr const char *CONTEXT_TONE_SETREG = "zemno.core.sound.ToneChannel.setreg";
inline constexpr const char *CONTEXT_WAVE_GETREG = "zemno.core.sound.WaveChannel.getreg";
inline constexpr const char *CONTEXT_WAVE_SETREG = "zemno.core.sound.WaveChannel.setreg";
inline constexpr const char *CONTEXT_NOISE_GETREG = "zemno.core.sound.NoiseChannel.getreg";
inline constexpr const char *CONTEXT_NOISE_SETREG = "zemno.core.sound.NoiseChannel.setreg";

// The square channels' duty patterns, one per duty setting.
inline constexpr std::array<std::array<uint8_t, 8>, 4> WAVETABLES = {{
    {0, 0, 0, 0, 0, 0, 0, 1},
    {1, 0, 0, 0, 0, 0, 0, 1},
    {1, 0, 0, 0, 0, 1, 1, 1},
    {0, 1, 1, 1, 1, 1, 1, 0},
}};

// The noise channel's clock divisors and shift-register feedback masks.
inline constexpr std::array<uint8_t, 8> DIVTABLE = {8, 16, 32, 48, 64, 80, 96, 112};
inline constexpr int32_t LFSR_FEED_15BIT = 0x4000;
inline constexpr int32_t LFSR_FEED_7BIT = 0x4040;

} // namespace sound

// Steps taken when a period timer has run down to `timer` (<= 0): one per
// `period` elapsed, reloading the timer until it is above 0 again. One
// division instead of a loop, since a high-pitched setting passes several
// periods per output sample.
inline int32_t period_steps(int32_t &timer, int32_t period) noexcept {
    timer += period;
    if (timer > 0) return 1;
    auto more = static_cast<uint32_t>(-timer) / static_cast<uint32_t>(period) + 1;
    timer += static_cast<int32_t>(more) * period;
    return static_cast<int32_t>(more) + 1;
}

// The frame-sequencer clock every channel runs: one frame_step per 8192 clocks.
template <class Channel> inline void run_frame_sequencer(Channel &ch, int clocks) noexcept {
    ch.frametimer -= clocks;
    while (ch.frametimer <= 0) {
        ch.frametimer += sound::FRAME_SEQUENCER_PERIOD;
        ch.frame_step();
    }
}

// Second channel: square wave with length counter and volume envelope.
class ToneChannel {
  public:
    ToneChannel() = default;
    virtual ~ToneChannel() = default;

    virtual uint8_t getreg(uint8_t reg) noexcept;
    virtual void setreg(uint8_t reg, uint8_t value) noexcept;
    void run(int clocks) noexcept {
        periodtimer -= clocks;
        if (periodtimer <= 0) waveframe = (waveframe + period_steps(periodtimer, period)) & 7;
        run_frame_sequencer(*this, clocks);
    }
    uint8_t sample() const noexcept {
        return enable ? static_cast<uint8_t>(volume * sound::WAVETABLES[wavsel][waveframe]) : 0;
    }
    virtual void trigger() noexcept;
    virtual void frame_step() noexcept;

    uint8_t wavsel = 0;
    uint8_t sndlen = 0;
    uint8_t envini = 0;
    uint8_t envdir = 0;
    uint8_t envper = 0;
    uint16_t sndper = 0;
    uint8_t uselen = 0;
    uint8_t enable = 0;
    int32_t lengthtimer = 64;
    int32_t periodtimer = 0;
    int32_t envelopetimer = 0;
    int32_t period = 4;
    int32_t waveframe = 0;
    int32_t frametimer = sound::FRAME_SEQUENCER_PERIOD;
    int32_t frame = 0;
    int32_t volume = 0;

  protected:
    // Frame-sequencer steps shared with the first channel.
    void length_and_envelope_step() noexcept;
};

// First channel: the second one plus a frequency sweep (register 0).
class SweepChannel final : public ToneChannel {
  public:
    SweepChannel() = default;

    uint8_t getreg(uint8_t reg) noexcept override;
    void setreg(uint8_t reg, uint8_t value) noexcept override;
    void trigger() noexcept override;
    void frame_step() noexcept override;
    // One sweep calculation; `save` stores the new frequency. False when it did not step.
    bool sweep(bool save) noexcept;

    uint8_t swpper = 0;
    uint8_t swpdir = 0;
    uint8_t swpmag = 0;
    int32_t sweeptimer = 0;
    uint8_t sweepenable = 0;
    int32_t shadow = 0;
};

// Third channel: 32 four-bit samples played from wave RAM.
class WaveChannel {
  public:
    WaveChannel() { wavetable.fill(0xFF); }
    virtual ~WaveChannel() = default;

    virtual uint8_t getreg(uint8_t reg) noexcept;
    virtual void setreg(uint8_t reg, uint8_t value) noexcept;
    void run(int clocks) noexcept {
        periodtimer -= clocks;
        if (periodtimer <= 0) waveframe = (waveframe + period_steps(periodtimer, period)) & 31;
        run_frame_sequencer(*this, clocks);
    }
    uint8_t sample() const noexcept {
        if (!enable || !dacpow) return 0;
        uint8_t byte = wavetable[waveframe >> 1];
        uint8_t nibble = (waveframe & 1) ? (byte & 0x0F) : (byte >> 4);
        return static_cast<uint8_t>(nibble >> volumeshift);
    }
    virtual void trigger() noexcept;
    virtual void frame_step() noexcept;
    // Wave RAM (0xFF30-0xFF3F); while the DAC is on, every offset reaches the byte being played.
    virtual uint8_t read_wave(uint8_t offset) noexcept;
    virtual void write_wave(uint8_t offset, uint8_t value) noexcept;

    std::array<uint8_t, 16> wavetable;
    uint8_t dacpow = 0;
    uint8_t sndlen = 0;
    uint8_t volreg = 0;
    uint16_t sndper = 0;
    uint8_t uselen = 0;
    uint8_t enable = 0;
    int32_t lengthtimer = 256;
    int32_t periodtimer = 0;
    int32_t period = 4;
    int32_t waveframe = 0;
    int32_t frametimer = sound::FRAME_SEQUENCER_PERIOD;
    int32_t frame = 0;
    int32_t volumeshift = 0;
};

// Fourth channel: noise from a linear-feedback shift register.
class NoiseChannel {
  public:
    NoiseChannel() = default;
    virtual ~NoiseChannel() = default;

    virtual uint8_t getreg(uint8_t reg) noexcept;
    virtual void setreg(uint8_t reg, uint8_t value) noexcept;
    void run(int clocks) noexcept {
        periodtimer -= clocks;
        if (periodtimer <= 0) shift(period_steps(periodtimer, period));
        run_frame_sequencer(*this, clocks);
    }
    uint8_t sample() const noexcept {
        return (enable && !(shiftregister & 1)) ? static_cast<uint8_t>(volume) : 0;
    }
    // `steps` register shifts: the feedback bit (bit 0 XOR bit 1) goes into bit 14,
    // and also bit 6 in 7-bit mode.
    void shift(int32_t steps) noexcept;
    virtual void trigger() noexcept;
    virtual void frame_step() noexcept;

    uint8_t sndlen = 0;
    uint8_t envini = 0;
    uint8_t envdir = 0;
    uint8_t envper = 0;
    uint8_t clkpow = 0;
    uint8_t regwid = 0;
    uint8_t clkdiv = 0;
    uint8_t uselen = 0;
    uint8_t enable = 0;
    int32_t lengthtimer = 64;
    int32_t periodtimer = 0;
    int32_t envelopetimer = 0;
    int32_t period = 8;
    int32_t shiftregister = 1;
    int32_t lfsrfeed = sound::LFSR_FEED_15BIT;
    int32_t frametimer = sound::FRAME_SEQUENCER_PERIOD;
    int32_t frame = 0;
    int32_t volume = 0;
};

} // namespace zemno::core
