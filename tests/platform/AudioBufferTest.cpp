/*
 * Checks sound buffers through the platform's audio interface: playback, creation, locking,
 * volume, call recording, lifetime and the sharing of equal sample bytes. The fixture picks the
 * headless backend, where time moves only when a test advances the manual clock, so positions can
 * be compared exactly as milliseconds times bytes per second. A test obtains buffers from the
 * fixture's device, drives them, then reads back status, position, bytes, the call log or the
 * mixer's count of held bytes. One test without the fixture runs the SDL backend instead and
 * switches back to headless at its end.
 */
#include "platform/audio/SoundDevice.h"
#include "platform/backend/Backend.h"
#include "platform/backend/headless/HeadlessAudio.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace platform::audio;

namespace {

class AudioBuffer : public ::testing::Test {
protected:
    // The order matters. The backend is chosen before the device is created from it, and the log
    // is cleared before creation so that "create device" is the first entry a test sees. A fatal
    // failure here makes googletest skip the test body, so tests may use the device without
    // checking it.
    void SetUp() override {
        selectBackend(Backend::Headless);
        clearHeadlessCalls();
        ASSERT_EQ(SoundDevice::create(&device), S_OK);
    }
    // The forced creation result outlives the fixture object. Without this reset, a test that made
    // creation fail would break the SetUp of the next one. TearDown runs even when the test body
    // has failed.
    void TearDown() override { setHeadlessCreateResult(S_OK); }

    // Returns a buffer with volume control unless other flags are passed. The description only
    // points at the format, so a temporary passed by the caller is good for the length of this
    // call. The check is EXPECT because googletest's ASSERT macros need a function returning void;
    // after a failed creation the caller may therefore get a null pointer.
    std::unique_ptr<SoundBuffer> make(const WaveFormat& f, std::uint32_t bytes,
                                      std::uint32_t flags = kCapsControlVolume) {
        BufferDesc d;
        d.flags = flags;
        d.bytes = bytes;
        d.format = &f;
        std::unique_ptr<SoundBuffer> b;
        EXPECT_EQ(device->createBuffer(d, &b), S_OK);
        return b;
    }

    std::unique_ptr<SoundDevice> device;
};

} // namespace

TEST_F(AudioBuffer, PlayStopPositionLoopAndEndFollowTheClock) {
    // 8000 bytes a second, half a second long: 100 ms is 800 bytes.
    auto b = make(WaveFormat::pcm(1, 8000, 8), 4000);
    enum Op { Play, Loop, Stop, Rewind, Wait };
    // The status and position are those expected right after the operation. The steps act on one
    // buffer and build on each other, so a new row in the middle changes what the later rows must
    // expect.
    struct Step {
        Op op;
        int arg; // ms for Wait, position for Rewind
        std::uint32_t status;
        std::uint32_t pos;
    } steps[] = {
        {Play, 0, kStatusPlaying, 0},
        {Wait, 100, kStatusPlaying, 800},
        {Stop, 0, 0, 800},   // stop keeps the position
        {Wait, 100, 0, 800}, // and time passing does not move it
        {Play, 0, kStatusPlaying, 800},
        {Wait, 100, kStatusPlaying, 1600},
        {Play, 0, kStatusPlaying, 1600}, // play on a playing buffer keeps playing
        {Wait, 300, 0, 0},               // at its end it stops by itself and is back at 0
        {Wait, 100, 0, 0},
        {Play, 0, kStatusPlaying, 0}, // replayed without rewinding: from the start
        {Wait, 250, kStatusPlaying, 2000},
        {Rewind, 0, kStatusPlaying, 0},
        {Loop, 0, kStatusPlaying | kStatusLooping, 0},
        {Wait, 600, kStatusPlaying | kStatusLooping, 800}, // wrapped once
        {Play, 0, kStatusPlaying, 800},                    // looping switched off, position kept
        {Wait, 500, 0, 0},
        {Rewind, 3999, 0, 3999},
        {Loop, 0, kStatusPlaying | kStatusLooping, 3999},
        {Stop, 0, 0, 3999},
    };
    int i = 0;
    for (const auto& s : steps) {
        switch (s.op) {
        case Play:
            // Flags of 0 also take looping off a buffer that is already playing, which the Play
            // row after the wrap relies on: status loses the looping bit while the position stays
            // at 800.
            ASSERT_EQ(b->play(0), S_OK);
            break;
        case Loop:
            ASSERT_EQ(b->play(kPlayLooping), S_OK);
            break;
        case Stop:
            ASSERT_EQ(b->stop(), S_OK);
            break;
        case Rewind:
            ASSERT_EQ(b->setCurrentPosition(std::uint32_t(s.arg)), S_OK);
            break;
        case Wait:
            // At 8 bytes a millisecond, the looping wait of 600 ms covers 4800 bytes, and 4800 -
            // 4000 leaves position 800. Without looping, 300 ms from 1600 reaches 4000 exactly,
            // which already counts as the end.
            manualClock().advanceMillis(s.arg);
            break;
        }
        // No row expects position 99, so a call that returned S_OK without filling in the play
        // position would be noticed.
        std::uint32_t status = 99, play = 99, write = 99;
        ASSERT_EQ(b->getStatus(&status), S_OK);
        ASSERT_EQ(b->getCurrentPosition(&play, &write), S_OK);
        EXPECT_EQ(status, s.status) << "step " << i;
        EXPECT_EQ(play, s.pos) << "step " << i;
        ++i;
    }
    EXPECT_EQ(b->setCurrentPosition(4001), E_INVALIDARG);
}

