// The sound service on the headless sound device: device start-up, the settings sections, the
// play queue's buffer rotation, repeats with intervals, delays on the scaled frame time, looping
// until stopAll and the per-frame buffer volume.
#include "SoundTestSupport.h"
#include "core/DSound.h"
#include "core/Node.h"
#include "platform/backend/headless/HeadlessAudio.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace soundtest;
namespace audio = platform::audio;

// 800 bytes of 8-bit mono at 8000 Hz: a tenth of a second.
const std::string kBeep = wav(std::string(800, '\x90'));

// Each test calls startDevice before loadBeep, because a sound cannot load without the device, and
// then moves time on with frame.
class SoundQueue : public HubFixture {
protected:
    // The manager outlives the queue's requests: the service goes first, in TearDown.
    Sound* loadBeep(int buffers) {
        // A second call within one test would replace the manager of the first.
        manager = std::make_unique<SoundManager>(buffers);
        testsupport::writeFile(work.file("Sound/beep.wav"), kBeep);
        const std::string name = "Sound\\beep.wav";
        // The request takes the name by address, so the string is a named local that lives until
        // getSound has returned.
        const SoundRequest request(&name, nullptr, nullptr);
        Sound* sound = manager->getSound(&request);
        EXPECT_NE(sound, nullptr);
        return sound;
    }
    // The index of the buffer slot a request plays (-1: none).
    static int slotOf(const PlayRequest& r, Sound* sound) {
        // current points into the sound's own buffer array, so the difference is the slot number;
        // it holds only when the request plays this very sound.
        return r.current ? int(r.current - sound->getBuffers()) : -1;
    }
    static bool playing(audio::SoundBuffer* b) {
        std::uint32_t status = 0;
        b->getStatus(&status);
        // Only the playing bit is tested, since the status word can carry other flags beside it.
        return (status & audio::kStatusPlaying) != 0;
    }
    // Counts from the last clearHeadlessCalls on, which is why tests clear the log just before the
    // part they measure.
    int plays() const { return count(audio::headlessCalls(), "play #"); }

    std::unique_ptr<SoundManager> manager;
};

// Slots are handed out downwards, 2, 1, 0, and the fourth play wraps round to 2, which is still
// sounding and has to be stopped first.
TEST_F(SoundQueue, FourPlaysOnThreeBuffersCutOffTheBufferNextInRotation) {
    DSound* ds = startDevice();
    Sound* sound = loadBeep(3);
    for (int i = 0; i < 4; ++i)
        ds->playSound(sound);
    // Leaves in the log only what the coming frame does to the buffers.
    audio::clearHeadlessCalls();
    frame(10);

    ASSERT_EQ(ds->countRequests(), 4);
    const auto& q = ds->getRequests();
    // The last queued goes first and takes the last buffer; the first queued finds none free.
    EXPECT_EQ(slotOf(*q[3], sound), 2);
    EXPECT_EQ(slotOf(*q[2], sound), 1);
    EXPECT_EQ(slotOf(*q[1], sound), 0);
    EXPECT_EQ(slotOf(*q[0], sound), 2);
    // The counter runs on past the number of buffers: four plays on three buffers give 4, not 1.
    EXPECT_EQ(sound->counter, 4);
    const std::string cut = "#" + std::to_string(sound->getBuffers()[2]->id());
    const auto calls = audio::headlessCalls();
    const auto stopAt = std::find(calls.begin(), calls.end(), "stop " + cut);
    ASSERT_NE(stopAt, calls.end());
    // The rewind has to follow the stop directly, or the new play would go on from where the cut
    // one had got to.
    EXPECT_EQ(*(stopAt + 1), "position " + cut + " 0");
    // Four starts on three buffers: slot 2 is started twice within the one frame.
    EXPECT_EQ(plays(), 4);

    // Both requests on buffer 2 end when it stops; the queue empties once every buffer ended.
    for (int i = 0; i < 12; ++i)
        frame(10);
    // Twelve frames of 10 ms make 120 ms, enough for the 100 ms beep to end and be noticed.
    EXPECT_EQ(ds->countRequests(), 0);
}

