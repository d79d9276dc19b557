/*
 * Plays short sounds through a headless sound device and compares the mixer's captured output with
 * values worked out from the samples. The fixture fills buffers, and its run() moves a manual
 * clock forward and collects what was mixed meanwhile. Capture has to be on before the first
 * run(), and a sound's start frame is set by how much was run before its play(). The volume curve
 * and the stream queue are checked directly, without buffers.
 */
#include "platform/audio/SoundDevice.h"
#include "platform/backend/Backend.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

using namespace platform;
using namespace platform::audio;

namespace {

class AudioMixer : public ::testing::Test {
protected:
    void SetUp() override {
        selectBackend(Backend::Headless);
        // A fatal failure here keeps the test body from running, so no test uses a null device.
        ASSERT_EQ(SoundDevice::create(&device), S_OK);
        rate = device->mixer().outputRate();
    }

    // A buffer filled with the given 16-bit samples (interleaved when stereo).
    std::unique_ptr<SoundBuffer> make16(std::uint16_t channels, std::uint32_t sampleRate,
                                        const std::vector<std::int16_t>& samples) {
        const WaveFormat f = WaveFormat::pcm(channels, sampleRate, 16);
        return fill(f, samples.data(), samples.size() * 2);
    }
    std::unique_ptr<SoundBuffer> fill(const WaveFormat& f, const void* bytes, std::size_t n) {
        BufferDesc d;
        d.flags = kCapsControlVolume;
        d.bytes = std::uint32_t(n);
        d.format = &f;
        std::unique_ptr<SoundBuffer> b;
        EXPECT_EQ(device->createBuffer(d, &b), S_OK);
        void* p = nullptr;
        std::uint32_t got = 0;
        EXPECT_EQ(b->lock(0, 0, &p, &got, nullptr, nullptr, kLockEntireBuffer), S_OK);
        // The copy length is what lock() reports for the entire buffer, which relies on the buffer
        // being exactly n bytes long.
        std::memcpy(p, bytes, got);
        b->unlock(p, got, nullptr, 0);
        return b;
    }
    // Advances the clock by exactly `frames` output frames and returns what was mixed.
    std::vector<float> run(int frames) {
        // Widened first because 7200 frames * 1000000 overflows 32 bits. The division drops
        // fractions: at 48000, 2400 frames give exactly 50000 microseconds, while 50 give 1041, so
        // the clipping test checks values and not a count.
        manualClock().advanceMicros(std::int64_t(frames) * 1000000 / rate);
        return device->mixer().takeCapture();
    }

    std::unique_ptr<SoundDevice> device;
    int rate = 0;
};

std::vector<std::int16_t> wave(int n, int period, int amplitude) {
    std::vector<std::int16_t> s(std::size_t(n), 0);
    for (int i = 0; i < n; ++i)
        s[std::size_t(i)] = std::int16_t(amplitude * std::sin(6.2831853 * i / period));
    return s;
}

} // namespace

TEST_F(AudioMixer, OverlappingSoundsAddUpAtTheirGains) {
    ASSERT_EQ(rate, 48000);               // the sounds below are at the output rate: no resampling
    const auto a = wave(4800, 50, 12000); // mono, 100 ms
    auto b = wave(4800 * 2, 73, 9000);    // stereo, 100 ms, the channels differ
    // The right channel becomes inverted and half as loud, so swapped or merged channels would
    // show.
    for (std::size_t i = 0; i < b.size(); i += 2)
        b[i + 1] = std::int16_t(-b[i + 1] / 2);
    auto bufA = make16(1, 48000, a);
    auto bufB = make16(2, 48000, b);
    bufA->setVolume(-600);
    bufB->setVolume(-1200);
    device->mixer().setCapture(true);

    // 200 ms in all: A starts at 0, B at 50 ms (frame 2400), so they overlap for 50 ms.
    bufA->play(0);
    std::vector<float> mix = run(2400);
    bufB->play(0);
    const auto rest = run(9600 - 2400);
    mix.insert(mix.end(), rest.begin(), rest.end());
    ASSERT_EQ(mix.size(), 9600u * 2);

    // Volume is in hundredths of a decibel: -600 gives about 0.501 and -1200 about 0.251. The
    // peaks then sum to about 0.25, far from clipping.
    const double gA = std::pow(10.0, -600 / 2000.0), gB = std::pow(10.0, -1200 / 2000.0);
    // Frames 0-2399 hold A alone, 2400-4799 both, 4800-7199 B alone, and the rest must be silent.
    for (int i = 0; i < 9600; ++i) {
        double l = 0, r = 0;
        if (i < 4800) {
            l += a[std::size_t(i)] / 32768.0 * gA;
            r += a[std::size_t(i)] / 32768.0 * gA;
        }
        if (i >= 2400 && i < 2400 + 4800) {
            l += b[std::size_t(i - 2400) * 2] / 32768.0 * gB;
            r += b[std::size_t(i - 2400) * 2 + 1] / 32768.0 * gB;
        }
        ASSERT_NEAR(mix[std::size_t(i) * 2], l, 1e-5) << "frame " << i;
        ASSERT_NEAR(mix[std::size_t(i) * 2 + 1], r, 1e-5) << "frame " << i;
    }
}