TEST_F(AudioBuffer, PositionsAreWholeFramesOfTheFormat) {
    // 16-bit stereo at 22050 Hz: 4 bytes a frame, 88200 bytes a second.
    auto b = make(WaveFormat::pcm(2, 22050, 16), 88200);
    // Byte 7 lies inside the second frame, so the position is rounded down to that frame's start:
    // 7 / 4 = 1, times 4 gives 4.
    ASSERT_EQ(b->setCurrentPosition(7), S_OK);
    std::uint32_t pos = 0;
    b->getCurrentPosition(&pos, nullptr);
    EXPECT_EQ(pos, 4u);
    b->play(0);
    // Half a second is 44100 bytes, which ends at 44104, short of the 88200 where the buffer would
    // stop and go back to 0.
    manualClock().advanceMillis(500);
    b->getCurrentPosition(&pos, nullptr);
    EXPECT_EQ(pos, 4u + 44100u);
}

TEST_F(AudioBuffer, CreationAcceptsOnlyPlayablePcm) {
    WaveFormat badAlign = WaveFormat::pcm(2, 44100, 16);
    // A 16-bit stereo frame takes 2 * 2 = 4 bytes, so an alignment of 2 contradicts the other
    // fields.
    badAlign.blockAlign = 2;
    WaveFormat adpcm = WaveFormat::pcm(1, 22050, 16);
    adpcm.formatTag = 2;
    // Each refused row has one thing wrong. The sizes 99 and 96 are whole frames of 3 and 6 bytes,
    // so the 24-bit and three-channel rows cannot be refused for a partial frame. Format faults
    // give kErrorBadFormat, while size faults give E_INVALIDARG.
    struct Case {
        const char* name;
        WaveFormat format;
        std::uint32_t bytes;
        HRESULT want;
    } cases[] = {
        {"8-bit mono", WaveFormat::pcm(1, 11025, 8), 100, S_OK},
        {"8-bit stereo", WaveFormat::pcm(2, 8000, 8), 100, S_OK},
        {"16-bit mono", WaveFormat::pcm(1, 44100, 16), 100, S_OK},
        {"16-bit stereo odd rate", WaveFormat::pcm(2, 12345, 16), 100, S_OK},
        {"other format tag", adpcm, 100, kErrorBadFormat},
        {"24-bit", WaveFormat::pcm(1, 44100, 24), 99, kErrorBadFormat},
        {"three channels", WaveFormat::pcm(3, 44100, 16), 96, kErrorBadFormat},
        {"inconsistent block alignment", badAlign, 100, kErrorBadFormat},
        {"rate too low", WaveFormat::pcm(1, 50, 8), 100, kErrorBadFormat},
        {"empty", WaveFormat::pcm(1, 8000, 8), 0, E_INVALIDARG},
        {"too large", WaveFormat::pcm(1, 8000, 8), 0x10000000u, E_INVALIDARG},
    };
    for (const auto& c : cases) {
        BufferDesc d;
        d.bytes = c.bytes;
        d.format = &c.format;
        std::unique_ptr<SoundBuffer> b;
        EXPECT_EQ(device->createBuffer(d, &b), c.want) << c.name;
        // A refused creation must also leave the output pointer null.
        EXPECT_EQ(b != nullptr, c.want == S_OK) << c.name;
    }
    // A description whose format is never set is an invalid argument, not a bad format.
    BufferDesc none;
    none.bytes = 100;
    std::unique_ptr<SoundBuffer> b;
    EXPECT_EQ(device->createBuffer(none, &b), E_INVALIDARG);
}