TEST_F(SoundQueue, RepeatsWaitTheirIntervalAfterEachEnd) {
    DSound* ds = startDevice();
    Sound* sound = loadBeep(2);
    // Volume 100, three plays, no delay and half a second between plays. The queue takes the
    // request over; the test never deletes it.
    ds->queueRequest(new PlayRequest(sound, 100, 3, 0.0, 0.5, false));
    audio::clearHeadlessCalls();

    std::vector<int> starts;
    // The limit of 3000 ms ends the loop should the queue never empty; three beeps and two pauses
    // need about 3 * 100 + 2 * 500 = 1300 ms.
    for (int t = 0; t <= 3000 && ds->countRequests() > 0; t += 20) {
        const int before = plays();
        frame(20);
        // A start is noted with the time before its frame. That shifts every entry alike, and only
        // differences are compared below.
        if (plays() > before)
            starts.push_back(t);
    }
    EXPECT_EQ(ds->countRequests(), 0);
    ASSERT_EQ(starts.size(), 3u);
    for (std::size_t i = 1; i < starts.size(); ++i) {
        // A tenth of a second of sound, half a second of pause, a frame or two to notice each.
        EXPECT_GE(starts[i] - starts[i - 1], 600);
        // 600 ms of beep and pause plus four frames of 20 ms.
        EXPECT_LE(starts[i] - starts[i - 1], 680);
    }
}

TEST_F(SoundQueue, DelayRunsOnlyWhileTheTimerRuns) {
    DSound* ds = startDevice();
    Sound* sound = loadBeep(1);
    // A paused timer gives a scaled frame time of 0 while the clock itself moves on.
    hub->getFrameTimer()->setPaused(true);
    ds->queueRequest(new PlayRequest(sound, 100, 1, 2.0, 0.0, false));
    audio::clearHeadlessCalls();
    for (int i = 0; i < 150; ++i)
        frame(20);
    // 150 frames of 20 ms are 3000 ms of clock time, longer than the delay of 2.0 seconds, yet
    // none of it counted.
    EXPECT_EQ(plays(), 0);
    EXPECT_EQ(ds->countRequests(), 1);

    hub->getFrameTimer()->setPaused(false);
    int startedAfter = 0;
    // Counting starts at 20 so that t already includes the frame about to run.
    for (int t = 20; t <= 3000 && plays() == 0; t += 20) {
        frame(20);
        startedAfter = t;
    }
    // 100 frames of 20 ms use up the 2.0 seconds exactly; had any paused time counted, the start
    // would come earlier.
    EXPECT_EQ(startedAfter, 2000);
}

TEST_F(SoundQueue, LoopingRequestLivesUntilStopAll) {
    DSound* ds = startDevice();
    Sound* sound = loadBeep(1);
    ds->playSoundLooped(sound);
    for (int i = 0; i < 100; ++i)
        frame(50);
    // 100 frames of 50 ms are 5 seconds, fifty times the length of the beep.
    ASSERT_EQ(ds->countRequests(), 1);
    audio::SoundBuffer* buffer = sound->getBuffers()[0].get();
    EXPECT_TRUE(playing(buffer));
    // The buffer does the looping itself; the queue does not start it again at each end.
    EXPECT_EQ(plays(), 1);

    ds->stopAll();
    EXPECT_EQ(ds->countRequests(), 0);
    EXPECT_FALSE(playing(buffer));
    // Starts at 1 so that the 0 expected below must come from the buffer.
    std::uint32_t position = 1;
    buffer->getCurrentPosition(&position, nullptr);
    EXPECT_EQ(position, 0u);
}