TEST_F(AudioMixer, LoudOverlapsClipInsteadOfWrapping) {
    // Two of these sum to 60000, about 1.83 of full scale; wrapped to 16 bits that would be -5536.
    const std::vector<std::int16_t> loud(100, 30000), low(100, -30000);
    auto b1 = make16(1, 48000, loud);
    auto b2 = make16(1, 48000, loud);
    auto b3 = make16(1, 48000, low);
    auto b4 = make16(1, 48000, low);
    device->mixer().setCapture(true);
    b1->play(0);
    b2->play(0);
    std::vector<float> up = run(50);
    // Half of each loud buffer is still unplayed and would cancel the negative pair to zero.
    b1->stop();
    b2->stop();
    b3->play(0);
    b4->play(0);
    std::vector<float> down = run(50);
    EXPECT_TRUE(std::all_of(up.begin(), up.end(), [](float v) { return v == 1.0f; }));
    EXPECT_TRUE(std::all_of(down.begin(), down.end(), [](float v) { return v == -1.0f; }));
}

TEST_F(AudioMixer, OtherRatesAndEightBitSamplesAreConverted) {
    // 8-bit unsigned at half the output rate: each source frame lands on every second output
    // frame, the ones between are interpolated; 0x80 is silence.
    const std::uint8_t ramp[] = {0x80, 0xC0, 0xFF, 0x00, 0x80, 0x80};
    auto b = fill(WaveFormat::pcm(1, 24000, 8), ramp, sizeof ramp);
    device->mixer().setCapture(true);
    b->play(0);
    const std::vector<float> out = run(12);
    // A byte v maps to (v - 128) / 128, so 0xFF is 0.9921875 and 0x00 is -1; their midpoint is
    // -0.00390625.
    const float want[] = {0.0f,  0.25f, 0.5f, 0.74609375f, 0.9921875f, -0.00390625f,
                          -1.0f, -0.5f, 0.0f, 0.0f,        0.0f,       0.0f};
    ASSERT_EQ(out.size(), 24u);
    for (int i = 0; i < 12; ++i) {
        EXPECT_NEAR(out[std::size_t(i) * 2], want[i], 1e-6) << "frame " << i;
        EXPECT_EQ(out[std::size_t(i) * 2], out[std::size_t(i) * 2 + 1]) << "frame " << i;
    }
    // Starts nonzero so that a call that writes nothing fails the check.
    std::uint32_t status = 1;
    b->getStatus(&status);
    EXPECT_EQ(status, 0u); // six source frames are twelve output frames: it has ended
}

TEST_F(AudioMixer, SilenceAtTheBottomOfTheVolumeRange) {
    struct Case {
        std::int32_t volume;
        // The formula alone would give 0.00001 at -10000, outside the tolerance, so the bottom
        // must be true silence.
        double gain;
    } cases[] = {{0, 1.0}, {-2000, 0.1}, {-600, 0.501187}, {-10000, 0.0}};
    for (const auto& c : cases)
        EXPECT_NEAR(gainFromVolume(c.volume), c.gain, 1e-6) << c.volume;
}

TEST(AudioStream, KeepsTheNewestFramesWhenFull) {
    MixerStream s;
    s.setCapacity(4);
    const float a[] = {1, 1, 2, 2, 3, 3};
    const float b[] = {4, 4, 5, 5, 6, 6};
    s.push(a, 3);
    // Six frames against a capacity of four: 1 and 2 are dropped, 3 to 6 stay.
    s.push(b, 3);
    EXPECT_EQ(s.queuedFrames(), 4u);
    float out[8] = {};
    // Set after the pushes, yet it must scale the frames already queued: 3 comes out as 1.5.
    s.setGain(0.5f);
    s.drainInto(out, 4);
    const float want[] = {1.5f, 1.5f, 2, 2, 2.5f, 2.5f, 3, 3};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(out[i], want[i]) << i;
    // Counts the frames drained, not the two dropped.
    EXPECT_EQ(s.consumedFrames(), 4u);
}
