/*
 * Plays media graphs on two backends and checks what comes out. The headless fixture lets each
 * test advance the clock by hand, so positions, completion events and mixed samples can be
 * compared with exact figures, while the second fixture selects the SDL backend with a dummy audio
 * driver. A graph has to render a file before it can run; after that a test alternates between
 * moving the clock and polling the graph. The backend, the clock, the forced render result and the
 * decoding switch live outside the graph, so the fixtures put them back after a test.
 */
#include "platform/audio/Mixer.h"
#include "platform/backend/Backend.h"
#include "platform/backend/headless/HeadlessMedia.h"
#include "platform/base/Clock.h"
#include "platform/media/Graph.h"
#include "support/TestSupport.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

using namespace platform;
using namespace platform::media;
using testsupport::TempDir;

namespace {

// Gives the lowest `bytes` bytes of v, least significant first, as WAVE headers need: le(48000, 4)
// is 80 BB 00 00 in hex.
std::string le(std::uint32_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i)
        s += char((v >> (8 * i)) & 0xFF);
    return s;
}

// A 16-bit mono WAVE file of the given samples.
std::string wave16(const std::vector<std::int16_t>& samples, std::uint32_t rate) {
    std::string data;
    for (std::int16_t v : samples)
        data += le(std::uint16_t(v), 2);
    // PCM, one channel, rate, bytes per second, bytes per frame, bits per sample. The fields add
    // up to the 16 bytes announced as the chunk's size, so adding one means changing that number
    // too.
    const std::string fmt = le(1, 2) + le(1, 2) + le(rate, 4) + le(rate * 2, 4) + le(2, 2) + le(16, 2);
    const std::string body = "WAVEfmt " + le(16, 4) + fmt + "data" + le(std::uint32_t(data.size()), 4) + data;
    // The RIFF size counts everything after itself: 36 bytes of headers plus the data. For 14400
    // samples that is 28800 + 36 = 28836.
    return "RIFF" + le(std::uint32_t(body.size()), 4) + body;
}

// The two amplitudes add up to at most 12000, so the sum always fits 16 bits. Mixing two
// frequencies makes a shifted or repeated stretch unlikely to match the expected samples.
std::vector<std::int16_t> tone(int n) {
    std::vector<std::int16_t> s(std::size_t(n), 0);
    for (int i = 0; i < n; ++i)
        s[std::size_t(i)] = std::int16_t(9000 * std::sin(i * 0.05) + 3000 * std::sin(i * 0.011));
    return s;
}

// Returns an empty string when the file does not exist, which callers take as the sign to skip the
// test rather than fail it.
std::string dataFile(const char* rel) {
    const std::string p = std::string(DW_DATA_DIR) + "/" + rel;
    return std::filesystem::exists(p) ? p : std::string();
}

/// How far a running graph was played: the passes pumped and whether it reported its end.
struct Played {
    // Includes the pass that saw the end, because the count goes up after the event check.
    int passes = 0;
    bool complete = false;
};

/// Pumps the running graph until it reports kEventComplete or `most` passes went by; after each
/// pass, wait(complete) moves the test's clock on.
Played playToTheEnd(Graph& g, int most, const std::function<void(bool complete)>& wait) {
    Played played;
    std::int32_t code = 0;
    while (!played.complete && played.passes < most) {
        g.pump();
        // Reads at most one event a pass, without waiting. The result is tested before the code
        // because `code` may still hold an older value when no event came; an event of another
        // kind is taken and dropped.
        played.complete = g.getEvent(&code, nullptr, nullptr, 0) == S_OK && code == kEventComplete;
        // Called on the last pass as well, with true, so that a caller can choose to leave the
        // clock where the end was reached.
        wait(played.complete);
        ++played.passes;
    }
    return played;
}

class MediaHeadless : public ::testing::Test {
protected:
    // Clearing the call log here lets a test treat the first logged call as its own. The file's
    // content does not matter while decoding is off, but the file must exist for rendering to
    // succeed.
    void SetUp() override {
        selectBackend(Backend::Headless);
        clearHeadlessCalls();
        testsupport::writeFile(dir.file("Musik/game.mp3"), "not decoded on the headless backend");
    }
    // Runs even when an ASSERT ended the test early, so a forced result or enabled decoding cannot
    // leak into the next test.
    void TearDown() override {
        setHeadlessRenderResult(std::nullopt);
        setHeadlessDecoding(false);
    }
    TempDir dir;
};

} // namespace

