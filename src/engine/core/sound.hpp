#pragma once
// The sound unit as the bus sees it: registers 0xFF10-0xFF3F, four channels
// and an audio output. The Motherboard only adds CPU clocks to `clock`; the
// unit turns them into samples on demand (sync), at the end of every frame and
// before every register access, and pushes them into the audio sink's queue.
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "core/sound_channels.hpp"
#include "utils.hpp"

namespace zemno::core {

namespace sound {

// Emulated frames' worth of audio that may wait in the device queue before it is dropped.
inline constexpr int SOUND_DESYNC_THRESHOLD = 5;
// CPU clocks per second: 60 frames of 70224 clocks.
inline constexpr int CPU_FREQ = 4213440;

inline constexpr int SAMPLE_RATE = 32768;
// Capacity of the output buffer in stereo sample frames.
inline constexpr int BUFFER_FRAMES = 2048;
inline constexpr uint16_t FIRST_REGISTER = 0xFF10;
inline constexpr uint16_t LAST_REGISTER = 0xFF3F;
inline constexpr int REGISTER_COUNT = LAST_REGISTER - FIRST_REGISTER + 1;

inline constexpr std::string_view MSG_READ = "Attempted to read register ";
inline constexpr std::string_view MSG_WRITE = "Attempted to write register ";
inline constexpr std::string_view MSG_MEMORY = " in sound memory";
inline constexpr std::string_view MSG_AUDIO_BAD_RATE = "The audio device reported an unusable sample rate: ";

inline constexpr const char *CONTEXT_GET = "zemno.core.sound.Sound.get";
inline constexpr const char *CONTEXT_SET = "zemno.core.sound.Sound.set";

} // namespace sound

// Where rendered audio goes: signed 8-bit stereo frames, pushed into a queue
// that the device drains on its own. The SDL device is one implementation,
// outside the machine (platform/sdl_audio.hpp); tests supply a recording one.
class AudioSink {
  public:
    virtual ~AudioSink() = default;
    // Output frames per second, as the device plays them.
    virtual int sample_rate() const noexcept = 0;
    virtual uint32_t queued_bytes() noexcept = 0;
    virtual void clear_queue() noexcept = 0;
    virtual void queue(const int8_t *data, uint32_t bytes) noexcept = 0;
    // Closes the device; later calls are not made.
    virtual void close() noexcept = 0;
};

class Sound {
  public:
    // Plays through `sink`; raises ErrorType::Runtime if its sample rate is unusable.
    explicit Sound(std::unique_ptr<AudioSink> sink);
    // Also closes an audio device that stop() has not closed.
    ~Sound();
    Sound(const Sound &) = delete;
    Sound &operator=(const Sound &) = delete;

    // Register access by index (address - 0xFF10, 0..47); both sync first.
    uint8_t get(uint8_t index) noexcept;
    void set(uint8_t index, uint8_t value) noexcept;
    // The same by bus address 0xFF10-0xFF3F.
    uint8_t getitem(uint16_t address) noexcept {
        return get(static_cast<uint8_t>(address - sound::FIRST_REGISTER));
    }
    void setitem(uint16_t address, uint8_t value) noexcept {
        set(static_cast<uint8_t>(address - sound::FIRST_REGISTER), value);
    }

    // Renders the clocks gathered in `clock` and queues them.
    void sync() noexcept;
    // Closes the audio device; later syncs still advance the channels but queue nothing.
    void stop() noexcept;
    bool stopped() const noexcept { return stopped_; }

    // The unit's block in the save-state stream is empty (the contract of utils.hpp).
    bool save_state(utils::IntIOInterface &) noexcept { return true; }
    bool parse_state(utils::IntIOInterface &, int) noexcept { return true; }
    void commit_state(int) noexcept {}
    bool load_state(utils::IntIOInterface &, int) noexcept { return true; }

    // Queue length above which sync drops the queue before adding to it.
    uint32_t desync_threshold_bytes() const noexcept {
        return static_cast<uint32_t>(sample_rate / 60) * sound::SOUND_DESYNC_THRESHOLD * 2;
    }

    int32_t sample_rate;
    int32_t sampleclocks;
    std::array<int8_t, 2 * sound::BUFFER_FRAMES> audiobuffer{};
    // CPU clocks not yet rendered; the Motherboard adds the clocks the CPU runs.
    int64_t clock = 0;
    SweepChannel sweepchannel;
    ToneChannel tonechannel;
    WaveChannel wavechannel;
    NoiseChannel noisechannel;

  private:
    std::unique_ptr<AudioSink> sink_;
    bool stopped_ = false;
};

} // namespace zemno::core
