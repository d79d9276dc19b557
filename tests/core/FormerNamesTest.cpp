// Former names of renamed data entries: a stored name leads to the entry that bears it now, or to
// the one that lists it as a former name, and a name that an entry bears now is never taken away.
#include "core/FormerNames.h"
#include "core/Node.h"

#include <gtest/gtest.h>

namespace {

std::unique_ptr<Node> tree(const std::string& body) {
    return Node::parse("<>\n \t</>\n<Root> " + body + " </Root>");
}

TEST(FormerNamesTest, APresentNameStaysAndAFormerOneLeadsToItsEntry) {
    // Mill and Press have swapped names (each lists the other), and Oven lists a name that the
    // goose house bears now.
    const auto root = tree("<Goose house> <Alte_Namen> \"G\xE4nsestall\" </> </>" // Gänsestall
                           "<Mill> <Alte_Namen> \"Press\" \"Kelter\" </> </>"
                           "<Press> <Alte_Namen> \"Mill\" </> </>"
                           "<Oven> <Alte_Namen> \"Goose house\" \"Kelter\" \"\" </> </>");
    const FormerNames names(root.get());
    const struct {
        const char* stored;
        const char* present;
    } cases[] = {
        {"G\xE4nsestall", "Goose house"},
        {"Goose house", "Goose house"}, // not the oven's, though it lists the name
        {"Mill", "Mill"},               // a cycle leaves both where they are
        {"Press", "Press"},
        {"Kelter", "Mill"}, // listed twice: the first entry's
        {"Unknown", "Unknown"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(names.presentName(c.stored), c.present) << c.stored;
}

TEST(FormerNamesTest, LaterSectionsAddNamesAndKeepEarlierClaims) {
    const auto first = tree("<Lager> <Alte_Namen> \"Speicher\" </> </>");
    const auto second = tree("<Speicher> </> <Silo> <Alte_Namen> \"Lager\" \"Kornhaus\" </> </>"
                             "<Scheune> <Alte_Namen> \"Speicher\" </> </>");
    FormerNames names(first.get());
    EXPECT_EQ(names.presentName("Speicher"), "Lager");
    names.add(second.get());
    names.add(nullptr);
    EXPECT_EQ(names.presentName("Speicher"), "Speicher") << "an entry of the second section bears it";
    EXPECT_EQ(names.presentName("Lager"), "Lager");
    EXPECT_EQ(names.presentName("Kornhaus"), "Silo");
    names.clear();
    EXPECT_EQ(names.presentName("Kornhaus"), "Kornhaus");
    EXPECT_EQ(FormerNames(nullptr).presentName("Lager"), "Lager");
}

} // namespace
