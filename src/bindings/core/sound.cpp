// zemno.core.sound: the sound unit and its four channels.
#include "common.hpp"

#include "core/sound.hpp"

namespace nb = nanobind;
using namespace zemno::core;

NB_MODULE(sound, m) {
    zemno::bind::init_module(m);

    m.attr("SOUND_DESYNC_THRESHOLD") = sound::SOUND_DESYNC_THRESHOLD;
    m.attr("CPU_FREQ") = sound::CPU_FREQ;

    nb::class_<Sound>(m, "Sound").def(nb::init<>()).def("stop", &Sound::stop);

    nb::class_<ToneChannel>(m, "ToneChannel", "Second sound channel--simple square wave, no sweep")
        .def(nb::init<>());
    nb::class_<SweepChannel, ToneChannel>(m, "SweepChannel").def(nb::init<>());
    nb::class_<WaveChannel>(m, "WaveChannel", "Third sound channel--sample-based playback").def(nb::init<>());
    nb::class_<NoiseChannel>(m, "NoiseChannel", "Fourth sound channel--white noise generator").def(nb::init<>());
}
