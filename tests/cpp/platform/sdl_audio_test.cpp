/*
 * Plays a Sound unit through an SDL sink on the dummy driver, which needs no audio hardware, and
 * then asks for a driver that doesn't exist. Two tests compare SDL_WasInit before and after, since
 * a hold on the audio subsystem left behind would show there.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <string>

#include "core/sound.hpp"
#include "errors.hpp"
#include "platform/sdl_audio.hpp"

using zemno::core::Sound;
using zemno::platform::open_sdl_audio_sink;

namespace {

TEST(SoundDevice, DummyDriverPlaysAndStops) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Sound sound(open_sdl_audio_sink());
    EXPECT_EQ(sound.sample_rate, 32768);
    EXPECT_EQ(sound.sampleclocks, 128);
    sound.setitem(0xFF17, 0xF0);
    sound.setitem(0xFF19, 0x87);
    for (int frame = 0; frame < 10; ++frame) {
        sound.clock += 70224;
        sound.sync();
    }
    // Whole samples of 128 clocks must be used up and only a remainder may stay: one frame of
    // 70224 clocks is 548 samples with 80 clocks over.
    EXPECT_LT(sound.clock, 128);
    sound.stop();
    // A sync after the stop and a second stop must both go through without an error.
    sound.clock += 70224;
    sound.sync();
    sound.stop();
}

TEST(SoundDevice, DroppedUnitClosesItsDevice) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const Uint32 before = SDL_WasInit(SDL_INIT_AUDIO);
    {
        Sound sound(open_sdl_audio_sink());
        EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    }
    // The unit released its hold on the audio subsystem without a stop().
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), before);
}

TEST(SoundDevice, AnUnknownDriverRaisesSdlsMessageAndHoldsNothing) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    const Uint32 before = SDL_WasInit(SDL_INIT_AUDIO);
    try {
        open_sdl_audio_sink();
        FAIL() << "opened";
    } catch (const zemno::Error &e) {
        EXPECT_EQ(e.type(), zemno::ErrorType::Runtime);
        const std::string message = e.what();
        // rfind with position 0 can match only at the start, so this tests for a prefix; SDL's own
        // text follows it.
        EXPECT_EQ(message.rfind(zemno::platform::MSG_AUDIO_OPEN_FAILED, 0), 0u) << message;
        EXPECT_NE(message.find("no-such-driver"), std::string::npos) << message;
    }
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), before);
}

} // namespace