TEST_F(AudioBuffer, LockGivesTheBytesAndWrapsAtTheEnd) {
    auto b = make(WaveFormat::pcm(1, 8000, 8), 100);
    void* p1 = nullptr;
    void* p2 = nullptr;
    std::uint32_t n1 = 0, n2 = 0;
    ASSERT_EQ(b->lock(0, 0, &p1, &n1, &p2, &n2, kLockEntireBuffer), S_OK);
    EXPECT_EQ(n1, 100u);
    EXPECT_EQ(p2, nullptr);
    // Marks the last byte, so that the wrapping lock below can show that its first part really
    // ends at the end of the buffer.
    static_cast<std::uint8_t*>(p1)[99] = 7;
    void* whole = p1;
    ASSERT_EQ(b->unlock(p1, n1, p2, n2), S_OK);

    // 20 bytes from offset 90 run past the end at 100, so the lock comes in two parts: bytes 90 to
    // 99, then bytes 0 to 9. Index 9 of the first part is byte 99, marked above, and the second
    // part starts at the address the whole-buffer lock gave.
    ASSERT_EQ(b->lock(90, 20, &p1, &n1, &p2, &n2, 0), S_OK);
    EXPECT_EQ(n1, 10u);
    EXPECT_EQ(static_cast<std::uint8_t*>(p1)[9], 7);
    EXPECT_EQ(p2, whole);
    EXPECT_EQ(n2, 10u);
    ASSERT_EQ(b->unlock(p1, n1, p2, n2), S_OK);

    EXPECT_EQ(b->unlock(p1, n1, p2, n2), E_INVALIDARG); // not locked any more
    // An offset equal to the size is already outside, even for one byte, and a length above the
    // size is refused rather than wrapped more than once.
    EXPECT_EQ(b->lock(100, 1, &p1, &n1, &p2, &n2, 0), E_INVALIDARG);
    EXPECT_EQ(b->lock(0, 101, &p1, &n1, &p2, &n2, 0), E_INVALIDARG);
}

TEST_F(AudioBuffer, VolumeNeedsItsControlAndStaysInRange) {
    auto b = make(WaveFormat::pcm(1, 8000, 8), 100);
    EXPECT_EQ(b->setVolume(-1500), S_OK);
    // These two values lie just outside the range of -10000 to 0. The refused calls must leave the
    // earlier -1500 in place, which the read below confirms.
    EXPECT_EQ(b->setVolume(1), E_INVALIDARG);
    EXPECT_EQ(b->setVolume(-10001), E_INVALIDARG);
    std::int32_t v = 0;
    EXPECT_EQ(b->getVolume(&v), S_OK);
    EXPECT_EQ(v, -1500);
    auto plain = make(WaveFormat::pcm(1, 8000, 8), 100, 0);
    EXPECT_EQ(plain->setVolume(-1500), kErrorControlUnavailable);
}

TEST_F(AudioBuffer, EveryCallIsRecordedAndCreationCanBeMadeToFail) {
    auto b = make(WaveFormat::pcm(1, 8000, 8), 100);
    // The id is read while the buffer exists, because the expected entries are built after it has
    // been released.
    const std::string id = "#" + std::to_string(b->id());
    b->play(kPlayLooping);
    b->setVolume(-1500);
    b->stop();
    // Destroying the buffer is what records the "release" entry, so it has to happen before the
    // log is compared.
    b.reset();
    const std::vector<std::string> want = {"create device",
                                           "create bytes=100 tag=1 rate=8000 bits=8 channels=1",
                                           "play " + id + " looping",
                                           "volume " + id + " -1500",
                                           "stop " + id,
                                           "release " + id};
    EXPECT_EQ(headlessCalls(), want);

    setHeadlessCreateResult(kErrorNoDevice);
    std::unique_ptr<SoundDevice> other;
    EXPECT_EQ(SoundDevice::create(&other), kErrorNoDevice);
    EXPECT_EQ(other, nullptr);
    // The forced result affects only creation: the device made in SetUp still answers, accepts a
    // null window and refuses an unknown level.
    EXPECT_EQ(device->setCooperativeLevel(nullptr, kLevelExclusive), S_OK);
    EXPECT_EQ(device->setCooperativeLevel(nullptr, 9), E_INVALIDARG);
}

