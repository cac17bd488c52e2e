// zemno.core.sound: the sound unit and its four channels.
#include "common.hpp"

#include "core/sound.hpp"
#include "platform/sdl_audio.hpp"

namespace nb = nanobind;
using namespace zemno::core;
namespace platform = zemno::platform;

NB_MODULE(sound, m) {
    zemno::bind::init_module(m);
    m.doc() = "The sound unit and its four channels; SOUND_DESYNC_THRESHOLD is how many frames of sound may wait "
              "in the audio queue before it is dropped, CPU_FREQ the machine's clocks per second.";

    // Both numbers are read-only in effect: they are copied at import, and a script that assigns
    // to them does not alter the engine's timing or its queue limit.
    m.attr("SOUND_DESYNC_THRESHOLD") = sound::SOUND_DESYNC_THRESHOLD;
    m.attr("CPU_FREQ") = sound::CPU_FREQ;

    // A unit made by a script plays through the default SDL2 device.
    nb::class_<Sound>(m, "Sound", "The sound unit: its registers at 0xFF10 to 0xFF3F and the four channels.")
        .def("__init__", [](Sound *self) { new (self) Sound(platform::open_sdl_audio_sink()); },
             "A sound unit that plays through the default SDL2 audio device.")
        .def("stop", &Sound::stop, "Closes the audio device; the channels go on running without output.");

    // The channels' class docstrings are fixed texts, and the first channel has none.
    nb::class_<ToneChannel>(m, "ToneChannel", "Second sound channel--simple square wave, no sweep")
        .def(nb::init<>(), "A silent second channel: a square wave without sweep.");
    // ToneChannel is the registered base, so it has to be bound first, and a SweepChannel passes
    // an isinstance check for ToneChannel in Python. Moving this binding above the previous one
    // would make the module fail to load.
    nb::class_<SweepChannel, ToneChannel>(m, "SweepChannel")
        .def(nb::init<>(), "A silent first channel: a square wave with a frequency sweep.");
    // WaveChannel and NoiseChannel are registered without a base, so a script cannot treat them as
    // tone channels. Each channel made here stands alone: its constructor takes neither a Sound
    // nor an audio sink.
    nb::class_<WaveChannel>(m, "WaveChannel", "Third sound channel--sample-based playback")
        .def(nb::init<>(), "A silent third channel: 32 four-bit samples played from its wave table.");
    nb::class_<NoiseChannel>(m, "NoiseChannel", "Fourth sound channel--white noise generator")
        .def(nb::init<>(), "A silent fourth channel: noise from a linear-feedback shift register.");
}