TEST_F(SoundQueue, BufferVolumeFollowsRequestAndSoundVolumeEveryFrame) {
    struct Case {
        int request;
        float sound;
        std::int32_t expected;
    };
    // The two percentages multiply and the product runs linearly from -3000 to 0. For 50 and 50
    // that is 25 %, so -3000 + 30 * 25 = -2250.
    const Case cases[] = {{100, 100.f, 0},    {100, 50.f, -1500}, {50, 50.f, -2250},
                          {10, 100.f, -2700}, {0, 100.f, -3000},  {100, 33.3f, -2001}};
    DSound* ds = startDevice();
    Sound* sound = loadBeep(1);
    for (const Case& c : cases) {
        // Back to full volume, as the case before left its own level behind.
        ds->soundVolume = 100.f;
        PlayRequest* r = new PlayRequest(sound, c.request, 1, 0.0, 0.0, true);
        ds->queueRequest(r);
        frame(10);
        // Changed while the request is already playing, so a lower level can reach the buffer only
        // if the next frame sets the volume again.
        ds->soundVolume = c.sound;
        frame(10);
        std::int32_t volume = 1;
        sound->getBuffers()[0]->getVolume(&volume);
        EXPECT_EQ(volume, c.expected) << c.request << " % at sound " << c.sound;
        // The formula alone, without queue or device, has to agree with what the buffer was given.
        EXPECT_EQ(PlayRequest::bufferVolume(c.request, c.sound), c.expected);
        // Frees the only buffer for the next case.
        ds->stopAll();
    }
}

TEST_F(SoundQueue, NothingIsQueuedAtSoundVolumeZeroOrWithoutDevice) {
    DSound* ds = startDevice();
    Sound* sound = loadBeep(1);
    ds->soundVolume = 0.f;
    ds->playSound(sound);
    ds->playSoundLooped(sound);
    ds->queueRequest(new PlayRequest(sound, 100, 1, 0.0, 0.0, false));
    EXPECT_EQ(ds->countRequests(), 0);

    // With the volume up again, the null sound is the only reason left to refuse.
    ds->soundVolume = 100.f;
    ds->playSound(nullptr);
    EXPECT_EQ(ds->countRequests(), 0);
    // Now sound and volume would both do, and only the device is missing.
    ds->releaseDevice();
    ds->playSound(sound);
    EXPECT_EQ(ds->countRequests(), 0);
}

TEST_F(SoundQueue, FailedDeviceStartKeepsTheConfiguredVolumeAndStaysSilent) {
    writeConfig("<>\r\n \t</>\r\n<Config>\r\n\t<Sound>\r\n\t\t<Volume> \"80\" "
                "</Volume>\r\n\t</Sound>\r\n</Config>\r\n");
    // startHub rather than startDevice, which expects the device to start.
    startHub();
    // Has to be set before initDSound, where the device is created.
    audio::setHeadlessCreateResult(audio::kErrorNoDevice);
    DSound* ds = hub->getDSound();
    EXPECT_EQ(ds->initDSound(), E_FAIL);
    EXPECT_TRUE(ds->initFailed);
    EXPECT_EQ(ds->soundVolume, 80.f);
    // Channel 6 is DSound_Log in the fixture's list of files.
    EXPECT_NE(log(6).find("DSound::initDSound   DirectSound konnte nicht erstellt werden!"),
              std::string::npos);

    // Sounds cannot load and nothing plays, but the player's setting is written back unchanged.
    testsupport::writeFile(work.file("Sound/beep.wav"), kBeep);
    SoundManager manager(1);
    const std::string name = "Sound\\beep.wav";
    const SoundRequest request(&name, nullptr, nullptr);
    EXPECT_EQ(manager.getSound(&request), nullptr);
    EXPECT_NE(log(6).find("Sound nicht geladen geladen weil kein d_sound initialisiert:  Sound\\beep.wav"),
              std::string::npos);
    ASSERT_TRUE(hub->saveConfig());
    const std::string written = testsupport::readFile(appData.path() + "/app/Dunewick/config.cfg");
    // The 80 read from the settings comes back with six decimals.
    EXPECT_NE(written.find("<Volume> \"80.000000\" </Volume>"), std::string::npos) << written;
}

