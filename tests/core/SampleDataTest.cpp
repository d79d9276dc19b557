#include "core/GobArchive.h"
#include "core/Node.h"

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
