#pragma once
// The sound unit's output on SDL2's default playback device. The machine
// knows only AudioSink; whoever builds a sound unit that should be heard
// hands it this one.
#include <memory>
#include <string_view>

#include "core/sound.hpp"

namespace zemno::platform {

inline constexpr std::string_view MSG_AUDIO_OPEN_FAILED = "Could not open the audio device: ";

// Opens the default playback device through SDL2 (32768 Hz, signed 8-bit,
// stereo, queue mode) and starts playback. Raises ErrorType::Runtime with
// SDL's message when the device cannot be opened.
std::unique_ptr<core::AudioSink> open_sdl_audio_sink();

} // namespace zemno::platform
