// The music player on headless media graphs: every operation from every state (results and the
// state after), the volume curve, the end of the track and the focus pausing and resuming it.
#include "core/MusicPlayer.h"
#include "SoundTestSupport.h"
#include "core/DInput.h"
#include "platform/backend/headless/HeadlessMedia.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace soundtest;
namespace media = platform::media;
namespace win = platform::window;

// Puts a small file where the tests open their track; the headless graph accepts it although it
// holds no music.
class MusicTest : public HubFixture {
protected:
    void SetUp() override {
        HubFixture::SetUp();
        testsupport::writeFile(work.file("Musik/game.mp3"), "stands in for a track");
    }
    // A player brought into a state by the operations that lead there.
    void reach(MusicPlayer& p, int state) {
        // A player just constructed has no file, so there is nothing to do.
        if (state == MusicPlayer::kNoFile)
            return;
        // Opening leaves the player stopped, so kStopped needs no further step and kPaused is
        // reached from there without playing first.
        ASSERT_EQ(p.open("Musik\\game.mp3"), S_OK);
        if (state == MusicPlayer::kPaused) {
            ASSERT_EQ(p.pause(), S_OK);
        }
        if (state == MusicPlayer::kRunning) {
            ASSERT_EQ(p.play(), S_OK);
        }
        // A failed ASSERT leaves only this helper, not the calling test, which then goes on with a
        // player in the wrong state; look at the first failure reported.
        ASSERT_EQ(p.getState(), state);
    }
};

// Failure texts print an operation as its position here, from 0 for Play to 4 for Volume.
enum class Op { Play, Pause, Stop, Rewind, Volume };

// One row of the table: the state before, the operation, the result it returns and the state
// after. A refused operation has the same state in from and to.
struct StateCase {
    int from;
    Op op;
    HRESULT result;
    int to;
};

TEST_F(MusicTest, EachOperationIsAllowedOnlyInItsStates) {
    const HRESULT notPlayable = MusicPlayer::kErrorNotPlayable;
    const HRESULT notPausable = MusicPlayer::kErrorNotPausable;
    const HRESULT notStoppable = MusicPlayer::kErrorNotStoppable;
    const HRESULT notRewindable = MusicPlayer::kErrorNotRewindable;
    const HRESULT noVolume = MusicPlayer::kErrorNoVolume;
    const int none = MusicPlayer::kNoFile, stopped = MusicPlayer::kStopped, paused = MusicPlayer::kPaused,
              running = MusicPlayer::kRunning;
    // All twenty pairs of four states and five operations. A stopped player can be paused but not
    // stopped again, a running one cannot be played again, and a rewind ends in kStopped from each
    // state that has a file. A new state or operation needs its own rows here.
    const StateCase cases[] = {
        {none, Op::Play, notPlayable, none},      {stopped, Op::Play, S_OK, running},
        {paused, Op::Play, S_OK, running},        {running, Op::Play, notPlayable, running},
        {none, Op::Pause, notPausable, none},     {stopped, Op::Pause, S_OK, paused},
        {paused, Op::Pause, notPausable, paused}, {running, Op::Pause, S_OK, paused},
        {none, Op::Stop, notStoppable, none},     {stopped, Op::Stop, notStoppable, stopped},
        {paused, Op::Stop, S_OK, stopped},        {running, Op::Stop, S_OK, stopped},
        {none, Op::Rewind, notRewindable, none},  {stopped, Op::Rewind, S_OK, stopped},
        {paused, Op::Rewind, S_OK, stopped},      {running, Op::Rewind, S_OK, stopped},
        {none, Op::Volume, noVolume, none},       {stopped, Op::Volume, S_OK, stopped},
        {paused, Op::Volume, S_OK, paused},       {running, Op::Volume, S_OK, running},
    };
    for (const StateCase& c : cases) {
        // A fresh player for each row, so no state carries over from the row before.
        MusicPlayer p;
        reach(p, c.from);
        HRESULT r = S_OK;
        switch (c.op) {
        case Op::Play:
            r = p.play();
            break;
        case Op::Pause:
            r = p.pause();
            break;
        case Op::Stop:
            r = p.stop();
            break;
        case Op::Rewind:
            r = p.rewind();
            break;
        case Op::Volume:
            r = p.setVolume(30);
            break;
        }
        EXPECT_EQ(r, c.result) << "from " << c.from << " op " << int(c.op);
        EXPECT_EQ(p.getState(), c.to) << "from " << c.from << " op " << int(c.op);
    }
}

