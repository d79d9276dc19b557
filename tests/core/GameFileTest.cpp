// The one reader of data files: archive members or loose files, by the game's spelling of a name.
#include "core/GameFile.h"
#include "core/GobArchive.h"
#include "support/ByteImages.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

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

} // namespace
