/*
 * Tests the sound unit at three levels: a whole Sound playing into a recording sink, single
 * channels driven directly, and a Motherboard running a small program. At the first level a test
 * adds clocks to sound.clock, and sync or a register access turns them into stereo frames whose
 * bytes and calls land in a SinkLog. Channel tests set registers with setreg, advance time with
 * run and inspect the fields. Frame-sequencer tests count steps from frame 0, so the number of
 * steps run so far decides whether length, sweep or envelope moves.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "case_names.hpp"
#include "core/sound.hpp"
#include "core/sound_fixture.hpp"
#include "core/vostra.hpp"
#include "errors.hpp"
#include "host_recorder.hpp"
#include "romkit.hpp"
#include "temp_dir.hpp"
#include "utils.hpp"

using namespace zemno::core;
using sound_fixture::RecordingSink;
using sound_fixture::SinkLog;

namespace {

struct SoundFixture : ::testing::Test {
    // Declared before sound because the sink keeps a reference to it: members are built in order
    // and destroyed in reverse, so the log exists for the unit's whole life.
    SinkLog log;
    Sound sound{std::make_unique<RecordingSink>(log, sound::SAMPLE_RATE)};

    void write(uint16_t address, uint8_t value) { sound.setitem(address, value); }
    uint8_t read(uint16_t address) { return sound.getitem(address); }
    // Mono samples queued so far (left and right must agree).
    std::vector<int> samples() const {
        std::vector<int> out;
        // Testing i + 1 against the size, not i against size minus one, keeps the loop from
        // running on an empty log, where the unsigned subtraction would wrap.
        for (size_t i = 0; i + 1 < log.audio.size(); i += 2) {
            EXPECT_EQ(log.audio[i], log.audio[i + 1]) << "frame " << i / 2;
            out.push_back(log.audio[i]);
        }
        return out;
    }
};

// Advances a channel in output-sample steps, as the unit does.
template <class Channel> void run_samples(Channel &ch, int samples, int clocks = 128) {
    for (int i = 0; i < samples; ++i) ch.run(clocks);
}

// Frame-sequencer steps: the first one lands after 8192 clocks.
template <class Channel> void run_frame_steps(Channel &ch, int steps) {
    for (int i = 0; i < steps; ++i)
        ch.run(sound::FRAME_SEQUENCER_PERIOD);
}

} // namespace

// ---- sync arithmetic -----------------------------------------------------------

TEST(SoundConstants, Values) {
    EXPECT_EQ(sound::CPU_FREQ, 70224 * 60);
    EXPECT_EQ(sound::SOUND_DESYNC_THRESHOLD, 5);
}

TEST_F(SoundFixture, ClocksBecomeWholeSampleFrames) {
    EXPECT_EQ(sound.sample_rate, 32768);
    EXPECT_EQ(sound.sampleclocks, 128);
    // 1000 clocks hold 7 whole samples of 128, or 14 bytes in stereo. The 104 clocks left over
    // stay in sound.clock for the next sync, so no time is lost between syncs.
    sound.clock = 1000;
    sound.sync();
    EXPECT_EQ(log.calls, (std::vector<std::string>{"size", "queue 14"}));
    EXPECT_EQ(sound.clock, 104);
}

TEST_F(SoundFixture, OneSyncRendersAtMostTheBuffer) {
    // Three buffers' worth of clocks give one buffer of 2048 frames, 4096 bytes. The surplus whole
    // frames are discarded and not carried over: only the 77 clocks short of a frame remain.
    sound.clock = 3 * sound::BUFFER_FRAMES * 128 + 77;
    sound.sync();
    EXPECT_EQ(log.calls.back(), "queue 4096");
    EXPECT_EQ(sound.clock, 77);
}

TEST_F(SoundFixture, QueueDroppedOnlyAboveThreshold) {
    // Stereo at 32768 Hz is 65536 bytes a second, 1092 per sixtieth once truncated, and five of
    // those make 5460. A backlog equal to the limit is kept; one byte more clears the queue before
    // the new samples go in.
    EXPECT_EQ(sound.desync_threshold_bytes(), 5460u);
    log.queued = 5460;
    sound.clock = 128;
    sound.sync();
    EXPECT_EQ(log.calls, (std::vector<std::string>{"size", "queue 2"}));

    log.calls.clear();
    log.queued = 5461;
    sound.clock = 128;
    sound.sync();
    EXPECT_EQ(log.calls, (std::vector<std::string>{"size", "clear", "queue 2"}));
}

TEST_F(SoundFixture, AccessWithoutClocksQueuesNothing) {
    // Both accesses sync before touching the register. The read uses up two samples, 256 of the
    // 300 clocks; the write then finds 44, less than one sample, and still asks for the backlog
    // and queues zero bytes.
    sound.clock = 300;
    read(0xFF11);
    write(0xFF12, 0xF0);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"size", "queue 4", "size", "queue 0"}));
    EXPECT_EQ(sound.clock, 44);
}

TEST_F(SoundFixture, StopClosesOnceAndLaterSyncsQueueNothing) {
    sound.stop();
    sound.stop();
    EXPECT_EQ(log.calls, (std::vector<std::string>{"close"}));
    EXPECT_TRUE(sound.stopped());

    // The channels keep running, so register reads stay consistent.
    write(0xFF1A, 0x80);
    // 0x7C0 gives the wave channel a period of 2 * 64 = 128 clocks, so the three samples synced
    // below move waveframe to 3 although nothing reaches the sink.
    write(0xFF1D, 0xC0);
    write(0xFF1E, 0x87);
    sound.clock = 128 * 3 + 5;
    sound.sync();
    EXPECT_EQ(log.calls, (std::vector<std::string>{"close"}));
    EXPECT_EQ(sound.wavechannel.waveframe, 3);
    EXPECT_EQ(sound.clock, 5);
}

TEST(Sound, UnusableSampleRateIsRefused) {
    SinkLog log;
    // A rate above the clock frequency would leave less than one clock per sample, so the first
    // rate past the limit is refused along with zero and negative ones.
    for (int rate : {0, -1, sound::CPU_FREQ + 1}) {
        try {
            Sound s(std::make_unique<RecordingSink>(log, rate));
            FAIL() << "rate " << rate << " accepted";
        } catch (const zemno::Error &e) {
            EXPECT_EQ(e.type(), zemno::ErrorType::Runtime);
            EXPECT_EQ(std::string(e.what()), std::string(sound::MSG_AUDIO_BAD_RATE) + std::to_string(rate));
        }
    }
}

TEST(Sound, FullBufferAtAVeryLowRateAdvancesSilentChannelsByEveryClock) {
    SinkLog log;
    Sound sound(std::make_unique<RecordingSink>(log, 2)); // more clocks per buffer than an int holds
    // At rate 2 a sample lasts 2106720 clocks, so 2048 of them make 4314562560. The cast comes
    // first so that the product is computed in 64 bits.
    const int64_t batch = int64_t(sound::BUFFER_FRAMES) * sound.sampleclocks;
    ASSERT_GT(batch, int64_t(INT32_MAX));
    sound.setitem(0xFF18, 0xFD); // period 4 * (2048 - 0x7FD) = 12, not triggered
    sound.setitem(0xFF19, 0x07);
    sound.clock = batch;
    sound.sync();
    // One step falls due at once and further ones every 12 clocks: 4314562560 / 12 + 1 = 359546881
    // steps. That leaves a full period of 12 on the timer and waveframe at 1.
    const int64_t steps = batch / 12 + 1; // the timer starts at 0
    EXPECT_EQ(sound.tonechannel.periodtimer, steps * 12 - batch);
    EXPECT_EQ(sound.tonechannel.waveframe, steps % 8);
    EXPECT_EQ(sound.tonechannel.frametimer,
              sound::FRAME_SEQUENCER_PERIOD - batch % sound::FRAME_SEQUENCER_PERIOD);
}

TEST_F(SoundFixture, FourChannelsAtFullVolumeMixTo60) {
    // Fields are set directly to hold each channel at its peak of 15. Periods of 1 << 20 clocks
    // outlast the 512 clocks synced, so the tone and noise positions do not move; the wave table
    // is uniform, so its position does not matter; and bit 0 of the noise register is clear, which
    // is its sounding state. The sum is 4 * 15 = 60.
    sound.sweepchannel.enable = sound.tonechannel.enable = 1;
    sound.sweepchannel.volume = sound.tonechannel.volume = 15;
    sound.sweepchannel.wavsel = sound.tonechannel.wavsel = 3;
    sound.sweepchannel.waveframe = sound.tonechannel.waveframe = 3;
    sound.sweepchannel.period = sound.tonechannel.period = 1 << 20;
    sound.sweepchannel.periodtimer = sound.tonechannel.periodtimer = 1 << 20;
    auto &w = sound.wavechannel;
    w.enable = w.dacpow = 1;
    w.wavetable.fill(0xFF);
    auto &n = sound.noisechannel;
    n.enable = 1;
    n.volume = 15;
    n.shiftregister = 0x2;
    n.period = n.periodtimer = 1 << 20;
    sound.clock = 128 * 4;
    sound.sync();
    EXPECT_EQ(samples(), (std::vector<int>{60, 60, 60, 60}));
}

// Silent channels are advanced in one run per sync; they must end exactly where
// per-sample runs leave them.
template <class Channel> void expect_same_timers(const Channel &got, const Channel &want, const char *name) {
    SCOPED_TRACE(name);
    EXPECT_EQ(got.periodtimer, want.periodtimer);
    EXPECT_EQ(got.frametimer, want.frametimer);
    EXPECT_EQ(got.frame, want.frame);
    EXPECT_EQ(got.lengthtimer, want.lengthtimer);
    EXPECT_EQ(got.period, want.period);
}

struct RegisterProgram {
    const char *name;
    std::vector<std::pair<uint16_t, uint8_t>> writes;
};

void PrintTo(const RegisterProgram &p, std::ostream *os) {
    *os << p.name << " {";
    for (size_t i = 0; i < p.writes.size(); ++i)
        *os << (i ? ", " : "") << casenames::hex(p.writes[i].first, 4) << "="
            << casenames::hex(p.writes[i].second);
    *os << "}";
}

class SoundBatches : public ::testing::TestWithParam<RegisterProgram> {};

TEST_P(SoundBatches, SilentChannelsEndWhereSampleRunsWould) {
    SinkLog log;
    Sound sound(std::make_unique<RecordingSink>(log, sound::SAMPLE_RATE));
    for (auto [address, value] : GetParam().writes) sound.setitem(address, value);

    // The copies are taken after the writes and before any time passes, so both sides start from
    // the same state. sync then moves the originals while the loop below moves the copies one
    // sample at a time.
    SweepChannel sweep = sound.sweepchannel;
    ToneChannel tone = sound.tonechannel;
    WaveChannel wave = sound.wavechannel;
    NoiseChannel noise = sound.noisechannel;
    // No batch exceeds 2048 samples, because sync drops whole samples beyond the buffer and the
    // copies would run ahead. Together they span 9249 samples, about 144 sequencer steps, well
    // past the 66 steps that end a note of length 33.
    for (int batch : {700, 2048, 5, 1500, 900, 2048, 2048}) {
        sound.clock = int64_t(batch) * 128 + 3;
        sound.sync();
        for (int i = 0; i < batch; ++i) {
            sweep.run(128);
            tone.run(128);
            wave.run(128);
            noise.run(128);
        }
    }
    expect_same_timers(sound.sweepchannel, sweep, "sweep");
    EXPECT_EQ(sound.sweepchannel.waveframe, sweep.waveframe);
    EXPECT_EQ(sound.sweepchannel.sndper, sweep.sndper);
    EXPECT_EQ(sound.sweepchannel.sweeptimer, sweep.sweeptimer);
    // Shows that the note did end during the run, so the unit really had a silent channel to
    // advance.
    EXPECT_EQ(sound.sweepchannel.enable, 0);
    expect_same_timers(sound.tonechannel, tone, "tone");
    EXPECT_EQ(sound.tonechannel.waveframe, tone.waveframe);
    expect_same_timers(sound.wavechannel, wave, "wave");
    EXPECT_EQ(sound.wavechannel.waveframe, wave.waveframe);
    expect_same_timers(sound.noisechannel, noise, "noise");
    EXPECT_EQ(sound.noisechannel.shiftregister, noise.shiftregister);
    EXPECT_EQ(sound.noisechannel.enable, 0);
    EXPECT_EQ(sound.noisechannel.volume, noise.volume);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, SoundBatches,
    ::testing::Values(
        RegisterProgram{"Mixed",
                        {
                            {0xFF10, 0x11}, // first channel: sweep that overflows at its first step
                            {0xFF11, 0x3F},
                            {0xFF12, 0xF1},
                            {0xFF13, 0x00},
                            {0xFF14, 0xC5}, // 0x500: sounds until the sweep passes 2047, then a stopped sweep
                            {0xFF16, 0x3F}, // second channel: never triggered, high pitch
                            {0xFF18, 0xFE},
                            {0xFF19, 0x47},
                            {0xFF1A, 0x00}, // third channel: DAC off, playing
                            {0xFF1D, 0x12},
                            {0xFF1E, 0xC3},
                            {0xFF21, 0xF3}, // fourth channel: short note, fastest clock, 7-bit
                            {0xFF22, 0x08},
                            {0xFF23, 0xC0},
                            {0xFF20, 0x3F},
                        }},
        // The first channel's note ends after 33 length steps, but its downward
        // sweep goes on moving the period for the rest of the run.
        RegisterProgram{"SweepOutlivesNote",
                        {
                            {0xFF10, 0x1F}, // period 1, down, shift 7
                            {0xFF11, 0x3F}, // shortest length
                            {0xFF12, 0xF0},
                            {0xFF13, 0xFF},
                            {0xFF14, 0xC7},
                        }}),
    casenames::ByName());

// ---- register routing ------------------------------------------------------

struct ReadBack {
    uint16_t address;
    uint8_t written;
    // May hold bits that were not written: those the unit does not store read as a fixed 0 or 1,
    // so 0x07 written to 0xFF1E gives 0xBF, with only bit 6 clear.
    uint8_t expected;
};

void PrintTo(const ReadBack &c, std::ostream *os) {
    using casenames::hex_literal;
    *os << "write " << hex_literal(c.written) << " to " << hex_literal(c.address, 4) << " {reads "
        << hex_literal(c.expected) << "}";
}

class SoundRegisterReadBack : public ::testing::TestWithParam<ReadBack> {};

TEST_P(SoundRegisterReadBack, WriteThenRead) {
    SinkLog log;
    Sound sound(std::make_unique<RecordingSink>(log, sound::SAMPLE_RATE));
    const ReadBack &c = GetParam();
    sound.setitem(c.address, c.written);
    EXPECT_EQ(sound.getitem(c.address), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Registers, SoundRegisterReadBack,
    ::testing::Values(
        // First channel: bit 7 of the sweep register reads 0; the rest as the second channel.
        ReadBack{0xFF10, 0xFF, 0x7F}, ReadBack{0xFF11, 0xFF, 0xC0}, ReadBack{0xFF12, 0xAB, 0xAB},
        ReadBack{0xFF13, 0xFF, 0x00}, ReadBack{0xFF14, 0x7F, 0x40},
        // Second channel: empty register 0, unused bits read 0.
        ReadBack{0xFF15, 0xFF, 0x00}, ReadBack{0xFF16, 0x7F, 0x40}, ReadBack{0xFF17, 0x5C, 0x5C},
        ReadBack{0xFF18, 0xFF, 0x00}, ReadBack{0xFF19, 0x47, 0x40},
        // Third channel: unused bits read 1.
        ReadBack{0xFF1A, 0x80, 0xFF}, ReadBack{0xFF1A, 0x7F, 0x7F}, ReadBack{0xFF1B, 0x00, 0xFF},
        ReadBack{0xFF1C, 0x40, 0xDF}, ReadBack{0xFF1C, 0x00, 0x9F}, ReadBack{0xFF1D, 0x00, 0xFF},
        ReadBack{0xFF1E, 0x47, 0xFF}, ReadBack{0xFF1E, 0x07, 0xBF},
        // Fourth channel: empty register 0 and the length register read 0xFF.
        ReadBack{0xFF1F, 0x00, 0xFF}, ReadBack{0xFF20, 0x00, 0xFF}, ReadBack{0xFF21, 0x3A, 0x3A},
        ReadBack{0xFF22, 0xF9, 0xF9}, ReadBack{0xFF23, 0x00, 0xBF}, ReadBack{0xFF23, 0x7F, 0xFF},
        // No master volume, panning or power; the gap reads 0xFF.
        ReadBack{0xFF24, 0x77, 0x00}, ReadBack{0xFF25, 0xFF, 0x00}, ReadBack{0xFF26, 0x80, 0x00},
        ReadBack{0xFF27, 0x00, 0xFF}, ReadBack{0xFF2F, 0x00, 0xFF},
        // Wave RAM while the DAC is off.
        ReadBack{0xFF30, 0x12, 0x12}, ReadBack{0xFF3F, 0xEF, 0xEF}),
    [](const auto &info) {
        // The value is part of the name because 0xFF1A, 0xFF1C, 0xFF1E and 0xFF23 occur more than
        // once, and GoogleTest requires distinct names within a suite.
        return "Reg" + casenames::hex(info.param.address, 4) + "_Write" + casenames::hex(info.param.written);
    });

TEST_F(SoundFixture, PowerRegisterReadsZeroWhileChannelsPlay) {
    write(0xFF17, 0xF0);
    write(0xFF19, 0x80);
    sound.clock = 1280;
    EXPECT_EQ(read(0xFF26), 0);
    EXPECT_EQ(sound.tonechannel.enable, 1);
}

TEST_F(SoundFixture, RegisterWritesReachTheirChannel) {
    // The low byte and the three high bits arrive in separate writes: 0x34 and then 0x05 make
    // 0x534. The last check repeats this value to show that writes to the other channels left it
    // alone.
    write(0xFF13, 0x34);
    write(0xFF14, 0x05);
    EXPECT_EQ(sound.sweepchannel.sndper, 0x534);
    write(0xFF18, 0x00);
    write(0xFF19, 0x07);
    EXPECT_EQ(sound.tonechannel.period, 4 * (2048 - 0x700));
    write(0xFF1D, 0xFF);
    write(0xFF1E, 0x07);
    EXPECT_EQ(sound.wavechannel.period, 2);
    write(0xFF22, 0x21);
    EXPECT_EQ(sound.noisechannel.period, 16 << 2);
    EXPECT_EQ(sound.sweepchannel.sndper, 0x534);
}

TEST_F(SoundFixture, OutOfRangeIndexIsReported) {
    HostRecorder host;
    // get and set take an offset from 0xFF10, not an address. The range 0xFF10 to 0xFF3F has 48
    // registers, so 47 is the last valid offset and 48 the first invalid one.
    EXPECT_EQ(sound.get(48), 0);
    sound.set(200, 0x12);
    ASSERT_EQ(host.reports.size(), 2u);
    EXPECT_EQ(host.reports[0].context, "zemno.core.sound.Sound.get");
    EXPECT_EQ(host.reports[0].message, "Attempted to read register 48 in sound memory");
    EXPECT_EQ(host.reports[1].context, "zemno.core.sound.Sound.set");
    EXPECT_EQ(host.reports[1].message, "Attempted to write register 200 in sound memory");
    for (int i = 0; i < 16; ++i) EXPECT_EQ(sound.wavechannel.wavetable[i], 0xFF);
}

// A scripted program of register writes and clocks, rendered through the sink.
TEST_F(SoundFixture, GoldenSampleSequence) {
    // Wave RAM: nibbles 0, 1, ..., 15, 15, 14, ..., 0.
    const uint8_t wave[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                              0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
    // Wave RAM must be filled while the DAC is off; with it on, writes go to the byte being played
    // whatever the address.
    for (int i = 0; i < 16; ++i) write(static_cast<uint16_t>(0xFF30 + i), wave[i]);
    write(0xFF1A, 0x80); // DAC on
    write(0xFF1C, 0x20); // full level
    write(0xFF1D, 0xC0); // period 2 * (2048 - 0x7C0) = 128: one wave step per sample
    write(0xFF1E, 0x87);
    write(0xFF16, 0x80); // second channel: duty 1,0,0,0,0,1,1,1
    write(0xFF17, 0xF0); // volume 15, no envelope
    write(0xFF18, 0xC0); // period 4 * (2048 - 0x7C0) = 256: one duty step per two samples
    write(0xFF19, 0x87);
    // No time has passed during the writes, so both channels start together here. The tone's first
    // step falls at the end of its second sample, so its first high level lasts one sample,
    // followed by eight low and eight high ones. The wave has already moved to nibble 1 when the
    // first sample is taken.
    sound.clock = 20 * 128 + 50;
    sound.sync();
    // This write syncs too, but the 50 clocks left make no sample, so the DAC is off before the
    // last two samples. The tone is in a low stretch there, which makes them 0.
    write(0xFF1A, 0x00); // DAC off silences the wave from the next frame on
    sound.clock += 2 * 128;
    sound.sync();

    const std::vector<int> expected = {
        15 + 1, 0 + 2, 0 + 3, 0 + 4, 0 + 5, 0 + 6, 0 + 7,  0 + 8,  0 + 9,  15 + 10, 15 + 11,
        15 + 12, 15 + 13, 15 + 14, 15 + 15, 15 + 15, 15 + 14, 0 + 13, 0 + 12, 0 + 11, 0, 0};
    EXPECT_EQ(samples(), expected);
    EXPECT_EQ(sound.clock, 50);
}

// ---- channels: registers ---------------------------------------------------

TEST(ToneChannel, LengthLoadUsesFiveBits) {
    ToneChannel tone;
    // 0x3F & 0x1F is 31, and the counter gets 64 - 31 = 33. Bit 5 is ignored, so 33 is the
    // shortest length here; the wave channel uses all eight bits, 256 - 255 = 1.
    tone.setreg(1, 0x3F);
    EXPECT_EQ(tone.sndlen, 31);
    EXPECT_EQ(tone.lengthtimer, 33);
    NoiseChannel noise;
    noise.setreg(1, 0x3F);
    EXPECT_EQ(noise.sndlen, 31);
    EXPECT_EQ(noise.lengthtimer, 33);
    WaveChannel wave;
    wave.setreg(1, 0xFF);
    EXPECT_EQ(wave.lengthtimer, 1);
}

TEST(ToneChannel, EnvelopeRegisterWaitsForTrigger) {
    ToneChannel tone;
    tone.setreg(2, 0xA3);
    EXPECT_EQ(tone.volume, 0);
    EXPECT_EQ(tone.envelopetimer, 0);
    tone.setreg(4, 0x80);
    EXPECT_EQ(tone.volume, 10);
    EXPECT_EQ(tone.envelopetimer, 3);
}

struct BadRegister {
    std::string cls;
    bool write;
    std::string context;
};

void PrintTo(const BadRegister &c, std::ostream *os) {
    *os << c.cls << (c.write ? " write" : " read") << " {context=" << c.context << "}";
}

class ChannelBadRegister : public ::testing::TestWithParam<BadRegister> {};

TEST_P(ChannelBadRegister, IsReportedAndIgnored) {
    const BadRegister &c = GetParam();
    HostRecorder host;
    ToneChannel tone;
    SweepChannel sweep;
    WaveChannel wave;
    NoiseChannel noise;
    uint8_t result = 0xAA;
    if (c.cls == "ToneChannel") result = c.write ? (tone.setreg(5, 1), 0) : tone.getreg(5);
    if (c.cls == "SweepChannel") result = c.write ? (sweep.setreg(5, 1), 0) : sweep.getreg(5);
    if (c.cls == "WaveChannel") result = c.write ? (wave.setreg(5, 1), 0) : wave.getreg(5);
    if (c.cls == "NoiseChannel") result = c.write ? (noise.setreg(5, 1), 0) : noise.getreg(5);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(host.reports.size(), 1u);
    // A bad access to SweepChannel is reported by ToneChannel's code, so both message and context
    // name that class.
    std::string owner = c.cls == "SweepChannel" ? "ToneChannel" : c.cls;
    EXPECT_EQ(host.reports[0].message,
              std::string(c.write ? "Attempt to write register 5 in " : "Attempt to read register 5 in ") + owner);
    EXPECT_EQ(host.reports[0].context, c.context);
}

INSTANTIATE_TEST_SUITE_P(
    Channels, ChannelBadRegister,
    ::testing::Values(BadRegister{"ToneChannel", false, "zemno.core.sound.ToneChannel.getreg"},
                      BadRegister{"ToneChannel", true, "zemno.core.sound.ToneChannel.setreg"},
                      BadRegister{"SweepChannel", false, "zemno.core.sound.ToneChannel.getreg"},
                      BadRegister{"SweepChannel", true, "zemno.core.sound.ToneChannel.setreg"},
                      BadRegister{"WaveChannel", false, "zemno.core.sound.WaveChannel.getreg"},
                      BadRegister{"WaveChannel", true, "zemno.core.sound.WaveChannel.setreg"},
                      BadRegister{"NoiseChannel", false, "zemno.core.sound.NoiseChannel.getreg"},
                      BadRegister{"NoiseChannel", true, "zemno.core.sound.NoiseChannel.setreg"}),
    [](const auto &info) { return info.param.cls + (info.param.write ? "_Write" : "_Read"); });

// ---- channels: length counter -----------------------------------------------

TEST(ChannelLength, TriggerReloadsOnlyAnExhaustedCounter) {
    ToneChannel tone;
    tone.setreg(1, 0x30); // lengthtimer 64 - 16
    tone.setreg(4, 0x80);
    EXPECT_EQ(tone.lengthtimer, 48);
    // Setting the counter to 0 imitates a note that has run out; only then does a trigger load the
    // full length, 64 here and for noise, 256 for the wave channel.
    tone.lengthtimer = 0;
    tone.setreg(4, 0x80);
    EXPECT_EQ(tone.lengthtimer, 64);

    WaveChannel wave;
    wave.setreg(1, 0x10);
    wave.setreg(4, 0x80);
    EXPECT_EQ(wave.lengthtimer, 240);
    wave.lengthtimer = 0;
    wave.setreg(4, 0x80);
    EXPECT_EQ(wave.lengthtimer, 256);

    NoiseChannel noise;
    noise.lengthtimer = 0;
    noise.setreg(4, 0x80);
    EXPECT_EQ(noise.lengthtimer, 64);
}

TEST(ChannelLength, CountsOnEvenStepsAndExpires) {
    ToneChannel tone;
    tone.lengthtimer = 3;
    tone.setreg(4, 0xC0); // length enabled, trigger
    std::vector<int> timers;
    for (int step = 1; step <= 7; ++step) {
        run_frame_steps(tone, 1);
        timers.push_back(tone.lengthtimer);
        if (step < 6) EXPECT_EQ(tone.enable, 1) << "step " << step;
    }
    // Steps land on frames 1, 2, ..., 7: the counter moves on 2, 4 and 6.
    EXPECT_EQ(timers, (std::vector<int>{3, 2, 2, 1, 1, 0, 0}));
    EXPECT_EQ(tone.enable, 0);
}

TEST(ChannelLength, StandsStillWithoutLengthEnable) {
    WaveChannel wave;
    wave.setreg(1, 0xFE); // lengthtimer 2
    wave.setreg(4, 0x80);
    run_frame_steps(wave, 16);
    EXPECT_EQ(wave.lengthtimer, 2);
    EXPECT_EQ(wave.enable, 1);

    NoiseChannel noise;
    noise.setreg(1, 0x3F); // lengthtimer 33
    noise.setreg(4, 0xC0);
    run_frame_steps(noise, 8);
    EXPECT_EQ(noise.lengthtimer, 29);
    // Bit 7 is clear, so this only switches the length count off: the note is not retriggered and
    // the counter stays at 29, where the first eight steps left it after four counts from 33.
    noise.setreg(4, 0x00);
    run_frame_steps(noise, 8);
    EXPECT_EQ(noise.lengthtimer, 29);
}

// ---- channels: envelope ------------------------------------------------------

struct EnvelopeCase {
    const char *name;
    uint8_t nr2;
    std::vector<int> volumes; // after each eight-step sequencer round
    // 0 means the envelope has stopped, either because the next volume would leave the range 0 to
    // 15 or because the period is 0.
    int final_timer;
};

void PrintTo(const EnvelopeCase &c, std::ostream *os) {
    *os << c.name << " {nr2=" << casenames::hex_literal(c.nr2) << ", volumes=";
    for (size_t i = 0; i < c.volumes.size(); ++i)
        *os << (i ? " " : "") << c.volumes[i];
    *os << ", final_timer=" << c.final_timer << "}";
}

class ChannelEnvelope : public ::testing::TestWithParam<EnvelopeCase> {};

TEST_P(ChannelEnvelope, MovesOncePerPeriodAndStopsAtTheEnds) {
    const EnvelopeCase &c = GetParam();
    ToneChannel tone;
    NoiseChannel noise;
    tone.setreg(2, c.nr2);
    tone.setreg(4, 0x80);
    noise.setreg(2, c.nr2);
    noise.setreg(4, 0x80);
    std::vector<int> tone_volumes, noise_volumes;
    for (size_t round = 0; round < c.volumes.size(); ++round) {
        // Eight steps are one full round of the sequencer and contain exactly one envelope step.
        // With 0x82 the timer goes 2, 1, then 0, which lowers the volume from 8 to 7 in the second
        // round and reloads 2.
        run_frame_steps(tone, 8);
        run_frame_steps(noise, 8);
        tone_volumes.push_back(tone.volume);
        noise_volumes.push_back(noise.volume);
    }
    EXPECT_EQ(tone_volumes, c.volumes);
    EXPECT_EQ(noise_volumes, c.volumes);
    EXPECT_EQ(tone.envelopetimer, c.final_timer);
}

TEST(ChannelEnvelope, MovesOnStepSevenOnly) {
    ToneChannel tone;
    NoiseChannel noise;
    tone.setreg(2, 0x59); // up from 5, period 1
    tone.setreg(4, 0x80);
    noise.setreg(2, 0x51); // down from 5, period 1
    noise.setreg(4, 0x80);
    run_frame_steps(tone, 6);
    run_frame_steps(noise, 6);
    EXPECT_EQ(tone.volume, 5);
    EXPECT_EQ(noise.volume, 5);
    run_frame_steps(tone, 1);
    run_frame_steps(noise, 1);
    EXPECT_EQ(tone.volume, 6);
    EXPECT_EQ(noise.volume, 4);
}

INSTANTIATE_TEST_SUITE_P(
    Envelopes, ChannelEnvelope,
    ::testing::Values(EnvelopeCase{"UpFrom13StopsAt15", 0xD9, {14, 15, 15, 15}, 0}, // period 1
                      EnvelopeCase{"UpFrom15Stays", 0xF9, {15, 15}, 0},             // stays and stops
                      EnvelopeCase{"DownFrom2StopsAt0", 0x21, {1, 0, 0, 0}, 0},
                      EnvelopeCase{"DownFrom0Stays", 0x01, {0, 0}, 0},
                      EnvelopeCase{"Period2EveryOtherRound", 0x82, {8, 7, 7, 6, 6, 5}, 2},
                      EnvelopeCase{"Period0NoEnvelope", 0x50, {5, 5, 5}, 0}),
    casenames::ByName());

// ---- channels: sweep -----------------------------------------------------------

// Sweep steps land on frames 2 and 6: after 2 and 6 sequencer steps from frame 0.
TEST(SweepChannel, TriggerOverflowSilencesAtOnce) {
    SweepChannel ch;
    ch.setreg(0, 0x11); // period 1, up, shift 1
    ch.setreg(2, 0xF0);
    ch.setreg(3, 0x00);
    ch.setreg(4, 0x87); // 0x700 + 0x380 > 2047
    EXPECT_EQ(ch.enable, 0);
    EXPECT_EQ(ch.sndper, 0x700);

    ch.setreg(3, 0x00);
    ch.setreg(4, 0x85); // 0x500 + 0x280 = 0x780 fits
    EXPECT_EQ(ch.enable, 1);
    EXPECT_EQ(ch.sndper, 0x500); // the trigger's calculation does not store
}

TEST(SweepChannel, UpwardSweepStepsUntilOverflow) {
    SweepChannel ch;
    ch.setreg(0, 0x12); // period 1, up, shift 2
    ch.setreg(3, 0x00);
    ch.setreg(4, 0x84); // 0x400
    // Frame 2 adds 0x400 >> 2 = 0x100. After storing the result the channel computes one more step
    // as a check: 0x500 + 0x140 = 0x640 is within 2047, so the note goes on.
    run_frame_steps(ch, 2);
    EXPECT_EQ(ch.sndper, 0x500);
    EXPECT_EQ(ch.period, 4 * (2048 - 0x500));
    EXPECT_EQ(ch.enable, 1);
    run_frame_steps(ch, 4); // frame 6: 0x500 -> 0x640; the check after it sees 0x7D0, still fits
    EXPECT_EQ(ch.sndper, 0x640);
    EXPECT_EQ(ch.enable, 1);
    run_frame_steps(ch, 4); // frame 2: 0x640 -> 0x7D0; the check after it overflows
    EXPECT_EQ(ch.sndper, 0x7D0);
    // The stored 0x7D0 is itself valid; the note ends because the following value, 0x7D0 + 0x1F4 =
    // 0x9C4, exceeds 2047.
    EXPECT_EQ(ch.enable, 0);
}

TEST(SweepChannel, PeriodWriteWaitsForTrigger) {
    SweepChannel ch;
    ch.setreg(0, 0x21); // period 2, up, shift 1
    ch.setreg(3, 0x00);
    ch.setreg(4, 0x82); // 0x200
    ch.setreg(0, 0x11); // period 1 from now on, but the running count keeps 2
    EXPECT_EQ(ch.sweeptimer, 2);
    EXPECT_EQ(ch.shadow, 0x200);
    EXPECT_EQ(ch.sweepenable, 1);
    run_frame_steps(ch, 2); // frame 2: 2 -> 1, no sweep yet
    EXPECT_EQ(ch.sndper, 0x200);
    run_frame_steps(ch, 4); // frame 6: sweeps, reloads with the new period 1
    EXPECT_EQ(ch.sndper, 0x300);
    EXPECT_EQ(ch.sweeptimer, 1);
    run_frame_steps(ch, 4); // frame 2: 0x300 -> 0x480
    EXPECT_EQ(ch.sndper, 0x480);
}

TEST(SweepChannel, ZeroShiftDoublesOnceThenStops) {
    for (uint8_t high : {0x03, 0x04}) { // 0x3FF fits when doubled, 0x400 does not
        SweepChannel ch;
        ch.setreg(0, 0x10); // period 1, up, shift 0
        ch.setreg(3, high == 0x03 ? 0xFF : 0x00);
        ch.setreg(4, static_cast<uint8_t>(0x80 | high));
        // With shift 0 the trigger does not silence the note, so even 0x400, which doubles to
        // 2048, starts sounding. The overflow takes effect at the first sweep step.
        EXPECT_EQ(ch.enable, 1);
        run_frame_steps(ch, 2);
        EXPECT_EQ(ch.enable, high == 0x03 ? 1 : 0);
        // The frequency is captured after the only sweep step. The next 16 sequencer steps pass
        // frames 6, 2, 6 and 2, and none of them may change it.
        int sndper = ch.sndper;
        run_frame_steps(ch, 16);
        EXPECT_EQ(ch.sndper, sndper);
        EXPECT_LT(ch.sweeptimer, 0); // not reloaded: no further sweep for this note
    }
}

TEST(SweepChannel, DownwardSweepNeverSilences) {
    for (uint8_t nr10 : {0x19, 0x18}) { // period 1, down, shift 1; the same with shift 0
        SweepChannel ch;
        ch.setreg(0, nr10);
        ch.setreg(3, 0xFF);
        ch.setreg(4, 0x87);
        // 64 steps hold 16 sweep frames. Subtracting part of the frequency cannot take it above
        // 2047, so the overflow check has nothing to catch.
        run_frame_steps(ch, 64);
        EXPECT_EQ(ch.enable, 1);
        if (nr10 & 7) {
            EXPECT_LT(ch.sndper, 0x7FF);
        } else {
            EXPECT_EQ(ch.sndper, 0x7FF); // shift 0 keeps the frequency and stops the sweep
            EXPECT_LT(ch.sweeptimer, 0);
        }
    }
}

// ---- channels: duty and wave -------------------------------------------------

class ToneDuty : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(ToneDuty, HighStepsPerEight) {
    auto [duty, high] = GetParam();
    ToneChannel ch;
    ch.setreg(1, static_cast<uint8_t>(duty << 6));
    ch.setreg(2, 0xF0);
    ch.setreg(3, 0xE0); // period 4 * 32 = 128: one duty step per sample
    ch.setreg(4, 0x87);
    int count = 0;
    // Eight samples at one duty step each cover the whole pattern once, so the count is the same
    // wherever the pattern starts. Duty 2, for example, is high for 4 of the 8.
    for (int i = 0; i < 8; ++i) {
        ch.run(128);
        if (ch.sample() == 15) ++count;
        else EXPECT_EQ(ch.sample(), 0);
    }
    EXPECT_EQ(count, high);
}

INSTANTIATE_TEST_SUITE_P(Duties, ToneDuty,
                         ::testing::Values(std::pair<int, int>{0, 1}, std::pair<int, int>{1, 2},
                                           std::pair<int, int>{2, 4}, std::pair<int, int>{3, 6}),
                         [](const auto &info) {
                             return "Duty" + std::to_string(info.param.first) + "_High" +
                                    std::to_string(info.param.second) + "Of8";
                         });

TEST(WaveChannel, RamAccessFollowsThePlayedByteWhileDacIsOn) {
    WaveChannel ch;
    for (uint8_t i = 0; i < 16; ++i) ch.write_wave(i, static_cast<uint8_t>(i * 0x11));
    ch.setreg(0, 0x80);
    ch.setreg(3, 0xC0); // period 128
    ch.setreg(4, 0x87);
    run_samples(ch, 5); // waveframe 5: byte 2
    ASSERT_EQ(ch.waveframe, 5);
    EXPECT_EQ(ch.read_wave(0), 0x22);
    EXPECT_EQ(ch.read_wave(15), 0x22);
    // Index 9 is ignored while the DAC is on: waveframe 5 selects byte 5 / 2 = 2, so that byte
    // changes and byte 9 keeps 0x99.
    ch.write_wave(9, 0xAB);
    EXPECT_EQ(ch.wavetable[2], 0xAB);
    EXPECT_EQ(ch.wavetable[9], 0x99);
    // Not sounding: the same redirection.
    ch.enable = 0;
    EXPECT_EQ(ch.read_wave(7), 0xAB);
    // The DAC decides the redirection, not enable: with it off, index 7 reads its own byte again.
    ch.setreg(0, 0x00);
    EXPECT_EQ(ch.read_wave(7), 0x77);
}

TEST(WaveChannel, LevelCodesShiftTheSample) {
    for (auto [code, expected] : std::vector<std::pair<int, int>>{{0, 0}, {1, 12}, {2, 6}, {3, 3}}) {
        WaveChannel ch;
        // Both nibbles are 12, so the wave position does not affect the result. Codes 1, 2 and 3
        // shift 12 right by 0, 1 and 2, and code 0 mutes.
        ch.wavetable.fill(0xCC);
        ch.setreg(0, 0x80);
        ch.setreg(2, static_cast<uint8_t>(code << 5));
        ch.setreg(4, 0x80);
        for (int i = 0; i < 40; ++i) {
            ch.run(128);
            ASSERT_EQ(ch.sample(), expected) << "level " << int(code);
        }
    }
}

// ---- channels: noise -----------------------------------------------------------

TEST(NoiseChannel, PeriodFromDivisorAndShift) {
    NoiseChannel ch;
    ch.setreg(3, 0x00);
    EXPECT_EQ(ch.period, 8);
    ch.setreg(3, 0xF7);
    // Divisor code 7 is 112 clocks and the shift is 15: 112 * 32768 = 3670016.
    EXPECT_EQ(ch.period, 3670016);
    EXPECT_EQ(ch.getreg(3), 0xF7);
    EXPECT_EQ(ch.lfsrfeed, 0x4000); // bit 3 clear: 15-bit
    ch.setreg(3, 0x08);
    // Bit 3 set feeds the new bit into bit 6 as well as bit 14, which shortens the sequence to
    // that of a 7-bit register.
    EXPECT_EQ(ch.lfsrfeed, 0x4040);
}

struct NoiseMode {
    uint8_t nr3;
    int silent_shifts; // shifts after the trigger before bit 0 first reads 0
    int cycle;         // length of the register's sequence
};

void PrintTo(const NoiseMode &c, std::ostream *os) {
    *os << "nr3 " << casenames::hex_literal(c.nr3) << " {silent_shifts=" << c.silent_shifts
        << ", cycle=" << c.cycle << "}";
}

class NoiseWidth : public ::testing::TestWithParam<NoiseMode> {};

TEST_P(NoiseWidth, SilentStartAndSequenceLength) {
    const NoiseMode &c = GetParam();
    NoiseChannel ch;
    ch.setreg(2, 0xF0);
    ch.setreg(3, c.nr3); // period 8
    ch.setreg(4, 0x80);
    ASSERT_EQ(ch.shiftregister, 0x7FFF);
    int shifts = 0;
    // The register starts with all ones and sounds only when bit 0 is 0. The first shift feeds in
    // a 0 at bit 14, which needs 14 more shifts to reach bit 0, 15 in all; fed in at bit 6 it
    // needs 7.
    while (ch.sample() == 0) {
        ch.run(8);
        ++shifts;
        ASSERT_LE(shifts, 20);
    }
    EXPECT_EQ(shifts, c.silent_shifts);
    EXPECT_EQ(ch.sample(), 15);
    int start = ch.shiftregister;
    // In 7-bit mode bit 6 is overwritten at each shift, so the higher bits never influence the
    // sequence and only the seven low bits are compared.
    int mask = c.nr3 & 0x08 ? 0x7F : 0x7FFF;
    int period = 0;
    // Counts shifts until the masked value returns to its start. A register of n bits that never
    // becomes zero can take at most 2^n - 1 values, 32767 or 127; the limit of 40000 lies above
    // both and ends the loop if the sequence does not close.
    do {
        ch.run(8);
        ++period;
    } while ((ch.shiftregister & mask) != (start & mask) && period < 40000);
    EXPECT_EQ(period, c.cycle);
}

INSTANTIATE_TEST_SUITE_P(Widths, NoiseWidth,
                         ::testing::Values(NoiseMode{0x00, 15, 32767}, NoiseMode{0x08, 7, 127}),
                         [](const auto &info) {
                             return info.param.nr3 & 0x08 ? "Width7Bits" : "Width15Bits";
                         });

// The register's rule, one shift at a time.
int reference_shift(int s, int feed) {
    // The new bit is bit 0 XOR bit 1, taken before the shift. It has to be written as 0 as well as
    // 1, because in 7-bit mode bit 6 has just received the old bit 7.
    int bit = (s ^ (s >> 1)) & 1;
    s >>= 1;
    return bit ? (s | feed) : (s & ~feed);
}

TEST(NoiseChannel, BatchedShiftsMatchSingleShifts) {
    uint32_t seed = 12345;
    for (int feed : {sound::LFSR_FEED_15BIT, sound::LFSR_FEED_7BIT}) {
        for (int trial = 0; trial < 200; ++trial) {
            // A fixed seed and wrapping unsigned arithmetic give the same cases on each run. Step
            // counts range from 1 to 40, so batches longer than the register's 15 bits are covered
            // too.
            seed = seed * 1103515245u + 12345u;
            int start = static_cast<int>((seed >> 8) & 0x7FFF);
            int steps = 1 + static_cast<int>((seed >> 3) % 40);
            NoiseChannel ch;
            ch.lfsrfeed = feed;
            ch.shiftregister = start;
            ch.shift(steps);
            int expected = start;
            for (int i = 0; i < steps; ++i) expected = reference_shift(expected, feed);
            ASSERT_EQ(ch.shiftregister, expected) << "feed " << feed << " start " << start << " steps " << steps;
        }
    }
}

TEST(ChannelPeriod, LargeClockCountTakesOneStepPerPeriod) {
    NoiseChannel a, b;
    a.setreg(4, 0x80);
    b.setreg(4, 0x80);
    // 299 clocks are 37 periods of 8 plus 3. A trigger starts the timer at a full period, so
    // exactly 37 shifts happen and 5 clocks remain to the next.
    a.run(8 * 37 + 3);
    for (int i = 0; i < 37; ++i) b.run(8);
    EXPECT_EQ(a.shiftregister, b.shiftregister);
    EXPECT_EQ(a.periodtimer, 5);

    ToneChannel tone; // period 4 until a frequency is written
    tone.run(4 * 11);
    EXPECT_EQ(tone.waveframe, 12 & 7); // the timer starts at 0: 12 steps
    EXPECT_EQ(tone.periodtimer, 4);
    WaveChannel wave;
    // From a timer at 0, 161 clocks give steps at once and after 4, 8, up to 160: 41 steps, with 3
    // clocks left to the next. waveframe wraps at 32, giving 9.
    wave.run(4 * 40 + 1);
    EXPECT_EQ(wave.waveframe, 41 & 31);
    EXPECT_EQ(wave.periodtimer, 3);
}

// ---- in the Motherboard ------------------------------------------------------

namespace {

constexpr std::array<uint32_t, 4> PALETTE{0xFFFFFF, 0x999999, 0x555555, 0x000000};

// Starts a tone on the second channel, then stores the read-backs of 0xFF17,
// 0xFF26 and 0xFF27 in battery RAM at 0xA000-0xA002 and loops.
romkit::RomLayout tone_rom() {
    romkit::RomLayout layout;
    layout.cart_type = 0x03; // Tessel1 with RAM and battery
    layout.ram_size = 0x02;
    // The program reads the registers while the tone plays. The trigger value leaves bit 6 clear,
    // so no length count ends the note, and the last jump targets itself to keep the machine
    // running.
    layout.code = {
        0x3E, 0x0A, 0xEA, 0x00, 0x00, // enable cartridge RAM
        0x3E, 0xF0, 0xE0, 0x17,       // volume 15
        0x3E, 0x80, 0xE0, 0x16,       // duty 2
        0x3E, 0xC0, 0xE0, 0x18,       // frequency 0x7C0
        0x3E, 0x87, 0xE0, 0x19,       // trigger
        0xF0, 0x17, 0xEA, 0x00, 0xA0, // read-backs into 0xA000..
        0xF0, 0x26, 0xEA, 0x01, 0xA0,
        0xF0, 0x27, 0xEA, 0x02, 0xA0,
        0x18, 0xFE,                   // JR -2
    };
    return layout;
}

class SoundMachine : public ::testing::Test {
  protected:
    void SetUp() override {
        rom_ = dir_.file("tone.gb");
        romkit::write_rom(rom_, tone_rom());
    }

    // With sound, the unit plays into `output_`.
    std::unique_ptr<Motherboard> make_vostra(bool sound) {
        // The sink factory captures this and hands out a reference to output_, so the fixture must
        // outlive the machine; a machine held by a test body is destroyed first.
        return std::make_unique<Motherboard>(
            rom_, std::string("zemno_fast"), PALETTE, true, sound, false,
            [this] { return std::make_unique<RecordingSink>(output_, sound::SAMPLE_RATE); });
    }
    std::vector<uint8_t> battery_file() const {
        std::ifstream in(rom_ + ".ram", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    TempDir dir_;
    std::string rom_;
    SinkLog output_;
};

using zemno::core::Motherboard;

} // namespace

TEST_F(SoundMachine, ToneRomPlaysThroughTheDeviceAndStops) {
    auto vostra = make_vostra(true);
    ASSERT_NE(vostra->sound, nullptr);
    for (int i = 0; i < 10; ++i) {
        vostra->tickframe();
        EXPECT_LT(vostra->sound->clock, vostra->sound->sampleclocks); // synced at the end of the frame
    }
    EXPECT_EQ(vostra->sound->tonechannel.enable, 1);
    EXPECT_EQ(vostra->getitem(0xFF19), 0x00);
    vostra->stop(true);
    EXPECT_TRUE(vostra->sound->stopped());
    vostra->tickframe(); // the machine runs on after stop, without touching the device
    vostra->stop(false);
    // A frame that reached the sink after the stop would show as a call behind close, since a
    // second stop does not close again.
    EXPECT_EQ(output_.calls.back(), "close");
    const std::vector<uint8_t> ram = battery_file();
    ASSERT_EQ(ram.size(), 8192u);
    EXPECT_EQ(ram[0], 0xF0);
    EXPECT_EQ(ram[1], 0x00);
    EXPECT_EQ(ram[2], 0xFF);
}

TEST_F(SoundMachine, WithoutSoundRegistersReadZero) {
    auto vostra = make_vostra(false);
    EXPECT_EQ(vostra->sound, nullptr);
    for (int i = 0; i < 3; ++i) vostra->tickframe();
    vostra->stop(true);
    const std::vector<uint8_t> ram = battery_file();
    ASSERT_EQ(ram.size(), 8192u);
    // Without a unit all three read 0, also 0xFF17 and 0xFF27, which give 0xF0 and 0xFF when sound
    // is on.
    EXPECT_EQ(ram[0], 0x00);
    EXPECT_EQ(ram[1], 0x00);
    EXPECT_EQ(ram[2], 0x00);
}

TEST_F(SoundMachine, EveryCycleReachesTheUnitAndEveryFrameEndsWithASync) {
    auto vostra = make_vostra(true);
    // The unit made by the factory is closed before it is replaced, and the swap happens before
    // the first cycle, so the log and the clock account for the whole run.
    vostra->sound->stop();
    SinkLog log; // watch the unit through a recording sink from the first cycle on
    vostra->sound = std::make_unique<Sound>(std::make_unique<RecordingSink>(log, sound::SAMPLE_RATE));
    const int32_t start_budget = vostra->cycles_remaining;
    constexpr int FRAMES = 5;
    for (int i = 0; i < FRAMES; ++i) {
        vostra->tickframe();
        EXPECT_EQ(log.calls.back().rfind("queue ", 0), 0u) << "frame " << i;
        EXPECT_LT(vostra->sound->clock, 128);
    }
    // cycles_remaining carries what a frame ran over or short into the next one. If it starts at 0
    // and ends at -4, the five frames ran 5 * 70224 + 4 = 351124 cycles.
    const int64_t cycles = int64_t(FRAMES) * 70224 + start_budget - vostra->cycles_remaining;
    // Each stereo frame stands for 128 clocks and the rest is still in sound.clock. A video frame
    // gives about 549 samples, far under the 2048 limit, so none are dropped.
    EXPECT_EQ(int64_t(log.audio.size() / 2) * 128 + vostra->sound->clock, cycles);
    // The tone the program starts reaches the output.
    int high = 0;
    // Exactly 15 is the tone alone at volume 15, as the program starts no other channel.
    for (int8_t b : log.audio) high += b == 15;
    EXPECT_GT(high, 0);
}

TEST_F(SoundMachine, StateIsTheSameWithAndWithoutSound) {
    auto on = make_vostra(true);
    auto off = make_vostra(false);
    zemno::utils::MemoryIO a, b;
    ASSERT_TRUE(on->save_state(a));
    ASSERT_TRUE(off->save_state(b));
    // Equal bytes mean a state does not depend on whether sound is on, so each machine can load
    // the one the other saved. The rewind brings the stream back to its start before reading.
    EXPECT_EQ(a.data(), b.data());
    a.rewind();
    EXPECT_TRUE(off->load_state(a));
    b.rewind();
    EXPECT_TRUE(on->load_state(b));
    on->stop(false);
}