TEST_F(MusicTest, OpenStartsOverAndAMissingFileLeavesNoFile) {
    MusicPlayer p;
    reach(p, MusicPlayer::kRunning);
    // The failed open also drops the track that was running: state and file name are cleared, and
    // play is refused afterwards.
    EXPECT_EQ(p.open("Musik\\none.mp3"), media::kErrorFileNotFound);
    EXPECT_EQ(p.getState(), MusicPlayer::kNoFile);
    EXPECT_EQ(p.getFileName(), "");
    EXPECT_EQ(p.play(), MusicPlayer::kErrorNotPlayable);
    // The same player can be used again after the failure, and the name matches despite other case
    // and the other slash.
    EXPECT_EQ(p.open("musik/GAME.mp3"), S_OK);
    EXPECT_EQ(p.getState(), MusicPlayer::kStopped);

    // A graph that fails to start leaves the state alone.
    MusicPlayer q;
    media::setHeadlessRenderResult(media::kErrorUnsupported);
    EXPECT_EQ(q.open("Musik\\game.mp3"), media::kErrorUnsupported);
    EXPECT_EQ(q.getState(), MusicPlayer::kNoFile);
}

TEST_F(MusicTest, VolumeCurveInHundredthsOfADecibel) {
    // The values follow 1000 times the natural logarithm of percent / 100, cut toward zero: 75
    // gives -287.68 and so -287, 10 gives -2302.58 and so -2302. Zero and below give the floor of
    // -10000, and anything above 100 counts as 100.
    const std::pair<int, std::int32_t> curve[] = {{100, 0},    {50, -693},   {10, -2302}, {1, -4605},
                                                  {0, -10000}, {-5, -10000}, {150, 0},    {75, -287}};
    for (const auto& [percent, expected] : curve)
        EXPECT_EQ(MusicPlayer::volumeFromPercent(percent), expected) << percent;

    // Zero silences the running track without stopping it; raising it is heard at once.
    MusicPlayer p;
    reach(p, MusicPlayer::kRunning);
    // Forgets the calls made while opening and playing, so the counts below cover the volume
    // changes alone.
    media::clearHeadlessCalls();
    EXPECT_EQ(p.setVolume(0), S_OK);
    EXPECT_EQ(p.getState(), MusicPlayer::kRunning);
    EXPECT_EQ(p.setVolume(50), S_OK);
    // Starts at a value the curve never gives, so a getVolume that wrote nothing would be noticed.
    std::int32_t v = 1;
    EXPECT_EQ(p.getVolume(&v), S_OK);
    EXPECT_EQ(v, -693);
    const auto calls = media::headlessCalls();
    EXPECT_EQ(count(calls, "volume -10000"), 1);
    EXPECT_EQ(count(calls, "stop"), 0);
}

TEST_F(MusicTest, CompleteOnlyWhileRunningAtTheEnd) {
    MusicPlayer p;
    reach(p, MusicPlayer::kRunning);
    EXPECT_FALSE(p.isComplete());
    media::completeAllHeadless();
    EXPECT_TRUE(p.isComplete());

    MusicPlayer q;
    reach(q, MusicPlayer::kRunning);
    media::completeAllHeadless();
    // The track has reached its end, but isComplete also asks for the running state, so pausing
    // turns it false.
    q.pause();
    EXPECT_FALSE(q.isComplete());

    // The restart the front end makes: stop, open again, rewind, play.
    p.stop();
    p.open("Musik\\game.mp3");
    p.rewind();
    EXPECT_EQ(p.play(), S_OK);
    // The reopened track starts without the end reached before; otherwise the front end would
    // restart it again and again.
    EXPECT_FALSE(p.isComplete());
}

TEST_F(MusicTest, FocusPausesAndResumesWithTheMusicVolume) {
    startHub();
    MusicPlayer* p = hub->getMusicPlayer();
    reach(*p, MusicPlayer::kRunning);
    DInput* input = hub->getDInput();
    // The order matters: the first case leaves the player running, so the second sees KillFocus
    // really pause it. The other way round, the player would already be paused.
    const struct {
        float volume;
        int afterGain;
    } cases[] = {{50.f, MusicPlayer::kRunning}, {0.f, MusicPlayer::kPaused}};
    for (const auto& c : cases) {
        // Read when the focus returns: at 50 the track resumes, at 0 it stays paused.
        hub->getDSound()->musicVolume = c.volume;
        input->handleMessage(win::NoWindow, win::msg::KillFocus, 0, 0);
        EXPECT_EQ(p->getState(), MusicPlayer::kPaused);
        input->handleMessage(win::NoWindow, win::msg::SetFocus, 0, 0);
        EXPECT_EQ(p->getState(), c.afterGain) << c.volume;
    }
}

} // namespace
