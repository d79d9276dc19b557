#include "platform/base/CRuntime.h"
#include "platform/base/Clock.h"
#include "platform/base/Files.h"
#include "platform/base/Result.h"
#include "platform/base/Text.h"
#include "platform/base/Types.h"
#include "support/TestSupport.h"

#include <clocale>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;
using testsupport::TempDir;

TEST(CRuntime, RandFollowsTheGamesGenerator) {
    crtSrand(1);
    EXPECT_EQ(crtRand(), 41);
    EXPECT_EQ(crtRand(), 18467);
    EXPECT_EQ(crtRand(), 6334);
    crtSrand(1);
}

TEST(CRuntime, NumbersUseTheCLocaleWhateverTheUserChose) {
    // A locale with a decimal comma must not change parsing or formatting.
    const char* old = std::setlocale(LC_ALL, nullptr);
    std::string saved = old ? old : "C";
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    EXPECT_DOUBLE_EQ(cAtof("1.5"), 1.5);
    EXPECT_EQ(formatC("%f", 0.25), "0.250000");
    std::setlocale(LC_ALL, saved.c_str());

    struct Case {
        const char* in;
        int want;
    } cases[] = {{"  42abc", 42}, {"-7", -7}, {"abc", 0}, {"", 0}, {"99999999999", 2147483647}, {"3.9", 3}};
    for (const auto& c : cases)
        EXPECT_EQ(cAtoi(c.in), c.want) << c.in;
}

TEST(CRuntime, FormatIntoCutsAtTheBufferSize) {
    char buf[6];
    EXPECT_EQ(formatInto(buf, sizeof buf, "%s", "abcdefgh"), 5);
    EXPECT_STREQ(buf, "abcde");
}

// The closing half of a begin/end pair: only an open state is closed, and a call that finds none
// open answers the owner's own code and leaves the state closed.
TEST(Result, ClosingCallClearsOnlyAnOpenState) {
    struct Case {
        bool open;
        HRESULT notOpen;
        HRESULT result;
    };
    for (const Case& c :
         {Case{true, E_FAIL, S_OK}, Case{false, E_FAIL, E_FAIL}, Case{false, S_FALSE, S_FALSE}}) {
        bool open = c.open;
        EXPECT_EQ(closeIfOpen(open, c.notOpen), c.result) << "open " << c.open << ", not open " << c.notOpen;
        EXPECT_FALSE(open);
    }
}

TEST(Text, Cp1252RoundTripsThroughUtf8) {
    const std::string cp = "S\xC4TTIGUNG \x80 \xDF"; // SÄTTIGUNG € ß
    const std::string utf8 = cp1252ToUtf8(cp);
    EXPECT_EQ(utf8, "S\xC3\x84TTIGUNG \xE2\x82\xAC \xC3\x9F");
    EXPECT_EQ(utf8ToCp1252(utf8), cp);
    EXPECT_EQ(toLowerCp1252("GEB\xC4UDE"), "geb\xE4ude");
}

TEST(Text, AsciiFoldingLeavesOtherBytesAlone) {
    EXPECT_EQ(toLowerAscii("CAF\xC9.X"), "caf\xC9.x"); // CAFÉ.X: the É stays a capital
    EXPECT_TRUE(equalsNoCaseAscii("Folder\\Name.TXT", "folder\\name.txt"));
    EXPECT_FALSE(equalsNoCaseAscii("\xC4", "\xE4")); // Ä, ä
    EXPECT_TRUE(equalsNoCase("\xC4", "\xE4"));       // while the cp1252 comparison folds them
    EXPECT_FALSE(equalsNoCaseAscii("abc", "abcd"));
}

TEST(Clock, ManualClockMovesOnlyWhenTold) {
    ManualClock c;
    EXPECT_EQ(c.performanceCounter(), 0);
    c.sleep(15);
    EXPECT_EQ(c.tickCount(), 15u);
    c.setPresentStepMillis(16.5);
    c.onPresent();
    EXPECT_EQ(c.performanceCounter(), 31500);
    c.setTickBase(0xFFFFFFF0u);
    EXPECT_EQ(c.tickCount(), 0xFFFFFFF0u + 31u); // wraps
    c.setLocalTimeBase({23, 59, 59, 990});
    const LocalTime t = c.localTime(); // 990 + 31 ms later: past midnight
    EXPECT_EQ(t.hour, 0);
    EXPECT_EQ(t.second, 0);
    EXPECT_EQ(t.millisecond, 21);
}

