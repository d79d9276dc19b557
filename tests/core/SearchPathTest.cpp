/*
 * Pins down how a list of folders and a file name become the lower-case paths to try, and what the
 * list does with empty, repeated, null and out-of-range input. The local helper walks the list by
 * count() and joins each folder with the name, so its result shows the order of tries.
 */
#include "core/SearchPath.h"
#include "core/Node.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::string> tried(const SearchPath& sp, const std::string& name) {
    std::vector<std::string> out;
    for (int i = 0; i < sp.count(); ++i)
        out.push_back(SearchPath::makePath(sp.get(i), name));
    return out;
}

} // namespace

TEST(SearchPath, FoldersAreStoredWithoutOuterBackslashes) {
    SearchPath sp("Misc\\");
    sp.add("\\Game\\LevelData\\\\");
    sp.add("");
    sp.add("Game\\LevelData");
    ASSERT_EQ(sp.count(), 4);
    EXPECT_EQ(sp.get(0), "Misc"); // the one-folder constructor stores its folder like add()
    EXPECT_EQ(sp.get(1), "Game\\LevelData");
    EXPECT_EQ(sp.get(2), "");
    EXPECT_EQ(sp.get(3), "Game\\LevelData");
    // Past the end get() gives an empty string, the same text as the stored empty folder at index
    // 2, so a loop must stop by count().
    EXPECT_EQ(sp.get(4), "");
    EXPECT_TRUE(sp.contains("Game\\LevelData"));
    EXPECT_FALSE(sp.contains("game\\leveldata"));
}

TEST(SearchPath, MakePathLowerCasesAndJoins) {
    struct Case {
        const char* folder;
        const char* name;
        const char* path;
    } cases[] = {
        {"Sound", "Klick_Menu.wav", "sound\\klick_menu.wav"},
        {"", "Menu\\Splash.JPG", "menu\\splash.jpg"},
        {"\\Game\\", "\\X.png", "game\\x.png"},
        {"Misc", "", "misc\\"},
        {"", "", ""},
        {"\xC4RGER", "\xC4.png", "\xC4rger\\\xC4.png"}, // only A to Z change (Ä stays)
    };
    for (const auto& c : cases)
        EXPECT_EQ(SearchPath::makePath(c.folder, c.name), c.path) << c.folder << " + " << c.name;
}

TEST(SearchPath, BuiltFromANodeTriesItsValuesInOrder) {
    Node paths("PFAD");
    paths.addValue(std::make_unique<NodeValue>("Game"));
    paths.addValue(std::make_unique<NodeValue>("Menu\\"));
    EXPECT_EQ(tried(SearchPath(&paths), "x.png"), (std::vector<std::string>{"game\\x.png", "menu\\x.png"}));

    const Node empty("PFAD");
    EXPECT_EQ(SearchPath(&empty).count(), 0);
    // The cast picks the node constructor over the folder one. A null node leaves one empty
    // folder, so the bare name is tried; the empty node above leaves no folder.
    EXPECT_EQ(tried(SearchPath(static_cast<const Node*>(nullptr)), "A.png"),
              std::vector<std::string>{"a.png"});
    EXPECT_EQ(tried(SearchPath(), "A.png"), std::vector<std::string>{"a.png"});

    SearchPath more("Misc");
    more.addNode(&paths);
    more.addNode(nullptr);
    EXPECT_EQ(more.count(), 3);
}
