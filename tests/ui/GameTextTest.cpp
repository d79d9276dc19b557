#include "ui/GameText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct FormatCase {
    const char* pattern;
    std::string expected;
};

TEST(FormatText, SubstitutesOnlyWhatFitsInOrderAndPrintsTheRestAsItStands) {
    // The values are those of a prerequisite text: a building name, then a count.
    const FormatCase cases[] = {
        {"Needs %s at stage %d", "Needs Lager at stage 2"},
        {"%d then %s", "%d then Lager"}, // the name waits for the first text conversion
        {"%s %s %d", "Lager %s 2"},
        {"100%% sure: %s", "100% sure: Lager"},
        {"50% off %s", "50% off Lager"}, // "% o" is no conversion
        {"%n%p%s", "%n%pLager"},         // conversions we never substitute
        {"%5s|%-4d|", "Lager|2   |"},
        {"%99999999s", "%99999999s"},  // widths beyond the bound are printed as text
        {"%s and %ld", "Lager and 2"}, // length letters are accepted
        {"trailing %", "trailing %"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatText(c.pattern, {"Lager", 2}), c.expected) << c.pattern;
}

TEST(FormatText, NumbersInTheirUsualForms) {
    EXPECT_EQ(formatText("%d:%.2d", {1, 5}), "1:05");
    EXPECT_EQ(formatText("%d $", {1500}), "1500 $");
    EXPECT_EQ(formatText("%.1f s", {83.5}), "83.5 s");
    EXPECT_EQ(formatText("%d", {83.9}), "83");  // a double for a whole-number conversion truncates
    EXPECT_EQ(formatText("%.2f", {3}), "3.00"); // and a whole number for a decimal one converts
    EXPECT_EQ(formatText("%d x %d, %d Hz, %s", {1024, 768, 60, "32 Bit"}), "1024 x 768, 60 Hz, 32 Bit");
    EXPECT_EQ(formatText("%d %d", {7}), "7 %d");
    EXPECT_EQ(formatText("%s", {std::string(300, 'a')}), std::string(300, 'a'));
}

TEST(GameText, MissingTableOrKeyGivesAnEmptyText) {
    EXPECT_EQ(gameText("NO_SUCH_KEY"), "");
}

} // namespace