TEST_F(SoundQueue, SettingsAreReadAsIntegersAndBufferCountIsWithinItsBounds) {
    struct Case {
        const char* sound;
        const char* musik;
        float soundVolume;
        float musicVolume;
        int buffers;
        // Null means that no clamping may be logged at all.
        const char* clampLine;
    };
    // Volumes are cut to whole numbers, not rounded: 55.9 gives 55 and 12.5 gives 12. The buffer
    // count is held within 1 to 64, and a number too large for an int becomes 2147483647 before it
    // is clamped.
    const Case cases[] = {
        {"<Volume> \"55.900000\" </Volume><P_Sounds> \"4\" </P_Sounds>", "<Volume> \"12.5\" </Volume>", 55.f,
         12.f, 4, nullptr},
        {"<P_Sounds> \"0\" </P_Sounds>", "", 100.f, 50.f, 1, "P_Sounds 0 clamped to 1"},
        {"<P_Sounds> \"-3\" </P_Sounds>", "", 100.f, 50.f, 1, "P_Sounds -3 clamped to 1"},
        {"<P_Sounds> \"64\" </P_Sounds>", "", 100.f, 50.f, 64, nullptr},
        // Every sound would be loaded that many times over.
        {"<P_Sounds> \"1000000\" </P_Sounds>", "", 100.f, 50.f, 64, "P_Sounds 1000000 clamped to 64"},
        {"<P_Sounds> \"100000000\" </P_Sounds>", "", 100.f, 50.f, 64, "P_Sounds 100000000 clamped to 64"},
        {"<P_Sounds> \"99999999999\" </P_Sounds>", "", 100.f, 50.f, 64, "P_Sounds 2147483647 clamped to 64"},
        // Keys without a value keep their defaults.
        {"<Volume> </Volume><P_Sounds> </P_Sounds>", "<Volume> </Volume>", 100.f, 50.f, 15, nullptr},
    };
    for (const Case& c : cases) {
        // Without this, startHub would return the hub of the case before with its old settings.
        // The check that nothing was clamped also needs a log free of earlier cases' lines.
        singleInstances::destroyAll();
        writeConfig(std::string("<>\r\n \t</>\r\n<Config>\r\n<Sound>") + c.sound + "</Sound>\r\n<Musik>" +
                    c.musik + "</Musik>\r\n</Config>\r\n");
        DSound* ds = startHub()->getDSound();
        EXPECT_EQ(ds->soundVolume, c.soundVolume) << c.sound;
        EXPECT_EQ(ds->musicVolume, c.musicVolume) << c.musik;
        EXPECT_EQ(ds->soundBuffers, c.buffers) << c.sound;
        // The manager gets the clamped count, not the one from the file.
        EXPECT_EQ(ds->getSoundManager()->getBuffersPerSound(), c.buffers);
        if (c.clampLine)
            EXPECT_NE(log(6).find(std::string("DSound::DSound   ") + c.clampLine), std::string::npos)
                << log(6);
        else
            EXPECT_EQ(log(6).find("clamped"), std::string::npos) << log(6);
    }
}

TEST_F(SoundQueue, SavedSectionsKeepSixDecimals) {
    // Saving needs no started device, only the hub's service.
    DSound* ds = startHub()->getDSound();
    ds->soundVolume = 37.5f;
    ds->musicVolume = 0.f;
    Node root("Config");
    ds->saveConfig(&root);
    EXPECT_EQ(root.getChild(0, "Sound")->getChild(0, "Volume")->getText(0, ""), "37.500000");
    // The default count of 15, written as a plain integer unlike the volumes.
    EXPECT_EQ(root.getChild(0, "Sound")->getChild(0, "P_Sounds")->getText(0, ""), "15");
    // A volume of 0 is written out like any other, not left out.
    EXPECT_EQ(root.getChild(0, "Musik")->getChild(0, "Volume")->getText(0, ""), "0.000000");
}

} // namespace
