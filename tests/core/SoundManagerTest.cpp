// Named sounds: the cache rule (name with case, the folder found in), loading through search
// paths with their log lines, buffers per sound, the archive, failures that keep nothing, and
// the release-and-reload facility.
#include "core/SoundManager.h"
#include "SoundTestSupport.h"
#include "core/GobArchive.h"
#include "core/SearchPath.h"
#include "platform/backend/headless/HeadlessAudio.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace soundtest;
namespace audio = platform::audio;

class SoundManagerTest : public HubFixture {
protected:
    void SetUp() override {
        HubFixture::SetUp();
        testsupport::writeFile(work.file("klick_menu.wav"), wav("klick"));
        testsupport::writeFile(work.file("sound/extra/pop.wav"), wav("popping"));
        startDevice();
    }
    Sound* get(SoundManager& m, const std::string& name, const SearchPath* paths = nullptr,
               GobArchive* archive = nullptr) {
        const SoundRequest request(&name, paths, archive);
        return m.getSound(&request);
    }
    // The sample bytes a buffer holds.
    static std::string contents(audio::SoundBuffer* b) {
        void* p = nullptr;
        std::uint32_t n = 0;
        b->lock(0, 0, &p, &n, nullptr, nullptr, audio::kLockEntireBuffer);
        std::string s(static_cast<char*>(p), n);
        b->unlock(p, n, nullptr, 0);
        return s;
    }
};

TEST_F(SoundManagerTest, MatchingRequestsShareOneSound) {
    SoundManager m(2);
    SearchPath listed("Sound\\Extra");
    listed.add("");
    SearchPath other("elsewhere");
    struct Case {
        const char* first;
        const SearchPath* firstPaths;
        const char* second;
        const SearchPath* secondPaths;
        bool same;
    };
    const Case cases[] = {
        {"klick_menu.wav", nullptr, "klick_menu.wav", nullptr, true},
        // Case counts in the name, though the file system finds both.
        {"klick_menu.wav", nullptr, "Klick_Menu.wav", nullptr, false},
        // Loaded without paths: found in "", which a list without an empty folder lacks.
        {"klick_menu.wav", nullptr, "klick_menu.wav", &other, false},
        // A list that holds the folder it was found in matches; no list matches any folder.
        {"pop.wav", &listed, "pop.wav", &listed, true},
        {"pop.wav", &listed, "pop.wav", nullptr, true},
    };
    for (const Case& c : cases) {
        Sound* a = get(m, c.first, c.firstPaths);
        ASSERT_NE(a, nullptr) << c.first;
        Sound* b = get(m, c.second, c.secondPaths);
        EXPECT_EQ(a == b, c.same) << c.first << " / " << c.second;
    }
}

TEST_F(SoundManagerTest, SearchPathsAreTriedInOrderWithLowerCasedNames) {
    SoundManager m(1);
    SearchPath paths("Missing");
    paths.add("Sound\\Extra");
    Sound* s = get(m, "POP.wav", &paths);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getFoundIn(), "Sound\\Extra");
    const std::string lines = log(6);
    EXPECT_NE(lines.find("Konnte Sound nicht laden:  missing\\pop.wav"), std::string::npos) << lines;
    EXPECT_NE(lines.find("Sound geladen:  sound\\extra\\pop.wav"), std::string::npos) << lines;
}

TEST_F(SoundManagerTest, EveryBufferGetsItsOwnReadingOfTheFile) {
    SoundManager m(5);
    audio::clearHeadlessCalls();
    Sound* s = get(m, "klick_menu.wav");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getBufferCount(), 5);
    EXPECT_EQ(count(audio::headlessCalls(), "create bytes=5 tag=1 rate=8000 bits=8 channels=1"), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(contents(s->getBuffers()[i].get()), "klick") << i;
}

TEST_F(SoundManagerTest, FailedLoadsKeepNothingAndAreTriedAgain) {
    SoundManager m(2);
    EXPECT_EQ(get(m, "later.wav"), nullptr);
    EXPECT_EQ(m.countSounds(), 0);
    testsupport::writeFile(work.file("later.wav"), wav("nowadays"));
    EXPECT_NE(get(m, "later.wav"), nullptr);
    // A file that is no WAVE, and one with no samples (no buffer can hold 0 bytes).
    testsupport::writeFile(work.file("text.wav"), "not a wave");
    testsupport::writeFile(work.file("silent.wav"), wav(""));
    EXPECT_EQ(get(m, "text.wav"), nullptr);
    EXPECT_EQ(get(m, "silent.wav"), nullptr);
    EXPECT_EQ(m.countSounds(), 1);
}

// Clearing deletes the sounds with every buffer; the manager itself goes on and loads on request.
TEST_F(SoundManagerTest, ClearDeletesTheSoundsAndKeepsTheManager) {
    SoundManager m(3);
    ASSERT_NE(get(m, "klick_menu.wav"), nullptr);
    ASSERT_NE(get(m, "sound/extra/pop.wav"), nullptr);
    ASSERT_EQ(m.countSounds(), 2);
    audio::clearHeadlessCalls();
    m.clear();
    EXPECT_EQ(m.countSounds(), 0);
    EXPECT_EQ(count(audio::headlessCalls(), "release"), 6) << "three buffers of each sound";
    EXPECT_EQ(m.getBuffersPerSound(), 3);
    Sound* again = get(m, "klick_menu.wav");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getBufferCount(), 3);
    EXPECT_EQ(m.countSounds(), 1);
}

TEST_F(SoundManagerTest, ArchiveMembersAreReadFromTheArchiveOnly) {
    testsupport::writeFile(work.file("t.gob"), archiveImage({{"Sound\\coin.wav", wav("coin")}}));
    auto archive = GobArchive::open(work.file("t.gob"));
    ASSERT_TRUE(archive);
    SoundManager m(1);
    Sound* s = get(m, "Sound\\coin.wav", nullptr, archive.get());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(contents(s->getBuffers()[0].get()), "coin");
    EXPECT_EQ(get(m, "klick_menu.wav", nullptr, archive.get()), nullptr);
}

TEST_F(SoundManagerTest, ReleasedBuffersAreReloadedFromDisk) {
    SoundManager m(2);
    SearchPath paths("sound\\extra");
    Sound* pop = get(m, "pop.wav", &paths);
    Sound* klick = get(m, "klick_menu.wav");
    ASSERT_TRUE(pop && klick);
    m.releaseBuffers();
    EXPECT_EQ(pop->getBuffers()[0], nullptr);
    EXPECT_EQ(klick->getBuffers()[1], nullptr);

    // Playing a sound whose buffers are gone gives up that playback instead of waiting forever.
    DSound* ds = hub->getDSound();
    ds->playSound(pop);
    frame(10);
    EXPECT_EQ(ds->countRequests(), 0);

    m.reloadAll();
    EXPECT_EQ(contents(pop->getBuffers()[1].get()), "popping");
    EXPECT_EQ(contents(klick->getBuffers()[0].get()), "klick");
    EXPECT_NE(log(6).find("Sound geladen:  sound\\extra\\pop.wav"), std::string::npos);
}

TEST_F(SoundManagerTest, SoundWithoutBuffersEndsItsRequest) {
    SoundManager m(0);
    Sound* s = get(m, "klick_menu.wav");
    ASSERT_NE(s, nullptr);
    DSound* ds = hub->getDSound();
    ds->playSound(s);
    frame(10);
    EXPECT_EQ(ds->countRequests(), 0);
}

} // namespace
