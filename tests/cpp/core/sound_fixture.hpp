#pragma once
// Sound unit outputs for tests: one records every call the unit makes, one
// takes everything and keeps nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "core/sound.hpp"

namespace sound_fixture {

struct SinkLog {
    std::vector<std::string> calls;     // "size", "clear", "queue 14", "close"
    std::vector<int8_t> audio;          // every byte queued, in order
    uint32_t queued = 0;                // what queued_bytes() answers
};

class RecordingSink : public zemno::core::AudioSink {
  public:
    RecordingSink(SinkLog &log, int rate) : log_(log), rate_(rate) {}
    int sample_rate() const noexcept override { return rate_; }
    uint32_t queued_bytes() noexcept override {
        log_.calls.push_back("size");
        return log_.queued;
    }
    void clear_queue() noexcept override { log_.calls.push_back("clear"); }
    void queue(const int8_t *data, uint32_t bytes) noexcept override {
        log_.calls.push_back("queue " + std::to_string(bytes));
        log_.audio.insert(log_.audio.end(), data, data + bytes);
    }
    void close() noexcept override { log_.calls.push_back("close"); }

  private:
    SinkLog &log_;
    int rate_;
};

// Plays into nothing at the usual rate.
class QuietSink : public zemno::core::AudioSink {
  public:
    int sample_rate() const noexcept override { return zemno::core::sound::SAMPLE_RATE; }
    uint32_t queued_bytes() noexcept override { return 0; }
    void clear_queue() noexcept override {}
    void queue(const int8_t *, uint32_t) noexcept override {}
    void close() noexcept override {}
};

} // namespace sound_fixture
