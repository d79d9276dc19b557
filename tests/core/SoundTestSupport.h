#pragma once
// Byte builders for WAVE files, and a hub with a sound device on the headless
// backend, shared by the sound, music and intro tests.
#include "core/DSound.h"
#include "core/Engine.h"
#include "core/FrameTimer.h"
#include "core/SingleInstances.h"
#include "platform/audio/SoundDevice.h"
#include "platform/audio/WaveFormat.h"
#include "platform/backend/Backend.h"
#include "platform/backend/headless/HeadlessAudio.h"
#include "platform/backend/headless/HeadlessMedia.h"
#include "platform/media/Graph.h"
#include "platform/window/WindowSystem.h"
#include "support/ByteImages.h"
#include "support/GlobalStateTest.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace soundtest {

using testsupport::archiveImage;
using testsupport::chunk;
using testsupport::le16;
using testsupport::le32;
using testsupport::riff;

inline std::string formatBytes(const platform::audio::WaveFormat& f) {
    const auto b = f.toBytes();
    return {b.begin(), b.end()};
}

/// A PCM WAVE of the given samples (8-bit mono at 8000 Hz unless told otherwise).
inline std::string wav(const std::string& samples,
                       const platform::audio::WaveFormat& f = platform::audio::WaveFormat::pcm(1, 8000, 8)) {
    return riff("WAVE", chunk("fmt ", formatBytes(f)) + chunk("data", samples));
}

/// A working folder with a Logs folder, a settings folder and the hub with its settings read,
/// on the headless backend. The sound device is started by the test (startDevice).
class HubFixture : public testsupport::GlobalStateTest, protected testsupport::ScratchFolders {
protected:
    HubFixture() : ScratchFolders("/app") {}
    void SetUp() override {
        GlobalStateTest::SetUp();
        platform::audio::setHeadlessCreateResult(0);
        platform::audio::clearHeadlessCalls();
        platform::media::setHeadlessRenderResult(std::nullopt);
        platform::media::clearHeadlessCalls();
        testsupport::writeFile(work.file("Logs/.keep"), "");
    }
    void TearDown() override {
        GlobalStateTest::TearDown();
        platform::audio::setHeadlessCreateResult(0);
    }
    /// Writes config.cfg with the given text (cp1252, tree format) before the hub reads it.
    void writeConfig(const std::string& text) {
        testsupport::writeFile(appData.path() + "/app/Dunewick/config.cfg", text);
    }
    Engine* startHub() {
        hub = Engine::getInstance();
        hub->loadConfig();
        return hub;
    }
    DSound* startDevice() {
        if (!hub)
            startHub();
        DSound* ds = hub->getDSound();
        EXPECT_EQ(ds->initDSound(), S_OK);
        return ds;
    }
    /// One frame of the given length: the clock moves, the timer ticks, the queue runs.
    void frame(int millis) {
        platform::manualClock().advanceMillis(millis);
        hub->getFrameTimer()->tick();
        hub->getDSound()->update();
    }
    std::string log(int channel) const {
        static const char* const files[] = {"Logger_Log", "Profil_Log", "Textures_Log", "Fonts_Log",
                                            "D3D_Log",    "DInput_Log", "DSound_Log",   "Effects_Log",
                                            "Game_Log",   "Menu_Log"};
        return testsupport::readFile(work.file(std::string("Logs/") + files[channel] + ".txt"));
    }
    static int count(const std::vector<std::string>& lines, const std::string& prefix) {
        return int(std::count_if(lines.begin(), lines.end(),
                                 [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
    }

    Engine* hub = nullptr;
};

} // namespace soundtest
