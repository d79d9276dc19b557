/*
 * Reads three styles from a small parsed tree and compares each one's four packed colours and its
 * part list with a table. A colour that a style does not give keeps the value from the style
 * before it, while a part list stays with the style that names it, so the order of the styles in
 * the tree matters.
 */
#include "ui/ColorStyle.h"
#include "core/Node.h"
#include "core/SearchPath.h"

#include <gtest/gtest.h>

namespace {

TEST(ColorStyles, ColoursCarryOverAndPartListsAreEachStylesOwn) {
    std::unique_ptr<Node> root =
        Node::parse("<>\n \t</>\n<STYLES>"
                    "<A><AKTIVFARBE>\"255\" \"0\" \"128\" \"0\"</AKTIVFARBE>"
                    "<PASSIVFUELLUNG>\"255\" \"255\" \"255\" \"255\"</PASSIVFUELLUNG>"
                    "<PRT>\"Menu\" \"menu.prt\"</PRT></A>"
                    "<B><AKTIVFUELLUNG>\"300\" \"1\" \"2\"</AKTIVFUELLUNG></B>"
                    "<C><PRT>\"Game\"</PRT><PASSIVFARBE>\"-1\" \"0\" \"0\" \"0\"</PASSIVFARBE></C>"
                    "</STYLES>");
    ASSERT_TRUE(root);
    ColorStyleList list(root.get());
    ASSERT_EQ(list.count(), 3);
    struct Expected {
        platform::Color ac, af, pc, pf;
        const char* folder; // null: no part list
        const char* file;
    };
    // Each colour packs alpha, red, green and blue from the low eight bits of the values: 300
    // becomes 0x2C, -1 becomes 0xFF, and B's missing fourth value counts as 0.
    const Expected expected[] = {
        {0xFF008000u, 0xFF000000u, 0xFF000000u, 0xFFFFFFFFu, "Menu", "menu.prt"},
        {0xFF008000u, 0x2C010200u, 0xFF000000u, 0xFFFFFFFFu, nullptr, ""},
        {0xFF008000u, 0x2C010200u, 0xFF000000u, 0xFFFFFFFFu, "Game", ""},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const ColorStyle* s = list.get(i);
        EXPECT_EQ(s->activeColour, expected[i].ac);
        EXPECT_EQ(s->activeFill, expected[i].af);
        EXPECT_EQ(s->passiveColour, expected[i].pc);
        EXPECT_EQ(s->passiveFill, expected[i].pf);
        EXPECT_EQ(s->partListFile, expected[i].file);
        if (!expected[i].folder) {
            EXPECT_EQ(s->partListPath, nullptr);
        } else {
            ASSERT_NE(s->partListPath, nullptr);
            EXPECT_EQ(s->partListPath->get(0), expected[i].folder);
        }
    }
    EXPECT_EQ(ColorStyleList(nullptr).count(), 0);
}

} // namespace