TEST_F(AudioBuffer, BuffersMayOutliveTheirDevice) {
    auto b = make(WaveFormat::pcm(1, 8000, 8), 100);
    b->play(0);
    device.reset();
    // 5 ms at 8 bytes a millisecond is 40 bytes, so the buffer keeps following the clock after the
    // test has given up its device.
    manualClock().advanceMillis(5);
    std::uint32_t pos = 0;
    EXPECT_EQ(b->getCurrentPosition(&pos, nullptr), S_OK);
    EXPECT_EQ(pos, 40u);
}

TEST(AudioDevice, OpensTheRealOutputWithoutASoundCard) {
    // The tests run with SDL's dummy driver; it takes the place of a sound card.
    testsupport::ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    selectBackend(Backend::Sdl);
    std::unique_ptr<SoundDevice> device;
    ASSERT_EQ(SoundDevice::create(&device), S_OK);
    EXPECT_GT(device->mixer().outputRate(), 0);
    const WaveFormat f = WaveFormat::pcm(1, 22050, 16);
    BufferDesc d;
    d.flags = kCapsControlVolume;
    d.bytes = 22050 * 2 * 10; // long enough not to end while the test runs
    d.format = &f;
    std::unique_ptr<SoundBuffer> b;
    ASSERT_EQ(device->createBuffer(d, &b), S_OK);
    ASSERT_EQ(b->play(kPlayLooping), S_OK);
    std::uint32_t status = 0;
    b->getStatus(&status);
    EXPECT_EQ(status, kStatusPlaying | kStatusLooping);
    ASSERT_EQ(b->stop(), S_OK);
    b->getStatus(&status);
    EXPECT_EQ(status, 0u);
    // The buffer and the device go before the backend is switched, so nothing of the SDL backend
    // is still held when headless is selected.
    b.reset();
    device.reset();
    selectBackend(Backend::Headless);
}

// Buffers loaded with the same bytes (one sound, one buffer for each of its plays at the same
// time) hold them once; a buffer written again gets bytes of its own and the others keep theirs.
TEST_F(AudioBuffer, BuffersWithEqualBytesShareThemUntilOneIsWrittenAgain) {
    const WaveFormat format = WaveFormat::pcm(1, 8000, 8);
    constexpr std::uint32_t kBytes = 4000;
    // Fills the whole buffer with a rising pattern that wraps at 256, so the first value decides
    // every byte. An ASSERT inside a lambda leaves only the lambda; the calling test goes on.
    const auto write = [](SoundBuffer& b, std::uint8_t first) {
        void* area = nullptr;
        std::uint32_t size = 0;
        ASSERT_EQ(b.lock(0, 0, &area, &size, nullptr, nullptr, kLockEntireBuffer), S_OK);
        for (std::uint32_t i = 0; i < size; ++i)
            static_cast<std::uint8_t*>(area)[i] = std::uint8_t(first + i);
        ASSERT_EQ(b.unlock(area, size, nullptr, 0), S_OK);
    };
    const auto firstByte = [](SoundBuffer& b) {
        void* area = nullptr;
        std::uint32_t size = 0;
        EXPECT_EQ(b.lock(0, 0, &area, &size, nullptr, nullptr, kLockEntireBuffer), S_OK);
        const int first = static_cast<const std::uint8_t*>(area)[0];
        EXPECT_EQ(b.unlock(area, size, nullptr, 0), S_OK);
        return first;
    };
    Mixer& mixer = device->mixer();
    // Held bytes are compared as a difference from this starting value, so the checks do not
    // depend on what the mixer held before.
    const std::size_t before = mixer.heldSampleBytes();
    std::vector<std::unique_ptr<SoundBuffer>> copies;
    for (int i = 0; i < 3; ++i) {
        copies.push_back(make(format, kBytes));
        write(*copies.back(), 7);
    }
    // Three buffers of 4000 bytes with equal content count as 4000, not 12000.
    EXPECT_EQ(mixer.heldSampleBytes() - before, kBytes);

    // The middle buffer leaves the shared bytes, making two distinct contents: 8000 bytes held.
    write(*copies[1], 40);
    EXPECT_EQ(mixer.heldSampleBytes() - before, 2 * kBytes);
    EXPECT_EQ(firstByte(*copies[0]), 7);
    EXPECT_EQ(firstByte(*copies[1]), 40);
    EXPECT_EQ(firstByte(*copies[2]), 7);

    // The one that shared plays on after the others are gone.
    copies.erase(copies.begin());
    // Erasing shifts the rest down, so this drops the rewritten buffer and the third one made
    // becomes copies[0]. Only its 4000 bytes remain held.
    copies.erase(copies.begin());
    EXPECT_EQ(firstByte(*copies[0]), 7);
    EXPECT_EQ(mixer.heldSampleBytes() - before, kBytes);
}

