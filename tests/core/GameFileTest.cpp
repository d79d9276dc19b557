// The one reader of data files: archive members or loose files, by the game's spelling of a name.
#include "core/GameFile.h"
#include "core/DataBounds.h"
#include "core/GobArchive.h"
#include "support/ByteImages.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace {

using testsupport::TempDir;

std::optional<std::string> asText(const std::optional<std::vector<std::uint8_t>>& bytes) {
    if (!bytes)
        return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

class GameFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::writeFile(work.file("Menu/Tutorial.cfg"), "a\r\nb\r\n");
        testsupport::writeFile(work.file("pack.gob"), testsupport::archiveImage({{"Menu\\Menu.cfg", "m\r\n"},
                                                                                 {"Sound\\click.wav", "W"}}));
        archive = GobArchive::open(work.file("pack.gob"));
        ASSERT_TRUE(archive);
    }
    TempDir work;
    testsupport::ScopedCwd cwd{work.path()};
    std::unique_ptr<GobArchive> archive;
};

TEST_F(GameFileTest, LooseFilesAndArchiveMembersByTheGamesSpelling) {
    struct Case {
        const char* name;
        bool fromArchive;
        GameFileMode mode;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"Menu\\Tutorial.cfg", false, GameFileMode::Binary, "a\r\nb\r\n"},
        {"MENU\\tutorial.CFG", false, GameFileMode::Binary, "a\r\nb\r\n"},
        {"\\Menu\\Tutorial.cfg", false, GameFileMode::Binary, "a\r\nb\r\n"},
        {"Menu/Tutorial.cfg", false, GameFileMode::Text, "a\nb\n"},
        {"Menu\\Missing.cfg", false, GameFileMode::Binary, std::nullopt},
        // The archive, when open, is the only source: loose files are not a fallback.
        {"Menu\\Menu.cfg", true, GameFileMode::Binary, "m\r\n"},
        {"\\menu\\MENU.cfg", true, GameFileMode::Binary, "m\r\n"},
        {"Menu\\Menu.cfg", true, GameFileMode::Text, "m\r\n"},
        {"Sound/click.wav", true, GameFileMode::Binary, "W"},
        {"Menu\\Tutorial.cfg", true, GameFileMode::Binary, std::nullopt},
        {"", true, GameFileMode::Binary, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(asText(readGameFile(c.name, c.fromArchive ? archive.get() : nullptr, c.mode)), c.expected)
            << c.name << (c.fromArchive ? " (archive)" : " (loose)");
}

// Data made for the game is read whatever its size, up to the one ceiling of every kind of file:
// a level list, pictures and sounds many times larger than any of the sample data's, loose and in
// the archive. A file above the ceiling is refused unread and named as too large; what is not a
// regular file is refused whatever its size.
TEST_F(GameFileTest, FilesOfAnySizeAreReadUpToTheCeilingLooseAndFromTheArchive) {
    namespace fs = std::filesystem;
    // A level list of 800 KB: a tree padded with line ends, as a hand-made one may be.
    const std::string levels = "<>\r\n \t</>\r\n<Levels>\r\n<LEVEL>\r\n</LEVEL>\r\n" +
                               std::string(800 * 1024, '\n') + "</Levels>\r\n";
    const std::string picture(14 << 20, 'p');
    const std::string sound(12 << 20, 'w');
    constexpr std::uint64_t ceiling = databounds::kLargestFileBytes;
    testsupport::writeFile(work.file("Game/Levels.cfg"), levels);
    testsupport::writeFile(work.file("Pics/big.png"), picture);
    testsupport::writeFile(work.file("Pics/huge.png"), "");
    fs::resize_file(work.file("Pics/huge.png"), ceiling + 1); // sparse: nothing of it is read
    ASSERT_EQ(::mkfifo(work.file("Game/pipe.cfg").c_str(), 0600), 0);
    // The last member is one byte above the ceiling; the file is made long enough (sparse) that
    // its data lies inside it.
    const std::string gob = work.file("big.gob");
    testsupport::writeFile(gob,
                           testsupport::archiveImage({{"Game\\Levels.cfg", levels},
                                                      {"Sound\\long.wav", sound},
                                                      {"Game\\Huge.cfg", "h", 0, std::int64_t(ceiling)}}));
    fs::resize_file(gob, fs::file_size(gob) + ceiling);
    const std::unique_ptr<GobArchive> big = GobArchive::open(gob);
    ASSERT_TRUE(big);

    const std::string tooLarge = "is larger than " + std::to_string(ceiling) + " bytes";
    struct Case {
        const char* name;
        bool fromArchive;
        const std::string* bytes; ///< what is read, or null when refused
        std::string refused;
    };
    const Case cases[] = {
        {"Game\\Levels.cfg", false, &levels, ""},
        {"pics/BIG.png", false, &picture, ""},
        {"game/levels.cfg", true, &levels, ""},
        {"Sound\\long.wav", true, &sound, ""},
        {"Pics\\huge.png", false, nullptr, tooLarge},
        {"Game\\Huge.cfg", true, nullptr, tooLarge},
        {"Game\\pipe.cfg", false, nullptr, "is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.fromArchive ? " (archive)" : " (loose)"));
        const GameFileRead read = readGameFileChecked(c.name, c.fromArchive ? big.get() : nullptr);
        EXPECT_EQ(read.refused, c.refused);
        ASSERT_EQ(read.bytes.has_value(), c.bytes != nullptr);
        if (c.bytes) {
            EXPECT_EQ(read.bytes->size(), c.bytes->size());
            EXPECT_TRUE(std::equal(read.bytes->begin(), read.bytes->end(), c.bytes->begin(), c.bytes->end()));
        }
    }
}

} // namespace
