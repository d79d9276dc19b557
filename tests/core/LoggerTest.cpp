/*
 * Runs loggers in a temporary working folder under a clock the tests set, then reads the channel
 * files back and compares their text. The fixture supplies folder and clock, and a test that wants
 * files makes the Logs folder before it constructs a logger. The inner scopes matter, because
 * destroying the logger writes the last lines and closes the channels.
 */
#include "core/Logger.h"
#include "platform/base/Clock.h"
#include "platform/base/Files.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sstream>
#include <vector>

using testsupport::readFile;
using testsupport::TempDir;

namespace {

// A working folder with (or without) "Logs" and a manual clock at a set local time.
class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override { platform::setClock(&clock); }
    // The platform holds a pointer to the fixture's clock, so it must be taken out before that
    // member is destroyed.
    void TearDown() override { platform::setClock(nullptr); }

    void makeLogsFolder() { ASSERT_TRUE(platform::createDirectories(dir.file("Logs"))); }
    std::string log(int channel) const {
        return readFile(dir.file(std::string(Logger::channelPath(channel))));
    }

    // Must stay above cwd, whose initialiser takes its path; destruction runs in reverse, so cwd
    // goes first.
    TempDir dir;
    testsupport::ScopedCwd cwd{dir.path()};
    platform::ManualClock clock;
};

// Splits at CR LF and drops what follows the last pair: "a\r\nb" gives only "a".
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t pos; (pos = text.find("\r\n", start)) != std::string::npos; start = pos + 2)
        out.push_back(text.substr(start, pos - start));
    return out;
}

} // namespace

TEST_F(LoggerTest, LinesCarryTheLocalTimeWithoutZeroFill) {
    makeLogsFolder();
    struct Case {
        platform::LocalTime time;
        const char* line;
    } cases[] = {
        {{9, 5, 3, 42}, "9:5:3:42 :     MainMenu::startGame   starte spiel!\r\n"},
        {{12, 0, 0, 5}, "12:0:0:5 :     MainMenu::startGame   starte spiel!\r\n"},
        {{23, 59, 59, 999}, "23:59:59:999 :     MainMenu::startGame   starte spiel!\r\n"},
    };
    Logger logger;
    std::string expected;
    for (const auto& c : cases) {
        clock.setLocalTimeBase(c.time);
        logger.log(9, 2, "MainMenu::startGame   starte spiel!");
        expected += c.line;
        // Written through at once: the file holds the line while the logger still runs.
        EXPECT_EQ(log(9), expected);
    }
}

TEST_F(LoggerTest, WithoutTheLogsFolderNothingIsWrittenOrCreated) {
    {
        Logger logger;
        logger.log(8, 0, "Engine::run   nothing to see");
    }
    EXPECT_FALSE(platform::directoryExists("Logs"));
    EXPECT_FALSE(platform::fileExists("Logs/Game_Log.txt"));
}

TEST_F(LoggerTest, ChannelsOutsideTheTenAreDropped) {
    makeLogsFolder();
    {
        Logger logger;
        // -1 and 10 lie just outside the range 0 to 9.
        for (int channel : {-1, 10, 1000})
            logger.log(channel, 0, "stray");
        logger.log(1, 0, "kept");
    }
    for (int channel = 0; channel < Logger::kChannelCount; ++channel)
        EXPECT_EQ(log(channel).find("stray"), std::string::npos) << channel;
    EXPECT_NE(log(1).find("kept"), std::string::npos);
}

TEST_F(LoggerTest, StartEmptiesAndShutdownClosesChannelNineFirst) {
    makeLogsFolder();
    {
        Logger first;
        first.log(4, 0, "D3D::init   from the first run");
    }
    clock.setLocalTimeBase({1, 2, 3, 4});
    {
        Logger second;
        // The new logger has already emptied the file that held the first run's line.
        EXPECT_EQ(log(4), "");
        EXPECT_EQ(log(0), "");
    }
    // Channel 0 receives the shutdown line and then one closing line for each channel, eleven in
    // all; it closes last and so can record its own closing.
    const std::vector<std::string> got = lines(log(0));
    std::vector<std::string> want = {"1:2:3:4 :     Logger::~Logger   Logger shutdown!"};
    for (int channel = 9; channel >= 0; --channel)
        want.push_back("1:2:3:4 :     Log::~Log   Log geschlossen!" +
                       std::string(Logger::channelPath(channel)));
    EXPECT_EQ(got, want);
    // A literal check, so that channel 9's place and path don't rest on channelPath alone.
    EXPECT_EQ(want[1], "1:2:3:4 :     Log::~Log   Log geschlossen!Logs/Menu_Log.txt");
}
