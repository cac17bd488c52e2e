#include "core/sound.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

#include "errors.hpp"
#include "host.hpp"

namespace zemno::core {
namespace {

// Largest clock count handed to one channel run() when catching up.
constexpr int64_t RUN_CHUNK = int64_t{1} << 30;

void report_bad_index(std::string_view verb, uint8_t index, const char *context) noexcept {
    char message[64];
    std::snprintf(message, sizeof message, "%.*s%u%.*s", static_cast<int>(verb.size()), verb.data(), index,
                  static_cast<int>(sound::MSG_MEMORY.size()), sound::MSG_MEMORY.data());
    host::report(context, ErrorType::Index, message);
}

} // namespace

Sound::Sound(std::unique_ptr<AudioSink> sink) : sink_(std::move(sink)) {
    sample_rate = sink_->sample_rate();
    // A rate of 0 (or above the CPU clock) would leave no whole clocks per sample.
    if (sample_rate <= 0 || sample_rate > sound::CPU_FREQ)
        raise(ErrorType::Runtime, std::string(sound::MSG_AUDIO_BAD_RATE) + std::to_string(sample_rate));
    sampleclocks = sound::CPU_FREQ / sample_rate;
}

Sound::~Sound() = default;

uint8_t Sound::get(uint8_t index) noexcept {
    sync();
    if (index < 20) {
        uint8_t reg = index % 5;
        switch (index / 5) {
        case 0: return sweepchannel.getreg(reg);
        case 1: return tonechannel.getreg(reg);
        case 2: return wavechannel.getreg(reg);
        default: return noisechannel.getreg(reg);
        }
    }
    if (index < 23) return 0; // no master volume, panning or power register
    if (index < 32) return 0xFF;
    if (index < sound::REGISTER_COUNT)
        return wavechannel.read_wave(index - 32);
    report_bad_index(sound::MSG_READ, index, sound::CONTEXT_GET);
    return 0;
}

void Sound::set(uint8_t index, uint8_t value) noexcept {
    sync();
    if (index < 20) {
        uint8_t reg = index % 5;
        switch (index / 5) {
        case 0: sweepchannel.setreg(reg, value); break;
        case 1: tonechannel.setreg(reg, value); break;
        case 2: wavechannel.setreg(reg, value); break;
        default: noisechannel.setreg(reg, value); break;
        }
        return;
    }
    if (index < 32) return;
    if (index < sound::REGISTER_COUNT) {
        wavechannel.write_wave(index - 32, value);
        return;
    }
    report_bad_index(sound::MSG_WRITE, index, sound::CONTEXT_SET);
}

void Sound::sync() noexcept {
    const int64_t count = std::min<int64_t>(clock / sampleclocks, sound::BUFFER_FRAMES);
    // A channel that cannot sound during this batch is advanced in one run
    // after it: its period and frame-sequencer timers add up the same, and
    // its sample is 0 throughout. Only the first channel's sweep feeds back
    // into its period, so that one is run per sample while its sweep can still
    // fire (a timer at or below 0 never counts down to 0 again).
    const bool sweep_live = sweepchannel.enable ||
                            (sweepchannel.sweepenable && sweepchannel.swpper && sweepchannel.sweeptimer > 0);
    const bool tone_live = tonechannel.enable;
    const bool wave_live = wavechannel.enable && wavechannel.dacpow;
    const bool noise_live = noisechannel.enable;
    auto render = [this](auto &channel, bool live) -> int {
        if (!live) return 0;
        channel.run(sampleclocks);
        return channel.sample();
    };
    for (int64_t i = 0; i < count; ++i) {
        int mix = render(sweepchannel, sweep_live);
        mix += render(tonechannel, tone_live);
        mix += render(wavechannel, wave_live);
        mix += render(noisechannel, noise_live);
        auto value = static_cast<int8_t>(std::min(mix, 64));
        audiobuffer[2 * i] = value;
        audiobuffer[2 * i + 1] = value;
    }
    if (count > 0) {
        const int64_t batch = count * sampleclocks;
        auto catch_up = [batch](auto &channel, bool live) {
            if (live) return;
            // run() takes an int; only a device rate of a few frames per second could exceed it.
            for (int64_t left = batch; left > 0; left -= RUN_CHUNK)
                channel.run(static_cast<int>(std::min<int64_t>(left, RUN_CHUNK)));
        };
        catch_up(sweepchannel, sweep_live);
        catch_up(tonechannel, tone_live);
        catch_up(wavechannel, wave_live);
        catch_up(noisechannel, noise_live);
    }
    if (!stopped_) {
        if (sink_->queued_bytes() > desync_threshold_bytes()) sink_->clear_queue();
        sink_->queue(audiobuffer.data(), static_cast<uint32_t>(2 * count));
    }
    // Only the fraction of a sample frame carries over; clocks beyond the buffer are dropped.
    clock %= sampleclocks;
}

void Sound::stop() noexcept {
    if (stopped_) return;
    stopped_ = true;
    sink_->close();
}

} // namespace zemno::core