TEST(Files, ResolverIgnoresCaseAndSeparators) {
    TempDir dir;
    testsupport::writeFile(dir.file("Game/LevelData/Objekte.cfg"), "x");
    const std::string base = dir.path();
    const std::string cases[] = {
        base + "/Game/LevelData/Objekte.cfg",
        base + "\\game\\leveldata\\objekte.CFG",
        base + "//GAME\\\\LevelData//objekte.cfg",
    };
    for (const auto& p : cases) {
        EXPECT_EQ(resolvePath(p), base + "/Game/LevelData/Objekte.cfg") << p;
        EXPECT_TRUE(fileExists(p)) << p;
    }
    // A missing name keeps its spelling under the matched folders.
    EXPECT_EQ(resolvePath(base + "\\GAME\\neu.cfg"), base + "/Game/neu.cfg");
    EXPECT_EQ(normalizePath("\\Menu\\\\x.png", true), "Menu/x.png");
    // Archive member names take the other separator the same way, runs of either kind as one.
    EXPECT_EQ(withSeparator("Game\\/\\LevelData//x.cfg", '\\'), "Game\\LevelData\\x.cfg");
    EXPECT_EQ(withSeparator("\\\\Menu/\\x.png\\", '/'), "/Menu/x.png/");
}

TEST(Files, TextModeConvertsLineEnds) {
    TempDir dir;
    testsupport::writeFile(dir.file("a.txt"), "one\r\ntwo\r\rthree\n");
    File f;
    ASSERT_TRUE(f.open(dir.file("a.txt"), "r"));
    char buf[64] = {};
    const std::size_t n = f.read(buf, sizeof buf);
    EXPECT_EQ(std::string(buf, n), "one\ntwo\r\rthree\n");
    f.close();

    ASSERT_TRUE(f.open(dir.file("b.txt"), "w"));
    f.writeString("x\ny\n");
    f.close();
    EXPECT_EQ(testsupport::readFile(dir.file("b.txt")), "x\r\ny\r\n");
}

TEST(Files, AtomicReplaceKeepsTheOldFileOnACrash) {
    TempDir dir;
    const std::string p = dir.file("profil.prf");
    ASSERT_TRUE(writeFileAtomic(p, "old"));
    AtomicWriter::simulateCrashBeforeRename(true);
    EXPECT_FALSE(writeFileAtomic(p, "new"));
    AtomicWriter::simulateCrashBeforeRename(false);
    EXPECT_EQ(testsupport::readFile(p), "old");
    ASSERT_TRUE(writeFileAtomic(p, "new\n", true));
    EXPECT_EQ(testsupport::readFile(p), "new\r\n");
}

TEST(Files, CreateDirectoriesMakesMissingParents) {
    TempDir dir;
    EXPECT_TRUE(createDirectories(dir.file("a/b/c")));
    EXPECT_TRUE(directoryExists(dir.file("A/B/C")));
}

// Names that came from outside input: each refused at once with its reason, none of them read
// (a FIFO without a writer or a device would hold a plain open or read for ever).
TEST(Files, ConfinedReadsTakeRegularFilesInsideTheFoldersUpToTheLimit) {
    TempDir game;
    TempDir elsewhere;
    testsupport::writeFile(game.file("Data/Ok.txt"), "a\r\nb");
    testsupport::writeFile(game.file("Data/limit.txt"), std::string(100, 'x'));
    testsupport::writeFile(game.file("Data/over.txt"), std::string(101, 'x'));
    testsupport::writeFile(elsewhere.file("outside.txt"), "x");
    std::filesystem::create_directories(game.file("Data/folder.txt"));
    ASSERT_EQ(::mkfifo(game.file("Data/pipe.txt").c_str(), 0600), 0);
    std::filesystem::create_symlink(elsewhere.file("outside.txt"), game.file("Data/out.txt"));
    std::filesystem::create_symlink(game.file("Data/Ok.txt"), game.file("Data/in.txt"));
    setReadableFolders({game.path()});

    using S = FileReadResult::Status;
    struct Case {
        std::string path;
        S status;
        const char* error; // "" when read
        std::string bytes = "";
    } cases[] = {
        {game.file("data/ok.TXT"), S::Read, "", "a\nb"},
        {game.file("Data/in.txt"), S::Read, "", "a\nb"}, // a link that stays inside
        {game.file("Data/limit.txt"), S::Read, "", std::string(100, 'x')},
        {game.file("Data/over.txt"), S::Unreadable, "is larger than 100 bytes"},
        {game.file("Data/folder.txt"), S::Unreadable, "is a folder"},
        {game.file("Data/pipe.txt"), S::Unreadable, "is not a regular file"},
        {game.file("Data/out.txt"), S::Unreadable, "is outside the game's folders"},
        {game.file("Data/../../") + std::filesystem::path(elsewhere.path()).filename().string() +
             "/outside.txt",
         S::Unreadable, "is outside the game's folders"},
        {elsewhere.file("outside.txt"), S::Unreadable, "is outside the game's folders"},
        {"/dev/zero", S::Unreadable, "is outside the game's folders"},
        {"/proc/self/mem", S::Unreadable, "is outside the game's folders"},
        {game.file("Data/none.txt"), S::Missing, ""},
    };
    for (const Case& c : cases) {
        const FileReadResult r = readConfinedFile(c.path, 100, true);
        EXPECT_EQ(r.status, c.status) << c.path;
        EXPECT_EQ(r.error, c.error) << c.path;
        EXPECT_EQ(std::string(r.bytes.begin(), r.bytes.end()), c.bytes) << c.path;
    }

    // Without folders only the file kinds and the limit hold; a kernel file that says it is empty
    // is still cut at the limit, and a device is never read.
    setReadableFolders({});
    EXPECT_EQ(readConfinedFile("/proc/self/maps", 16).error, "is larger than 16 bytes");
    EXPECT_EQ(readConfinedFile("/dev/zero", 1u << 30).error, "is not a regular file");
    EXPECT_EQ(readConfinedFile(elsewhere.file("outside.txt"), 1).status, S::Read);

    // The plain readers refuse the FIFO without waiting for a writer as well.
    File f;
    EXPECT_FALSE(f.open(game.file("Data/pipe.txt"), "rb"));
    EXPECT_FALSE(f.open(game.file("Data/folder.txt"), "r"));
    EXPECT_EQ(readFileChecked(game.file("Data/pipe.txt"), 1u << 30).error, "is not a regular file");
    // A kernel file that says it is empty is cut at the limit there too, and said to be too large.
    const FileReadResult maps = readFileChecked("/proc/self/maps", 16);
    EXPECT_EQ(maps.error, "is larger than 16 bytes");
    EXPECT_TRUE(maps.tooLarge);
    EXPECT_TRUE(maps.bytes.empty());
    EXPECT_FALSE(readFileBytes(game.file("Data/pipe.txt")).has_value());
}