TEST_F(MediaHeadless, StatesPositionsAndVolumesFollowTheCalls) {
    Graph g;
    // The game names files with backslashes and any letter case.
    ASSERT_EQ(g.renderFile(dir.path() + "\\musik\\GAME.mp3"), S_OK);
    enum Op { Run, Pause, Stop, Rewind, Wait };
    // One operation, then the state and position expected right after it. `arg` is seconds to wait
    // for Wait and the new position for Rewind; the other operations ignore it. The steps build on
    // each other: running 1.5 s, pausing for 1.0 s and running 0.25 s more gives 1.75, since
    // paused time does not count.
    struct Step {
        Op op;
        double arg;
        GraphState state;
        double pos;
    } steps[] = {
        {Wait, 0.5, GraphState::Stopped, 0.0},
        {Pause, 0, GraphState::Paused, 0.0}, // pause from stopped
        {Run, 0, GraphState::Running, 0.0},
        {Wait, 1.5, GraphState::Running, 1.5},
        {Run, 0, GraphState::Running, 1.5}, // run on a running graph keeps it running
        {Pause, 0, GraphState::Paused, 1.5},
        {Wait, 1.0, GraphState::Paused, 1.5},
        {Run, 0, GraphState::Running, 1.5},
        {Wait, 0.25, GraphState::Running, 1.75},
        {Stop, 0, GraphState::Stopped, 1.75}, // stop keeps the position
        {Rewind, 0.0, GraphState::Stopped, 0.0},
        {Run, 0, GraphState::Running, 0.0},
        {Wait, 0.5, GraphState::Running, 0.5},
        {Rewind, 0.0, GraphState::Running, 0.0}, // rewinding a running graph plays on from 0
        {Wait, 0.25, GraphState::Running, 0.25},
    };
    int i = 0;
    for (const auto& s : steps) {
        switch (s.op) {
        case Run:
            ASSERT_EQ(g.run(), S_OK);
            break;
        case Pause:
            ASSERT_EQ(g.pause(), S_OK);
            break;
        case Stop:
            ASSERT_EQ(g.stop(), S_OK);
            break;
        case Rewind:
            ASSERT_EQ(g.setPosition(s.arg), S_OK);
            break;
        case Wait:
            manualClock().advanceMillis(s.arg * 1000.0);
            break;
        }
        GraphState st = GraphState::Paused;
        // No step expects -1, so a getPosition that succeeded without writing its result would be
        // noticed.
        double pos = -1;
        ASSERT_EQ(g.getState(&st), S_OK);
        ASSERT_EQ(g.getPosition(&pos), S_OK);
        EXPECT_EQ(st, s.state) << "step " << i;
        EXPECT_NEAR(pos, s.pos, 1e-6) << "step " << i;
        ++i;
    }
    // A refused volume must leave the earlier one in force: after -10001 and 1 are turned down,
    // getVolume still reports -693.
    EXPECT_EQ(g.setVolume(-693), S_OK);
    EXPECT_EQ(g.setVolume(-10001), E_INVALIDARG);
    EXPECT_EQ(g.setVolume(1), E_INVALIDARG);
    std::int32_t v = 0;
    g.getVolume(&v);
    EXPECT_EQ(v, -693);
    EXPECT_EQ(g.setPosition(-1.0), E_INVALIDARG);

    const auto calls = headlessCalls();
    ASSERT_FALSE(calls.empty());
    // The log holds the name as the caller wrote it, not the spelling found on disk.
    EXPECT_EQ(calls.front(), "render " + dir.path() + "\\musik\\GAME.mp3");
    EXPECT_NE(std::find(calls.begin(), calls.end(), "position 0.000"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "volume -693"), calls.end());
}

