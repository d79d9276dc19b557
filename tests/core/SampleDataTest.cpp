#include "core/GameFile.h"
#include "core/GobArchive.h"
#include "core/Node.h"
#include "platform/base/Files.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

// The sample data that `make data` builds: the archive and the loose files must give the same data.
TEST(SampleData, ArchiveServesWhatTheLooseFolderHolds) {
    const std::string dir = DW_DATA_DIR;
    auto archive = GobArchive::open(dir + "/Dunewick.gob");
    ASSERT_TRUE(archive) << "run make data first";

    for (const char* name : {"Misc\\misc.prt", "Menu\\menu.prt"}) {
        auto fromArchive = Node::load(name, archive.get());
        auto fromDisk = Node::load(dir + "/" + name, nullptr);
        ASSERT_TRUE(fromArchive) << name;
        ASSERT_TRUE(fromDisk) << name;
        EXPECT_EQ(fromArchive->toText(), fromDisk->toText()) << name;
    }
    std::uint32_t size = 0;
    EXPECT_TRUE(GobArchive::find(archive.get(), "menu/SPLASH_1024x768.jpg", &size));
    EXPECT_GT(size, 1000u);
    // The music and the intro are always played from loose files.
    EXPECT_FALSE(GobArchive::find(archive.get(), "Musik\\game.mp3", &size));
}

// Every data file of the level world and the game screen is read alike from the archive and from
// the loose folder, and holds a root with at least one child.
TEST(SampleData, GameDataFilesReadFromArchiveAndFolder) {
    const std::string dir = DW_DATA_DIR;
    auto archive = GobArchive::open(dir + "/Dunewick.gob");
    ASSERT_TRUE(archive) << "run make data first";
    const char* files[] = {
        "Game\\Game.ani",
        "Game\\LevelData\\animationen.ani",
        "Game\\LevelData\\Pflanzen.ani",
        "Game\\Icons\\Icons.ani",
        "Game\\LevelData\\Objekte.cfg",
        "Game\\LevelData\\Felder.cfg",
        "Game\\LevelData\\Rohstoffe.cfg",
        "Game\\Levels.cfg",
        "Game\\Game.cfg",
        "Game\\game.prt",
        "Game\\Shop.cfg",
        "Game\\LevelData\\Gebaeude.ani",
        "Game\\LevelData\\Deko\\Deko.ani",
        "Game\\LevelData\\Deko\\Deko.cfg",
    };
    for (const char* name : files) {
        auto fromArchive = Node::load(name, archive.get());
        std::string loose = dir + "/" + name;
        for (char& c : loose)
            if (c == '\\')
                c = '/';
        auto fromDisk = Node::load(loose, nullptr);
        ASSERT_TRUE(fromArchive) << name;
        ASSERT_TRUE(fromDisk) << name;
        EXPECT_EQ(fromArchive->toText(), fromDisk->toText()) << name;
        EXPECT_GT(fromDisk->countChildren(), 0) << name;
    }
}

// The game-file reader serves every file of the sample data from the archive (the intro video and
// the music are not read through it).
TEST(SampleData, EveryDataFileIsServedFromTheArchive) {
    const std::filesystem::path dir = DW_DATA_DIR;
    auto archive = GobArchive::open((dir / "Dunewick.gob").string());
    ASSERT_TRUE(archive) << "run make data first";
    int checked = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        const std::string rel = entry.path().lexically_relative(dir).string();
        if (!entry.is_regular_file() || rel == "Dunewick.gob" || rel.rfind("Logs", 0) == 0 ||
            rel == "intro.wmv" || rel.rfind("Musik", 0) == 0)
            continue;
        EXPECT_TRUE(readGameFile(rel, archive.get()).has_value()) << rel;
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

// Every tree file of the sample data is whole: the start-up check refuses the game's own files
// when one is cut inside its tree, and the log names any other that is.
TEST(SampleData, EveryTreeFileEndsWithItsRootClosed) {
    const std::filesystem::path dir = DW_DATA_DIR;
    ASSERT_TRUE(std::filesystem::exists(dir / "Dunewick.gob")) << "run make data first";
    int read = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
        const std::string ext = e.path().extension().string();
        if (!e.is_regular_file() || (ext != ".cfg" && ext != ".prt" && ext != ".ani" && ext != ".fnt" &&
                                     ext != ".lng" && ext != ".efx"))
            continue;
        const auto text = platform::readFileText(e.path().string());
        ASSERT_TRUE(text) << e.path();
        ParseFaults faults;
        const std::unique_ptr<Node> root = Node::parse(*text, &faults);
        EXPECT_TRUE(root && !faults.unclosed) << e.path();
        ++read;
    }
    EXPECT_GT(read, 0);
}
