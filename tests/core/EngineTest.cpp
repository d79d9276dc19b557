// The hub: the settings folder, the settings file read and written, the generator's range and
// the order in which the single instances go.
#include "core/Engine.h"
#include "core/DSound.h"
#include "core/Node.h"
#include "core/SingleInstances.h"
#include "platform/backend/Backend.h"
#include "platform/base/CRuntime.h"
#include "platform/base/Files.h"
#include "platform/window/WindowSystem.h"
#include "support/GlobalStateTest.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using testsupport::TempDir;

class EngineTest : public testsupport::GlobalStateTest {
protected:
    void SetUp() override {
        GlobalStateTest::SetUp();
        testsupport::writeFile(work.file("Logs/.keep"), "");
    }
    TempDir appData;
    TempDir work;
    testsupport::ScopedEnv env{"APPDATA", appData.path() + "/fresh"};
    testsupport::ScopedCwd cwd{work.path()};
};

TEST_F(EngineTest, FirstStartCreatesTheFolderAndWritesOnlyWhatTheServicesOwn) {
    Engine* hub = Engine::getInstance();
    EXPECT_EQ(Engine::getSettingsDir(), appData.path() + "/fresh\\Dunewick\\");
    EXPECT_TRUE(platform::directoryExists(appData.path() + "/fresh/Dunewick"));
    hub->loadConfig();
    ASSERT_NE(hub->getConfig(), nullptr);
    EXPECT_EQ(hub->getConfig()->getName(), "Config");
    EXPECT_EQ(hub->getDSound()->getMusicVolume(), 50.f);

    // A section added by hand is read but not written back; the volumes keep their values.
    testsupport::writeFile(
        appData.path() + "/fresh/Dunewick/config.cfg",
        "<>\r\n \t</>\r\n<Config>\r\n\t<Extra> \"1\" </Extra>\r\n\t<Musik>\r\n\t\t<Volume> "
        "\"37.5\" </Volume>\r\n\t</Musik>\r\n</Config>\r\n");
    singleInstances::destroyAll();
    hub = Engine::getInstance();
    hub->loadConfig();
    EXPECT_EQ(hub->getDSound()->getMusicVolume(), 37.f);
    ASSERT_TRUE(hub->saveConfig());
    const std::string written = testsupport::readFile(appData.path() + "/fresh/Dunewick/config.cfg");
    EXPECT_EQ(written.find("Extra"), std::string::npos);
    EXPECT_NE(written.find("<Volume> \"37.000000\" </Volume>"), std::string::npos);
}

TEST_F(EngineTest, RandomRangeSpansTheGeneratorInclusively) {
    platform::crtSrand(1);
    EXPECT_DOUBLE_EQ(Engine::randomRange(0, 32767), 41.0);
    EXPECT_DOUBLE_EQ(Engine::randomRange(0, 32767), 18467.0);
    EXPECT_DOUBLE_EQ(Engine::randomRange(5, 5), 5.0);
}

TEST_F(EngineTest, SingleInstancesGoInReverseOrderWithTheHubLast) {
    Engine::getInstance()->loadConfig();
    EXPECT_EQ(singleInstances::names(), (std::vector<std::string>{"Engine", "DSound", "DInput"}));
    singleInstances::destroyAll();
    EXPECT_FALSE(Engine::exists());
    const std::string log = testsupport::readFile(work.file("Logs/Logger_Log.txt"));
    // The logger's own shutdown lines close channel 0.
    EXPECT_NE(log.find("Logger::~Logger   Logger shutdown!"), std::string::npos);
    EXPECT_NE(log.rfind("Log geschlossen!Logs/Logger_Log.txt"), std::string::npos);
}

} // namespace