TEST_F(MediaHeadless, RenderingNeedsTheFileOrWhatTheTestSet) {
    // `set` forces the render result, and nullopt leaves the decision to whether the file exists.
    // The last case names a file the fixture never wrote, so its S_OK can only come from the
    // forced result.
    struct Case {
        const char* name;
        std::string file;
        std::optional<HRESULT> set;
        HRESULT want;
    } cases[] = {
        {"present", "Musik/game.mp3", std::nullopt, S_OK},
        {"missing", "Musik/none.mp3", std::nullopt, kErrorFileNotFound},
        {"made to fail", "Musik/game.mp3", kErrorUnsupported, kErrorUnsupported},
        {"made to succeed", "intro.wmv", S_OK, S_OK},
    };
    for (const auto& c : cases) {
        setHeadlessRenderResult(c.set);
        Graph g;
        EXPECT_EQ(g.renderFile(dir.file(c.file)), c.want) << c.name;
        // Nothing but rendering works on a graph that did not render.
        EXPECT_EQ(g.run() == S_OK, c.want == S_OK) << c.name;
    }
    // The last case left S_OK forced. Without this reset, the second render below would not be
    // judged by the graph's ordinary rules.
    setHeadlessRenderResult(std::nullopt);
    Graph twice;
    ASSERT_EQ(twice.renderFile(dir.file("Musik/game.mp3")), S_OK);
    EXPECT_EQ(twice.renderFile(dir.file("Musik/game.mp3")), kErrorWrongState);
}

TEST_F(MediaHeadless, CompletionIsPostedOnceAndOnlyWhileRunning) {
    Graph g;
    ASSERT_EQ(g.renderFile(dir.file("Musik/game.mp3")), S_OK);
    std::int32_t code = 0;
    // A timeout of 0 polls: the call answers at once, with kErrorWrongState if the graph is not
    // running and kErrorTimeout if it runs but has not ended.
    EXPECT_EQ(g.waitForCompletion(0, &code), kErrorWrongState); // not running
    g.run();
    EXPECT_EQ(g.waitForCompletion(0, &code), kErrorTimeout);
    EXPECT_EQ(g.getEvent(&code, nullptr, nullptr, 0), kErrorTimeout);

    completeAllHeadless();
    // Waiting for the end does not use up the event, so getEvent still finds it afterwards.
    EXPECT_EQ(g.waitForCompletion(0, &code), S_OK);
    EXPECT_EQ(code, kEventComplete);
    // Starting from 7 shows that getEvent really writes the parameter, as the expected 0 could
    // otherwise be a leftover.
    std::intptr_t p1 = 7, p2 = 7;
    ASSERT_EQ(g.getEvent(&code, &p1, &p2, 0), S_OK);
    EXPECT_EQ(code, kEventComplete);
    EXPECT_EQ(p1, 0);
    EXPECT_EQ(g.getEvent(&code, nullptr, nullptr, 0), kErrorTimeout); // once only
    GraphState st = GraphState::Stopped;
    g.getState(&st);
    EXPECT_EQ(st, GraphState::Running); // the end does not stop the graph

    g.pause();
    EXPECT_EQ(g.waitForCompletion(0, &code), kErrorWrongState); // a paused graph is never complete
    g.stop();
    g.run();
    EXPECT_EQ(g.waitForCompletion(0, &code), kErrorTimeout); // stopping cleared the end
    g.injectCompletion();
    EXPECT_EQ(g.waitForCompletion(0, &code), S_OK);
    const auto calls = headlessCalls();
    // One from completeAllHeadless and one from injectCompletion; polling and restarting add none.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "complete"), 2);
}

