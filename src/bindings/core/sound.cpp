// zemno.core.sound: the sound unit and its four channels.
#include "common.hpp"

#include "core/sound.hpp"
#include "platform/sdl_audio.hpp"

namespace nb = nanobind;
using namespace zemno::core;
namespace platform = zemno::platform;

NB_MODULE(sound, m) {
    zemno::bind::init_module(m);

    m.attr("SOUND_DESYNC_THRESHOLD") = sound::SOUND_DESYNC_THRESHOLD;
    m.attr("CPU_FREQ") = sound::CPU_FREQ;

    // A unit made by a script plays through the default SDL2 device.
    nb::class_<Sound>(m, "Sound")
        .def("__init__", [](Sound *self) { new (self) Sound(platform::open_sdl_audio_sink()); })
        .def("stop", &Sound::stop);

    nb::class_<ToneChannel>(m, "ToneChannel", "Second sound channel--simple square wave, no sweep")
        .def(nb::init<>());
    nb::class_<SweepChannel, ToneChannel>(m, "SweepChannel").def(nb::init<>());
    nb::class_<WaveChannel>(m, "WaveChannel", "Third sound channel--sample-based playback").def(nb::init<>());
    nb::class_<NoiseChannel>(m, "NoiseChannel", "Fourth sound channel--white noise generator").def(nb::init<>());
}
