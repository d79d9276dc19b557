#pragma once
// Byte builders for WAVE files and archives, and a hub with a sound device on the headless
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
#include "support/GlobalStateTest.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace soundtest {

inline std::string le16(std::uint16_t v) {
    return std::string{char(v & 0xFF), char(v >> 8)};
}

inline std::string le32(std::uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[i] = char((v >> (8 * i)) & 0xFF);
    return s;
}

/// A chunk declaring `declared` bytes (by default its real size), with its pad byte.
inline std::string chunk(const char* id, const std::string& data, std::int64_t declared = -1) {
    std::string s = std::string(id, 4) + le32(std::uint32_t(declared < 0 ? data.size() : declared)) + data;
    if (data.size() & 1)
        s += '\0';
    return s;
}

inline std::string riff(const char* form, const std::string& children) {
    return chunk("RIFF", std::string(form, 4) + children);
}

inline std::string formatBytes(const platform::audio::WaveFormat& f) {
    const auto b = f.toBytes();
    return {b.begin(), b.end()};
}

/// A PCM WAVE of the given samples (8-bit mono at 8000 Hz unless told otherwise).
inline std::string wav(const std::string& samples,
                       const platform::audio::WaveFormat& f = platform::audio::WaveFormat::pcm(1, 8000, 8)) {
    return riff("WAVE", chunk("fmt ", formatBytes(f)) + chunk("data", samples));
}

/// An archive holding the members (name, bytes) in order.
inline std::string gob(const std::vector<std::pair<std::string, std::string>>& members) {
    std::string table;
    std::string body;
    const std::uint32_t first = 8 + 268 * std::uint32_t(members.size());
    for (const auto& [name, bytes] : members) {
        std::string entry = le32(first + std::uint32_t(body.size())) + le32(std::uint32_t(bytes.size()));
        std::string field(260, '\0');
        std::copy(name.begin(), name.end(), field.begin());
        table += entry + field;
        body += bytes;
    }
    return std::string("GOB\0", 4) + le32(std::uint32_t(members.size())) + table + body;
}

/// A working folder with a Logs folder, a settings folder and the hub with its settings read,
/// on the headless backend. The sound device is started by the test (startDevice).
class HubFixture : public testsupport::GlobalStateTest {
protected:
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

    testsupport::TempDir appData;
    testsupport::TempDir work;
    testsupport::ScopedEnv env{"APPDATA", appData.path() + "/app"};
    testsupport::ScopedCwd cwd{work.path()};
    Engine* hub = nullptr;
};

} // namespace soundtest