TEST_F(MediaHeadless, DecodedSoundReachesTheMixerAtItsVolumeAndEndsTheGraph) {
    // A 0.3 s file at the mixer's rate: what is mixed must be the file's samples, scaled.
    const auto samples = tone(14400);
    testsupport::writeFile(dir.file("tone.wav"), wave16(samples, 48000));
    setHeadlessDecoding(true);
    auto mixer = audio::acquireOutput();
    // With equal rates one file sample is one mixer frame. At any other rate the comparison sample
    // by sample below would not hold.
    ASSERT_EQ(mixer->outputRate(), 48000);
    Graph g;
    ASSERT_EQ(g.renderFile(dir.file("tone.wav")), S_OK);
    EXPECT_TRUE(g.hasAudio());
    EXPECT_FALSE(g.hasVideo());
    ASSERT_EQ(g.setVolume(-600), S_OK);
    // Capture is switched on before the graph runs, so captured frame 0 is the file's frame 0.
    mixer->setCapture(true);
    ASSERT_EQ(g.run(), S_OK);

    // 0.1 s, then stop and wait: the position stays; run again: it plays on from there.
    manualClock().advanceMillis(100);
    ASSERT_EQ(g.stop(), S_OK);
    double pos = 0;
    g.getPosition(&pos);
    EXPECT_NEAR(pos, 0.1, 1e-9);
    manualClock().advanceMillis(300);
    std::int32_t code = 0;
    g.getEvent(&code, nullptr, nullptr, 0);
    ASSERT_EQ(g.run(), S_OK);
    int steps = 0;
    // Polls before each advance, so `steps` counts only the 50 ms moves that were needed. The
    // limit of 20 ends the loop after one second of clock time if completion never comes.
    while (g.waitForCompletion(0, &code) != S_OK && steps < 20) {
        manualClock().advanceMillis(50);
        ++steps;
    }
    EXPECT_EQ(steps, 4); // the remaining 0.2 s
    g.getPosition(&pos);
    EXPECT_NEAR(pos, 0.3, 1e-9);

    const std::vector<float> mixed = mixer->takeCapture();
    // Volume is in hundredths of a decibel, so -600 is -6 dB, a factor of 10^-0.3 or about 0.501.
    const float gain = float(std::pow(10.0, -600 / 2000.0));
    // Frames 0..4799 played, then 300 ms of silence while stopped, then 4800.. to the end.
    ASSERT_GE(mixed.size(), std::size_t(14400 + 14400) * 2);
    // The capture interleaves two channels, so frame f has its left sample at 2f and its right at
    // 2f + 1.
    auto at = [&](std::size_t frame) { return mixed[frame * 2]; };
    for (std::size_t i = 0; i < 4800; ++i)
        ASSERT_NEAR(at(i), samples[i] / 32768.0f * gain, 1e-5) << "frame " << i;
    for (std::size_t i = 4800; i < 4800 + 14400; ++i)
        ASSERT_EQ(at(i), 0.0f) << "frame " << i;
    // The 300 ms stop put 14400 silent frames in between, so file frame 4800 is found at captured
    // frame 19200.
    for (std::size_t i = 4800; i < 14400; ++i) {
        ASSERT_NEAR(at(i + 14400), samples[i] / 32768.0f * gain, 1e-5) << "frame " << i;
        ASSERT_EQ(mixed[(i + 14400) * 2 + 1], at(i + 14400)) << "mono goes to both sides";
    }
}

TEST_F(MediaHeadless, GeneratedIntroDecodesFrameByFrameOnTheManualClock) {
    const std::string intro = dataFile("intro.wmv");
    if (intro.empty())
        GTEST_SKIP() << "sample data not built (make data)";
    setHeadlessDecoding(true);
    Graph g;
    ASSERT_EQ(g.renderFile(intro), S_OK);
    int w = 0, h = 0;
    ASSERT_EQ(g.getVideoSize(&w, &h), S_OK);
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 300);
    ASSERT_EQ(g.setVideoWindow(Rect{0, 0, 800, 600}), S_OK);
    std::uint32_t topLeft = 0;
    // Overwritten by each frame, so after playback it holds the corner pixel of the last one
    // shown.
    g.setFrameObserver([&](const std::uint32_t* px, int, int, int) { topLeft = px[0]; });
    ASSERT_EQ(g.run(), S_OK);
    // One frame at 25 frames a second each pass.
    const Played played = playToTheEnd(g, 150, [](bool) { manualClock().advanceMillis(40); });
    // Four seconds of frames whose time stamps start a little after 0.
    EXPECT_TRUE(played.complete);
    // 100 frames of 40 ms make 4 s, or 100 clock moves. The first pass happens at time 0, before
    // any move, which gives at least 101; the late first time stamp can add a few more.
    EXPECT_GE(played.passes, 101);
    EXPECT_LE(played.passes, 104);
    EXPECT_EQ(g.framesPresented(), 100u); // every frame was shown, none twice
    // The sky at the top is a warm orange: opaque, more red than green than blue.
    EXPECT_EQ(topLeft >> 24, 0xFFu);
    EXPECT_GT((topLeft >> 16) & 0xFF, (topLeft >> 8) & 0xFF);
    EXPECT_GT((topLeft >> 8) & 0xFF, topLeft & 0xFF);
}