// A relative readable folder is the working folder of each read, whichever folder the process
// has moved to since the last, and a readable folder made after a read counts from then on.
TEST(Files, ConfinedReadsFollowTheWorkingFolderAndFoldersMadeLater) {
    TempDir a;
    TempDir b;
    testsupport::writeFile(a.file("in.txt"), "a");
    testsupport::writeFile(b.file("in.txt"), "b");
    const std::filesystem::path before = std::filesystem::current_path();
    setReadableFolders({".", b.file("later")});
    auto read = [](const std::string& path) {
        const FileReadResult r = readConfinedFile(path, 10);
        return r.error.empty() ? std::string(r.bytes.begin(), r.bytes.end()) : r.error;
    };
    const std::string outside = "is outside the game's folders";

    std::filesystem::current_path(a.path());
    EXPECT_EQ(read("in.txt"), "a");
    EXPECT_EQ(read(b.file("in.txt")), outside);
    std::filesystem::current_path(b.path());
    EXPECT_EQ(read("in.txt"), "b");
    EXPECT_EQ(read(a.file("in.txt")), outside);
    testsupport::writeFile(b.file("later/x.txt"), "x");
    std::filesystem::current_path(a.path());
    EXPECT_EQ(read(b.file("later/x.txt")), "x");
    EXPECT_EQ(read(b.file("in.txt")), outside);

    // The same working folder throughout: "later" is made between two reads.
    setReadableFolders({".", a.file("made")});
    EXPECT_EQ(read("in.txt"), "a");
    testsupport::writeFile(a.file("made/y.txt"), "y");
    EXPECT_EQ(read(a.file("made/y.txt")), "y");

    std::filesystem::current_path(before);
    setReadableFolders({});
}

TEST(Environment, AppDataFallsBackToXdg) {
    {
        testsupport::ScopedEnv a("APPDATA", "/tmp/appdata");
        EXPECT_EQ(expandEnvironment("%APPDATA%\\Dunewick"), "/tmp/appdata\\Dunewick");
    }
    ::unsetenv("APPDATA");
    testsupport::ScopedEnv x("XDG_DATA_HOME", "/tmp/xdg");
    EXPECT_EQ(expandEnvironment("%APPDATA%/Dunewick"), "/tmp/xdg/Dunewick");
    EXPECT_EQ(expandEnvironment("%NO_SUCH_THING_HERE%"), "%NO_SUCH_THING_HERE%");
}

TEST(Matrix, TransformationScalesRotatesAndTranslates) {
    const Vec2 scale{2, 2}, centre{10, 0}, pos{100, 50};
    const Matrix m = transformation2D(nullptr, 0, &scale, &centre, float(M_PI / 2), &pos);
    // (10, 0) is the rotation centre: it stays, then moves by the translation.
    Vec2 p = m.transformPoint(5, 0); // scaled to (10, 0)
    EXPECT_NEAR(p.x, 110, 1e-4);
    EXPECT_NEAR(p.y, 50, 1e-4);
    p = m.transformPoint(10, 0); // scaled to (20, 0): 10 right of the centre turns to 10 below it
    EXPECT_NEAR(p.x, 110, 1e-4);
    EXPECT_NEAR(p.y, 60, 1e-4);
}
