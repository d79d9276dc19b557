// The player's own files (the settings file and the profile file) under damage and unusual set-ups:
// after each run the file is whole and unchanged unless the game saved something new into it, and
// the log says what happened.
#include "core/DSound.h"
#include "core/Engine.h"
#include "core/Node.h"
#include "core/PlayerNotices.h"
#include "core/Profil.h"
#include "core/ProfilManager.h"
#include "core/SingleInstances.h"
#include "platform/backend/Backend.h"
#include "platform/base/Files.h"
#include "platform/base/Sanitizer.h"
#include "platform/window/WindowSystem.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

const char kHead[] = "<>\r\n \t</>\r\n";

/// One kind of player file: where it lies, what a good one holds, and one run of the game that
/// reads it, changes something and saves.
struct Kind {
    const char* name;
    const char* file;
    const char* log;
    std::string good;
    /// The text a save by the run puts into the file.
    const char* savedMarker;
    unsigned newMode;
    std::function<bool()> run;
};

const Kind kSettings{
    "settings",
    "config.cfg",
    "Logs/Logger_Log.txt",
    kHead + std::string("<Config>\r\n\t<Musik>\r\n\t\t<Volume> \"37.5\" </Volume>\r\n\t</Musik>\r\n"
                        "</Config>"),
    "<Sound>",
    0644,
    [] {
        Engine* hub = Engine::getInstance();
        hub->loadConfig();
        return hub->saveConfig();
    }};

const Kind kProfiles{
    "profiles",
    "profil.prf",
    "Logs/Profil_Log.txt",
    kHead + std::string("<PROFILE>\r\n\t<PROFIL>\r\n\t\t<NAME> \"Alt\" </NAME>\r\n\t\t<SAVEGAME>\r\n"
                        "\t\t\t<LEVEL>\r\n\t\t\t\t<Level 1>\r\n\t\t\t\t\t<ZEIT> \"83.500000\" </ZEIT>\r\n"
                        "\t\t\t\t\t<ANZ> \"2\" </ANZ>\r\n\t\t\t\t</Level 1>\r\n\t\t\t</LEVEL>\r\n"
                        "\t\t\t<ACTIVE_LEVEL>\r\n\t\t\t\t<NAME> \"Level 2\" </NAME>\r\n"
                        "\t\t\t</ACTIVE_LEVEL>\r\n\t\t</SAVEGAME>\r\n\t</PROFIL>\r\n"
                        "\t<LASTACTIVE> \"0\" </LASTACTIVE>\r\n</PROFILE>"),
    "\"Neu\"",
    0600,
    [] {
        Engine::getInstance();
        ProfilManager* m = ProfilManager::getInstance();
        auto p = std::make_unique<Profil>();
        p->name = "Neu";
        m->addProfil(std::move(p), true);
        return m->save();
    }};

void PrintTo(const Kind& kind, std::ostream* os) {
    *os << kind.name;
}

class PlayerFilesTest : public ::testing::TestWithParam<Kind>, public testsupport::ScratchFolders {
public:
    void SetUp() override {
        platform::selectBackend(platform::Backend::Headless);
        platform::window::resetWindowSystem();
        singleInstances::destroyAll();
        Engine::setLinks({});
        ASSERT_TRUE(platform::createDirectories(work.file("Logs")));
        ASSERT_TRUE(platform::createDirectories(settings()));
    }
    void TearDown() override {
        platform::AtomicWriter::simulateCrashBeforeRename(false);
        for (const std::string& p : denied)
            platform::simulateAccessDenied(p, false);
        singleInstances::destroyAll();
        platform::window::resetWindowSystem();
        ::chmod(settings().c_str(), 0755);
        ::chmod(target().c_str(), fs::is_directory(target()) ? 0755 : 0644);
    }

    std::string settings() const { return appData.path() + "/Dunewick"; }
    /// Starts a case of a table afresh: no settings folder, a new engine set-up.
    void startOver() {
        TearDown();
        fs::remove_all(settings());
        SetUp();
    }
    std::string target() const { return settings() + "/" + GetParam().file; }
    std::string log() const { return readFile(work.file(GetParam().log)); }
    /// Takes away the right to read a file or to create files in a folder. The superuser is not
    /// stopped by permission bits, so for it the file layer's seam stands in for them.
    void deny(const std::string& path, mode_t mode) {
        if (::geteuid() == 0) {
            platform::simulateAccessDenied(path, true);
            denied.push_back(path);
        } else {
            ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        }
    }
    std::vector<std::string> settingsFiles() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(settings()))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    std::vector<std::string> denied;
};

