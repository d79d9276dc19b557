// The sample campaign played from the first level to the last by a player who looks at each
// level and clicks like a person, at both difficulties: every level must be won, and within its
// gold time, with the shop cards the later levels need bought from the points earned on the way.
// The game's log of the whole run must not mention anything missing from the sample data.
#include "e2e/CampaignPlayer.h"
#include "e2e/SampleRun.h"

#include "core/Application.h"
#include "core/Node.h"
#include "gfx/GameFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <sstream>

namespace {

using e2e::CampaignPlayer;

/// Log lines that tell of something the data asked for and did not find.
std::vector<std::string> missingThings(const std::string& log) {
    static const char* const kMarks[] = {
        "nicht gefunden",   "Leere Animation", "Kein ",     "Keine ",  "fehlt",
        "Fehlend",          "not found",       "missing",   "Missing", "konnte nicht",
        "nicht im Katalog", "ohne KOSTEN",     "Unbekannt",
    };
    std::vector<std::string> found;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        for (const char* mark : kMarks)
            if (line.find(mark) != std::string::npos) {
                found.push_back(line);
                break;
            }
    return found;
}

/// One level of the campaign at one difficulty.
struct Case {
    int schwere;
    std::size_t level;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << "difficulty " << c.schwere << ", level " << c.level;
}

// Each level is its own case, so the campaign runs in parallel: the profile has won the levels
// before it (with the points their gold medals earn) and the player finds the next level on the
// map itself, buying the cards it asks for.
class Campaign : public ::testing::TestWithParam<Case> {};

TEST_P(Campaign, TheNextLevelIsWonWithinItsGoldTime) {
    E2E_SKIP_WITHOUT_SAMPLE_DATA();
    const std::vector<std::string> levels = e2e::sampleLevelNames();
    ASSERT_GE(levels.size(), 10u);
    const Case c = GetParam();
#if defined(__SANITIZE_ADDRESS__)
    // Under the sanitizers a level runs many times slower: the first two, short ones stand for
    // the rest there; the normal build plays them all.
    if (c.level >= 2)
        GTEST_SKIP() << "long level, played in the normal build only";
#endif
    if (c.level >= levels.size())
        GTEST_SKIP() << "the level list has no level " << c.level;
    e2e::SampleRun run;
    // Frames of 48 ms, one in four drawn: the levels are long, and a player's clicks need no
    // finer steps.
    platform::manualClock().setPresentStepMillis(48);
    CampaignPlayer::startOneLevel({levels.begin(), levels.begin() + std::ptrdiff_t(c.level)},
                                  700 * int(c.level), c.schwere);
    EXPECT_EQ(e2e::SampleRun::run<CampaignPlayer>(), 0);

    const std::string notes = CampaignPlayer::joinedNotes();
    const auto& results = CampaignPlayer::results;
    ASSERT_EQ(results.size(), 1u) << notes;
    EXPECT_EQ(results[0].name, levels[c.level]) << "the map offers the levels one after another";
    EXPECT_TRUE(results[0].won) << notes;
    EXPECT_LT(results[0].time, results[0].goldTime) << "gold within reach";

    const std::string log = testsupport::readFile(run.work.file("Logs/Game_Log.txt"));
    ASSERT_FALSE(log.empty());
    std::string lines;
    for (const std::string& l : missingThings(log))
        lines += l + "\n";
    EXPECT_EQ(lines, "") << "log lines of missing data";
}

/// One case per level of the list at each difficulty; without the sample data the first level
/// alone, which then skips with the reason.
std::vector<Case> allCases() {
    const std::size_t count = std::max<std::size_t>(e2e::sampleLevelNames().size(), 1);
    std::vector<Case> cases;
    for (int schwere : {0, 1})
        for (std::size_t level = 0; level < count; ++level)
            cases.push_back({schwere, level});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(SampleData, Campaign, ::testing::ValuesIn(allCases()), [](const auto& info) {
    return "Difficulty" + std::to_string(info.param.schwere) + "_Level" + std::to_string(info.param.level);
});

} // namespace
