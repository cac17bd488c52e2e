// Cost of the sound unit alone: renders emulated frames with all four
// channels sounding into a sink that discards the audio, or (with a second
// argument, e.g. "sound_bench 20000 idle") with the unit at power-on, as for a
// program that never touches sound.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/sound.hpp"

using namespace zemno::core;

namespace {

class NullSink : public AudioSink {
  public:
    int sample_rate() const noexcept override { return sound::SAMPLE_RATE; }
    uint32_t queued_bytes() noexcept override { return 0; }
    void clear_queue() noexcept override {}
    void queue(const int8_t *data, uint32_t bytes) noexcept override { checksum += bytes ? data[bytes - 1] : 0; }
    void close() noexcept override {}
    long checksum = 0;
};

} // namespace

int main(int argc, char **argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 20000;
    auto sink = std::make_unique<NullSink>();
    NullSink *raw = sink.get();
    Sound sound(std::move(sink));
    // Square waves, wave RAM playback and the fastest noise setting, all with envelopes.
    const uint8_t program[][2] = {{0x10, 0x11}, {0x11, 0x80}, {0x12, 0xF3}, {0x13, 0x00}, {0x14, 0x86},
                                  {0x16, 0x40}, {0x17, 0xA2}, {0x18, 0x40}, {0x19, 0x87}, {0x1A, 0x80},
                                  {0x1C, 0x20}, {0x1D, 0x00}, {0x1E, 0x87}, {0x21, 0xF1}, {0x22, 0x50},
                                  {0x23, 0x80}};
    auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < frames; ++f) {
        if (f % 60 == 0 && argc < 3)
            for (const auto &w : program) sound.setitem(static_cast<uint16_t>(0xFF00 | w[0]), w[1]);
        sound.clock += 70224;
        sound.sync();
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("sound sync: %d frames in %.3f s: %.0f frames/s, %.2f us per frame (checksum %ld)\n", frames,
                seconds, frames / seconds, 1e6 * seconds / frames, raw->checksum);
    return 0;
}