TEST_P(PlayerFilesTest, DamagedOrUnusualFilesAreNeverReplacedByDefaults) {
    const Kind& kind = GetParam();
    struct Row {
        const char* name;
        std::function<void(PlayerFilesTest&)> prepare;
        bool saves;
        const char* logged;
        std::function<void(PlayerFilesTest&)> check;
    };
    const std::string garbage = "\x01\x02 not a tree at all \xFF";
    const std::vector<Row> rows = {
        {"unreadable",
         [&](PlayerFilesTest& t) {
             writeFile(t.target(), kind.good);
             t.deny(t.target(), 0);
         },
         false, "Permission denied",
         [&](PlayerFilesTest& t) {
             ::chmod(t.target().c_str(), 0644);
             EXPECT_EQ(readFile(t.target()), kind.good);
         }},
        {"unparseable", [&](PlayerFilesTest& t) { writeFile(t.target(), garbage); }, true, "moved aside",
         [&](PlayerFilesTest& t) {
             EXPECT_EQ(readFile(t.target() + ".unreadable"), garbage);
             EXPECT_NE(readFile(t.target()).find(kind.savedMarker), std::string::npos);
         }},
        {"folder in its place",
         [&](PlayerFilesTest& t) {
             fs::create_directory(t.target());
             writeFile(t.target() + "/inside", "x");
         },
         false, "is a folder",
         [&](PlayerFilesTest& t) {
             EXPECT_TRUE(fs::is_directory(t.target()));
             EXPECT_EQ(readFile(t.target() + "/inside"), "x");
         }},
        {"read-only folder",
         [&](PlayerFilesTest& t) {
             writeFile(t.target(), kind.good);
             t.deny(t.settings(), 0555);
         },
         false, "Permission denied", [&](PlayerFilesTest& t) { EXPECT_EQ(readFile(t.target()), kind.good); }},
        {"symbolic link",
         [&](PlayerFilesTest& t) {
             fs::create_directory(t.appData.file("elsewhere"));
             writeFile(t.appData.file("elsewhere/real"), kind.good);
             fs::create_symlink("../elsewhere/real", t.target());
         },
         true, nullptr,
         [&](PlayerFilesTest& t) {
             EXPECT_TRUE(fs::is_symlink(t.target()));
             EXPECT_NE(readFile(t.appData.file("elsewhere/real")).find(kind.savedMarker), std::string::npos);
             EXPECT_EQ(t.settingsFiles(), std::vector<std::string>{kind.file});
         }},
        {"private file",
         [&](PlayerFilesTest& t) {
             writeFile(t.target(), kind.good);
             ASSERT_EQ(::chmod(t.target().c_str(), 0600), 0);
         },
         true, nullptr,
         [&](PlayerFilesTest& t) {
             struct stat st {};
             ASSERT_EQ(::stat(t.target().c_str(), &st), 0);
             EXPECT_EQ(st.st_mode & 0777, 0600u);
         }},
        {"new file", [](PlayerFilesTest&) {}, true, nullptr,
         [&](PlayerFilesTest& t) {
             struct stat st {};
             ASSERT_EQ(::stat(t.target().c_str(), &st), 0);
             EXPECT_EQ(st.st_mode & 0777, kind.newMode);
         }},
        {"kill between write and rename",
         [&](PlayerFilesTest& t) {
             writeFile(t.target(), kind.good);
             platform::AtomicWriter::simulateCrashBeforeRename(true);
         },
         false, "stopped before replacing",
         [&](PlayerFilesTest& t) {
             platform::AtomicWriter::simulateCrashBeforeRename(false);
             EXPECT_EQ(readFile(t.target()), kind.good);
             ASSERT_EQ(t.settingsFiles().size(), 2u);
             // The next start removes what the kill left and says so.
             singleInstances::destroyAll();
             Engine::getInstance();
             EXPECT_EQ(t.settingsFiles(), std::vector<std::string>{kind.file});
             EXPECT_NE(readFile(t.work.file("Logs/Logger_Log.txt")).find("unfinished temporary file removed"),
                       std::string::npos);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(kind.name) + ": " + row.name);
        startOver();
        row.prepare(*this);
        EXPECT_EQ(kind.run(), row.saves);
        if (row.logged) {
            const std::string text = log();
            EXPECT_NE(text.find(row.logged), std::string::npos) << text;
            EXPECT_NE(text.find(kind.file), std::string::npos) << "the log names the file";
        }
        row.check(*this);
        singleInstances::destroyAll();
    }
}

TEST_P(PlayerFilesTest, AFileTheReaderWouldHaveToMendIsMovedAsideLoggedAndTold) {
    const Kind& kind = GetParam();
    const std::string& good = kind.good;
    std::string nul = good;
    nul[good.size() / 2] = '\0';
    std::string noise = kHead;
    for (int i = 0; i < 2000; ++i)
        noise.push_back(char((i * 7919 + 13) % 251));
    const std::string body = good.substr(std::string(kHead).size());
    const struct {
        const char* name;
        std::string bytes;
        bool damaged;
    } rows[] = {
        {"whole", good, false},
        {"whole, with a line end after it", good + "\r\n", false},
        {"cut at a quarter", good.substr(0, good.size() / 4), true},
        {"cut at 55 %", good.substr(0, good.size() * 55 / 100), true},
        {"cut at 90 %", good.substr(0, good.size() * 9 / 10), true},
        {"cut before the last byte", good.substr(0, good.size() - 1), true},
        {"a NUL in the middle", nul, true},
        {"two roots", good + "\r\n" + body, true},
        {"random bytes after a good head", noise, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(kind.name) + ": " + row.name);
        startOver();
        writeFile(target(), row.bytes);
        EXPECT_TRUE(kind.run());
        const std::string saved = readFile(target());
        EXPECT_NE(saved.find(kind.savedMarker), std::string::npos);
        const std::string* notice =
            PlayerNotices::exists() ? PlayerNotices::getInstance()->current() : nullptr;
        if (!row.damaged) {
            EXPECT_FALSE(fs::exists(target() + ".unreadable"));
            EXPECT_EQ(notice, nullptr);
            continue;
        }
        // Nothing of the damaged file is lost: it is kept byte for byte beside the new one.
        EXPECT_EQ(readFile(target() + ".unreadable"), row.bytes);
        const std::string text = log();
        EXPECT_NE(text.find("moved aside"), std::string::npos) << text;
        EXPECT_NE(text.find(kind.file), std::string::npos) << "the log names the file";
        ASSERT_NE(notice, nullptr) << "the player is told";
        EXPECT_NE(notice->find(std::string(kind.file) + ".unreadable"), std::string::npos) << *notice;
    }
}

// A file far larger than any the game reads (a sparse 8 GiB one: no disk space, no real data) is
// refused before anything of it is read or held. Under an address-space limit of 4 GiB, smaller
// than the file, the start goes on with defaults and saves, and the file is moved aside whole, as
// any other unreadable file of the player's. The limit holds in a child process of the test's;
// a sanitizer build reserves more address space than such a limit allows, so there it skips.
TEST_P(PlayerFilesTest, AHugeFileIsMovedAsideUnreadAndTheStartGoesOnUnderAnAddressSpaceLimit) {
#if defined(DW_LEAK_CHECKED)
    GTEST_SKIP() << "an address-space limit and AddressSanitizer do not mix";
#else
    const Kind& kind = GetParam();
    constexpr std::uintmax_t kHuge = std::uintmax_t(8) << 30;
    writeFile(target(), kind.good);
    fs::resize_file(target(), kHuge);
    // The child's result: 0 saved and told, 1 not saved, 2 not told, 3 no limit could be set.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit limit{std::uint64_t(4) << 30, std::uint64_t(4) << 30};
        if (::setrlimit(RLIMIT_AS, &limit) != 0)
            ::_exit(3);
        if (!kind.run())
            ::_exit(1);
        const std::string* notice =
            PlayerNotices::exists() ? PlayerNotices::getInstance()->current() : nullptr;
        ::_exit(notice && notice->find(std::string(kind.file) + ".unreadable") != std::string::npos ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the start ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::error_code error;
    EXPECT_EQ(fs::file_size(target() + ".unreadable", error), kHuge) << "moved aside whole";
    EXPECT_NE(readFile(target()).find(kind.savedMarker), std::string::npos) << "a new file was saved";
    const std::string text = log();
    EXPECT_NE(text.find(std::string(kind.file) +
                        " could not be used (it is larger than 268435456 bytes); moved "
                        "aside to"),
              std::string::npos)
        << text;
#endif
}

// A file under the ceiling whose tree is many times its size (64 MiB of empty nodes) under an
// address-space limit that holds its bytes but not its tree: the start goes on with defaults, the
// file stays in place byte for byte, is not saved over, and the player is told. The limit holds
// in a child process; a sanitizer build reserves more address space than it allows, so there it
// skips.
TEST_P(PlayerFilesTest, ATreeTheMemoryCannotHoldKeepsTheFileInPlaceAndTheStartGoesOn) {
#if defined(DW_LEAK_CHECKED)
    GTEST_SKIP() << "an address-space limit and AddressSanitizer do not mix";
#else
    const Kind& kind = GetParam();
    const std::string root = kind.file == std::string("config.cfg") ? "Config" : "PROFILE";
    constexpr std::size_t kBytes = std::size_t(64) << 20;
    std::string big = kHead + ("<" + root + ">\r\n");
    big.reserve(kBytes + 64);
    while (big.size() < kBytes)
        big += "<a> </a>\r\n";
    big += "</" + root + ">";
    writeFile(target(), big);
    // The child's result: 0 kept and told, 1 saved over, 2 not told, 3 no limit could be set,
    // 4 the start ended in an exception (a program without a handler aborts there).
    auto start = [&]() -> int {
        long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        const std::uint64_t used = std::uint64_t(pages) * std::uint64_t(::sysconf(_SC_PAGESIZE));
        const std::uint64_t cap = used + 3 * std::uint64_t(kBytes);
        const rlimit limit{cap, cap};
        if (pages <= 0 || ::setrlimit(RLIMIT_AS, &limit) != 0)
            return 3;
        if (kind.run())
            return 1;
        // The game screen reads the saved game back from the file: it must not try again.
        if (ProfilManager::exists() && ProfilManager::getInstance()->loadSavegame(0))
            return 1;
        const std::string* notice =
            PlayerNotices::exists() ? PlayerNotices::getInstance()->current() : nullptr;
        return notice && notice->find("too large to be held in memory") != std::string::npos ? 0 : 2;
    };
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int code = 4;
        try {
            code = start();
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the start ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(readFile(target()) == big) << "the file is kept in place byte for byte";
    EXPECT_FALSE(fs::exists(target() + ".unreadable"));
    const std::string text = log();
    EXPECT_NE(text.find(std::string(kind.file) +
                        " could not be read (is too large to be held in memory); it is kept as it is"),
              std::string::npos)
        << text;
#endif
}

// What a person's edit leaves and the reader passes over without loss is read as written, and the
// file stays where it is: blanks before a closing tag's ">" and words after the root.
TEST_P(PlayerFilesTest, AHandEditedFileIsReadAndKeptInPlace) {
    const Kind& kind = GetParam();
    auto loosely = [](std::string text) {
        // Every closing tag gets a blank before its ">".
        for (std::size_t at = text.find("</"); at != std::string::npos; at = text.find("</", at + 2)) {
            const std::size_t close = text.find('>', at);
            if (close != std::string::npos && close > at + 2)
                text.insert(close, " ");
        }
        return text;
    };
    const std::string head = kHead;
    const std::string body = kind.good.substr(head.size());
    const struct {
        const char* name;
        std::string bytes;
    } rows[] = {
        {"blanks before the closing tags' \">\"", head + loosely(body)},
        {"words after the root", kind.good + "\r\nedited by hand on Monday -> louder music\r\n"},
        {"both", head + loosely(body) + "\r\n(my notes)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(kind.name) + ": " + row.name);
        startOver();
        writeFile(target(), row.bytes);
        EXPECT_TRUE(kind.run());
        if (std::string(kind.file) == "config.cfg")
            EXPECT_FLOAT_EQ(Engine::getInstance()->getDSound()->getMusicVolume(), 37.f) << "the file's value";
        else
            EXPECT_EQ(ProfilManager::getInstance()->getProfil(0)->name, "Alt") << "the file's profile";
        EXPECT_EQ(settingsFiles(), (std::vector<std::string>{kind.file})) << "nothing moved aside";
        EXPECT_NE(readFile(target()).find(kind.savedMarker), std::string::npos) << "saved in its place";
        EXPECT_EQ(log().find("moved aside"), std::string::npos) << log();
        EXPECT_FALSE(PlayerNotices::exists() && PlayerNotices::getInstance()->current())
            << "nothing to tell the player";
    }
}

TEST_P(PlayerFilesTest, ThePlayerIsToldOnceOfEachFileThatCannotBeUsedOrSaved) {
    const Kind& kind = GetParam();
    writeFile(target(), kind.good);
    deny(target(), 0);
    EXPECT_FALSE(kind.run());
    EXPECT_FALSE(kind.run()) << "a second save fails the same way";
    ASSERT_TRUE(PlayerNotices::exists());
    PlayerNotices* notices = PlayerNotices::getInstance();
    ASSERT_NE(notices->current(), nullptr);
    EXPECT_NE(notices->current()->find(kind.file), std::string::npos) << *notices->current();
    notices->dismiss();
    EXPECT_EQ(notices->current(), nullptr) << "told once";
    if (std::string(kind.file) != "profil.prf")
        return; // the settings are written as the game ends, with no screen left to tell it on

    // A save into a folder that refuses it: told what could not be saved and where, once.
    startOver();
    writeFile(target(), kind.good);
    deny(settings(), 0555);
    EXPECT_FALSE(kind.run());
    EXPECT_FALSE(ProfilManager::getInstance()->save());
    notices = PlayerNotices::getInstance();
    ASSERT_NE(notices->current(), nullptr);
    EXPECT_NE(notices->current()->find("could not be saved"), std::string::npos) << *notices->current();
    EXPECT_NE(notices->current()->find(target()), std::string::npos) << *notices->current();
    notices->dismiss();
    EXPECT_EQ(notices->current(), nullptr) << "told once";
}

INSTANTIATE_TEST_SUITE_P(Files, PlayerFilesTest, ::testing::Values(kSettings, kProfiles),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