namespace {

class MediaReal : public ::testing::Test {
protected:
    void SetUp() override { selectBackend(Backend::Sdl); }
    void TearDown() override {
        // A test here installs a clock that is a local variable of its body, so the pointer must
        // not stay set for later tests.
        setClock(nullptr);
        selectBackend(Backend::Headless);
    }
    // As a member it is constructed before SetUp and destroyed after TearDown, so the dummy driver
    // is named for as long as the SDL backend is selected.
    testsupport::ScopedEnv driver{"SDL_AUDIODRIVER", "dummy"};
};

} // namespace

TEST_F(MediaReal, RenderingFailsForMissingAndUndecodableFiles) {
    TempDir dir;
    testsupport::writeFile(dir.file("noise.mp3"), std::string(3000, '\x5A'));
    testsupport::writeFile(dir.file("empty.wmv"), "");
    // A file that exists but holds no media is unsupported, even when it is empty. A directory
    // counts as not found, although its path exists.
    struct Case {
        std::string file;
        HRESULT want;
    } cases[] = {
        {dir.file("missing.mp3"), kErrorFileNotFound},
        {dir.file("noise.mp3"), kErrorUnsupported},
        {dir.file("empty.wmv"), kErrorUnsupported},
        {dir.path(), kErrorFileNotFound},
    };
    for (const auto& c : cases) {
        Graph g;
        EXPECT_EQ(g.renderFile(c.file), c.want) << c.file;
    }
}

TEST_F(MediaReal, GeneratedMusicAndIntroDecodeWithoutASoundCard) {
    const std::string music = dataFile("Musik/game.mp3");
    const std::string intro = dataFile("intro.wmv");
    if (music.empty() || intro.empty())
        GTEST_SKIP() << "sample data not built (make data)";
    {
        // Each graph has its own block, so the music graph is gone before the intro is rendered.
        Graph g;
        ASSERT_EQ(g.renderFile(music), S_OK);
        EXPECT_TRUE(g.hasAudio());
        EXPECT_FALSE(g.hasVideo());
        double length = 0;
        g.getDuration(&length);
        EXPECT_NEAR(length, 20.0, 0.5);
        ASSERT_EQ(g.setVolume(-693), S_OK);
        ASSERT_EQ(g.run(), S_OK);
        EXPECT_TRUE(g.waitForAudioDecoded(4800, 5000));
        GraphState st = GraphState::Stopped;
        g.getState(&st);
        EXPECT_EQ(st, GraphState::Running);
        EXPECT_EQ(g.stop(), S_OK);
    }
    {
        Graph g;
        ASSERT_EQ(g.renderFile(intro), S_OK);
        EXPECT_TRUE(g.hasAudio());
        EXPECT_TRUE(g.hasVideo());
        ASSERT_EQ(g.pause(), S_OK); // prepares while paused
        // The graph was never run, so audio arriving here shows that pausing alone starts the
        // decoding.
        EXPECT_TRUE(g.waitForAudioDecoded(1, 5000));
    }
}

TEST_F(MediaReal, IntroPlaysToItsEndInTheWindow) {
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs an X display (Xvfb)";
    const std::string intro = dataFile("intro.wmv");
    if (intro.empty())
        GTEST_SKIP() << "sample data not built (make data)";
    // The intro loop's pauses move this clock instead of waiting.
    ManualClock manual;
    // The clock is declared before the graph and therefore outlives it, as locals are destroyed in
    // reverse order.
    setClock(&manual);
    Graph g;
    ASSERT_EQ(g.renderFile(intro), S_OK);
    ASSERT_EQ(g.setVideoWindow(Rect{0, 0, 800, 600}), S_OK);
    ASSERT_EQ(g.run(), S_OK);
    const Played played = playToTheEnd(g, 100, [&](bool complete) {
        if (!complete)
            manual.sleep(100);
    });
    EXPECT_TRUE(played.complete);
    // Four seconds in moves of 100 ms take 40 moves. Each move spans 2.5 frames at 25 a second, so
    // frames may be passed over and only a lower bound is set on those presented.
    EXPECT_GE(played.passes, 40);
    EXPECT_LE(played.passes, 43);
    EXPECT_GE(g.framesPresented(), 40u);
    EXPECT_EQ(g.stop(), S_OK);
}
