#include "platform/sdl_audio.hpp"

#include <SDL.h>

#include <string>

#include "errors.hpp"

namespace zemno::platform {
namespace {

// The SDL2 playback device in queue mode. Holds one reference on SDL's audio
// subsystem while open. Closed by close() or, failing that, by the destructor,
// so a unit dropped without stop() does not leave the device open.
class SDLAudioSink final : public core::AudioSink {
  public:
    SDLAudioSink() {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            raise(ErrorType::Runtime, std::string(MSG_AUDIO_OPEN_FAILED) + SDL_GetError());
        SDL_AudioSpec want{};
        want.freq = core::sound::SAMPLE_RATE;
        want.format = AUDIO_S8;
        want.channels = 2;
        want.samples = 64;
        want.callback = nullptr;
        SDL_AudioSpec have{};
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device_ == 0) {
            std::string message = std::string(MSG_AUDIO_OPEN_FAILED) + SDL_GetError();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            raise(ErrorType::Runtime, message);
        }
        rate_ = have.freq;
        SDL_PauseAudioDevice(device_, 0);
    }
    ~SDLAudioSink() override { close(); }

    int sample_rate() const noexcept override { return rate_; }
    uint32_t queued_bytes() noexcept override { return SDL_GetQueuedAudioSize(device_); }
    void clear_queue() noexcept override { SDL_ClearQueuedAudio(device_); }
    void queue(const int8_t *data, uint32_t bytes) noexcept override { SDL_QueueAudio(device_, data, bytes); }
    void close() noexcept override {
        if (device_ == 0) return;
        SDL_CloseAudioDevice(device_);
        device_ = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

  private:
    SDL_AudioDeviceID device_ = 0;
    int rate_ = 0;
};

} // namespace

std::unique_ptr<core::AudioSink> open_sdl_audio_sink() { return std::make_unique<SDLAudioSink>(); }

} // namespace zemno::platform
