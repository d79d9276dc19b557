// The hub: the settings folder, the settings file read and written, the generator's range and
// the order in which the single instances go.
#include "core/Engine.h"
#include "core/DSound.h"
#include "core/DataBounds.h"
#include "core/Node.h"
#include "core/SingleInstances.h"
#include "platform/backend/Backend.h"
#include "platform/base/CRuntime.h"
#include "platform/base/Files.h"
#include "platform/window/WindowSystem.h"
#include "support/GlobalStateTest.h"
#include "support/TestSupport.h"
#include "ui/Textmanager.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using testsupport::TempDir;

class EngineTest : public testsupport::GlobalStateTest, protected testsupport::ScratchFolders {
protected:
    EngineTest() : ScratchFolders("/fresh") {}
    void SetUp() override {
        GlobalStateTest::SetUp();
        testsupport::writeFile(work.file("Logs/.keep"), "");
    }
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

// The language files the settings list ("Sprache" / "Loaded_Files") are names from outside input.
// Each bad one is refused at once with a line naming it and the reason, the game keeps its own
// texts, and the entry is not written back; a good file after it in the list still loads. The
// folders are the program's own (main.cpp): the working folder and the settings folder.
TEST_F(EngineTest, LanguageFilesFromTheSettingsAreReadOnlyFromTheGamesFolders) {
    TempDir elsewhere;
    const std::string language =
        "<>\r\n \t</>\r\n<Texte>\r\n<SPRACHEN> \"ENGLISCH\" </SPRACHEN>\r\n<TEXTE>\r\n"
        "\t<Gruss> \"Hello\" </Gruss>\r\n</TEXTE>\r\n</Texte>\r\n";
    testsupport::writeFile(work.file("Menu/good.lng"), language);
    testsupport::writeFile(elsewhere.file("outside.lng"), language);
    std::filesystem::create_directories(work.file("Menu/folder.lng"));
    ASSERT_EQ(::mkfifo(work.file("Menu/pipe.lng").c_str(), 0600), 0);
    std::filesystem::create_symlink(elsewhere.file("outside.lng"), work.file("Menu/link.lng"));
    // One byte over the limit of every file the game reads (a sparse file: nothing of it is read).
    testsupport::writeFile(work.file("Menu/huge.lng"), "");
    std::filesystem::resize_file(work.file("Menu/huge.lng"), databounds::kLargestFileBytes + 1);

    struct Case {
        std::string entry;
        const char* reason;
    } cases[] = {
        {"/dev/zero", "it is outside the game's folders"},
        {"/proc/self/mem", "it is outside the game's folders"},
        {"Menu\\pipe.lng", "it is not a regular file"},
        {"Menu\\folder.lng", "it is a folder"},
        {elsewhere.file("outside.lng"), "it is outside the game's folders"},
        {"Menu\\huge.lng", "it is larger than 268435456 bytes"},
        {"Menu\\link.lng", "it is outside the game's folders"},
    };
    platform::setReadableFolders({".", Engine::getSettingsDir()});
    EngineLinks links;
    linkTextmanager(links);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        Engine::setLinks(links);
        const std::string settings = appData.path() + "/fresh/Dunewick/config.cfg";
        testsupport::writeFile(settings,
                               "<>\r\n \t</>\r\n<Config>\r\n<Sprache>\r\n\t<Aktive_Sprache> \"ENGLISCH\" "
                               "</Aktive_Sprache>\r\n\t<Loaded_Files> \"" +
                                   c.entry +
                                   "\" \"Menu\\good.lng\" </Loaded_Files>\r\n</Sprache>\r\n"
                                   "</Config>\r\n");
        Engine* hub = Engine::getInstance();
        hub->loadConfig();
        const Textmanager* texts = hub->getTextmanager();
        ASSERT_NE(texts, nullptr);
        EXPECT_FALSE(texts->isFileLoaded(c.entry));
        EXPECT_TRUE(texts->isFileLoaded("Menu\\good.lng"));
        ASSERT_NE(texts->getText("Gruss"), nullptr);
        EXPECT_EQ(*texts->getText("Gruss"), "Hello");
        ASSERT_TRUE(hub->saveConfig());
        const std::string written = testsupport::readFile(settings);
        EXPECT_EQ(written.find(c.entry), std::string::npos) << written;
        EXPECT_NE(written.find("Menu\\good.lng"), std::string::npos) << written;
        singleInstances::destroyAll();
        const std::string log = testsupport::readFile(work.file("Logs/Menu_Log.txt"));
        EXPECT_NE(log.find("Textfile not used!  " + c.entry + "  (" + c.reason +
                           "); the game's own texts are used"),
                  std::string::npos)
            << log;
    }
    platform::setReadableFolders({});
}

} // namespace