// Buffers are shared only when every byte is equal: a buffer that differs from another in one
// byte (anywhere: at the start, between the words the sharing looks at first, at the end) keeps
// bytes of its own, and each plays what was written into it.
TEST_F(AudioBuffer, BuffersDifferingInOneByteKeepTheirOwnBytes) {
    const WaveFormat format = WaveFormat::pcm(1, 8000, 8);
    constexpr std::uint32_t kBytes = 40000;
    const auto write = [](SoundBuffer& b, std::uint32_t changed) {
        void* area = nullptr;
        std::uint32_t size = 0;
        ASSERT_EQ(b.lock(0, 0, &area, &size, nullptr, nullptr, kLockEntireBuffer), S_OK);
        auto* bytes = static_cast<std::uint8_t*>(area);
        for (std::uint32_t i = 0; i < size; ++i)
            bytes[i] = std::uint8_t(i * 7);
        // Passing the buffer's size as the offset means no byte is changed, which is how the plain
        // pattern is written below.
        if (changed < size)
            bytes[changed] = std::uint8_t(bytes[changed] + 1);
        ASSERT_EQ(b.unlock(area, size, nullptr, 0), S_OK);
    };
    // The offset must be below the buffer's size, as it is used as an index unchecked.
    const auto byteAt = [](SoundBuffer& b, std::uint32_t at) {
        void* area = nullptr;
        std::uint32_t size = 0;
        EXPECT_EQ(b.lock(0, 0, &area, &size, nullptr, nullptr, kLockEntireBuffer), S_OK);
        const int value = static_cast<const std::uint8_t*>(area)[at];
        EXPECT_EQ(b.unlock(area, size, nullptr, 0), S_OK);
        return value;
    };
    const std::uint32_t cases[] = {0, 1, 9, 20001, kBytes / 2 + 3, kBytes - 9, kBytes - 1};
    Mixer& mixer = device->mixer();
    for (const std::uint32_t changed : cases) {
        SCOPED_TRACE(changed);
        // Taken anew in each round, after the buffers of the round before have been destroyed at
        // the end of the loop body.
        const std::size_t before = mixer.heldSampleBytes();
        auto plain = make(format, kBytes);
        auto other = make(format, kBytes);
        write(*plain, kBytes);
        write(*other, changed);
        EXPECT_EQ(mixer.heldSampleBytes() - before, 2 * kBytes);
        // The pattern is cut to 8 bits. For offset 20001, 140007 modulo 256 is 231, so the plain
        // buffer holds 231 there and the other 232.
        EXPECT_EQ(byteAt(*plain, changed), std::uint8_t(changed * 7));
        EXPECT_EQ(byteAt(*other, changed), std::uint8_t(changed * 7 + 1));
        // And one written like the first shares its bytes.
        auto same = make(format, kBytes);
        write(*same, kBytes);
        // Still 80000 bytes with three buffers alive, although the plain one has been locked and
        // unlocked for reading in between.
        EXPECT_EQ(mixer.heldSampleBytes() - before, 2 * kBytes);
    }
}
