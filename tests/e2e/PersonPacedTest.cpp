// The tutorials and the farms played at a person's pace, with the tutorial switched on, at
// difficulty 1 and at Easy (where a click waters only a field that needs it, so a tutorial must let
// a plant drink before it asks for the bucket). The player clicks 1.5 s after it decides, notices a
// plant's change 3 s late, reads every tutorial step before it acts and does only what the step
// says. Each level must be won on the first try within its gold time, and every click on a step's
// target must act at once. Each case starts where a person who won the levels before it stands.
#include "e2e/PersonPacedPlayer.h"
#include "e2e/SampleRun.h"

#include "core/Node.h"
#include "core/Profil.h"
#include "core/ProfilManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

namespace {

using e2e::CampaignPlayer;
using e2e::PersonPacedPlayer;

struct Case {
    const char* name;
    /// The level's index in the level list.
    std::size_t level;
    /// The tutorial and story dialogs a person has seen on the way here.
    std::vector<std::string> tutorialsDone;
    std::vector<std::string> dialogsDone;
    /// Dialogs the person must also have gone through when the case ends.
    std::vector<std::string> alsoShown;
    /// The profile's difficulty: 1 normal, 0 easy (which waters only a field that needs it).
    int schwere = 1;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

/// What a person who has played the tutorials to their end has seen.
const std::vector<std::string> kTutorialsDone{"Levelauswahl", "Tutorial1", "Tutorial2", "Tutorial3",
                                              "Tutorial4",    "Tutende",   "Shop_Menu"};

/// The tip of a bakery that has just been built.
const char* const kBakeryTip = "B\xE4"
                               "ckerei"; // Bäckerei

/// kTutorialsDone and then the tips of the farms before.
std::vector<std::string> tutorialsAnd(std::vector<std::string> more) {
    std::vector<std::string> done = kTutorialsDone;
    done.insert(done.end(), more.begin(), more.end());
    return done;
}

class PersonPaced : public ::testing::TestWithParam<Case> {};

TEST_P(PersonPaced, WinsOnTheFirstTryAndEveryStepsClickActs) {
    E2E_SKIP_WITHOUT_SAMPLE_DATA();
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "long runs, played in the normal build only";
#endif
    const Case c = GetParam();
    const std::vector<std::string> levels = e2e::sampleLevelNames();
    ASSERT_GT(levels.size(), c.level);
    e2e::SampleRun run;
    platform::manualClock().setPresentStepMillis(48);
    CampaignPlayer::startOneLevel({levels.begin(), levels.begin() + std::ptrdiff_t(c.level)},
                                  400 * int(c.level), c.schwere);
    CampaignPlayer::setup.tutorial = true;
    CampaignPlayer::setup.tutorialsDone = c.tutorialsDone;
    CampaignPlayer::setup.dialogsDone = c.dialogsDone;
    PersonPacedPlayer::faults.clear();
    PersonPacedPlayer::stepsRead.clear();
    PersonPacedPlayer::targetClicks = 0;
    std::vector<std::string> done;
    int wellLevel = 1;
    auto remember = [&] {
        if (Profil* p = ProfilManager::getInstance()->getActiveProfil()) {
            done = p->tutorialDone;
            if (UpgradeEntry* well = p->getUpgrade("Brunnen"))
                wellLevel = well->level;
        }
    };
    CampaignPlayer::setup.afterRender = [&](CampaignPlayer&) { remember(); };
    EXPECT_EQ(e2e::SampleRun::run<PersonPacedPlayer>(), 0);

    const std::string notes = CampaignPlayer::joinedNotes();
    const std::string steps = testing::PrintToString(PersonPacedPlayer::stepsRead);
    const auto& results = CampaignPlayer::results;
    ASSERT_EQ(results.size(), 1u) << notes << steps;
    EXPECT_EQ(results[0].name, levels[c.level]);
    EXPECT_TRUE(results[0].won) << notes << steps;
    const e2e::LevelResult& r = results[0];
    std::fprintf(stderr, "%s: won %d in %.0f s (gold %.0f), %d target clicks, %zu steps read\n", c.name,
                 int(r.won), r.time, r.goldTime, PersonPacedPlayer::targetClicks,
                 PersonPacedPlayer::stepsRead.size());
    EXPECT_LT(r.time, r.silverTime + 90.0) << "at least the copper medal";
    EXPECT_LT(r.time, r.goldTime) << "gold within a person's reach (silver " << r.silverTime << " s)";
    // A lesson's steps ask for clicks on what they point at; the farms' tips only explain.
    const bool lesson = std::any_of(c.alsoShown.begin(), c.alsoShown.end(),
                                    [](const std::string& d) { return d.rfind("Tutorial", 0) == 0; });
    if (lesson) {
        EXPECT_GT(PersonPacedPlayer::targetClicks, 0) << "the tutorial's steps were followed";
    }
    EXPECT_TRUE(PersonPacedPlayer::faults.empty()) << testing::PrintToString(PersonPacedPlayer::faults);
    for (const std::string& d : c.alsoShown)
        EXPECT_NE(std::find(done.begin(), done.end(), d), done.end()) << d << " " << steps;
    EXPECT_EQ(wellLevel, 1) << "the card shop's tutorial spends no points";
}

// A person whose first visit to the card shop comes from the map's tip for a missing building
// (Level 4 needs the goose house), with points for that card and not for the well's as well:
// the shop's tutorial costs nothing, so the card the tip sent the person for is bought, and the
// level it opens is played.
TEST(PersonPacedShop, TheShopTutorialLeavesThePointsForTheCardTheMapAskedFor) {
    E2E_SKIP_WITHOUT_SAMPLE_DATA();
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "long runs, played in the normal build only";
#endif
    e2e::SampleRun run;
    platform::manualClock().setPresentStepMillis(48);
    constexpr int kPoints = 320; // the goose house costs 300, the well's card 150
    CampaignPlayer::startOneLevel({"Tutorial Part 1", "Tutorial Part 2", "Tutorial Part 3", "Tutorial Part 4",
                                   "Level 1", "Level 2", "Level 3"},
                                  kPoints, 1);
    CampaignPlayer::setup.tutorial = true;
    CampaignPlayer::setup.tutorialsDone = {"Levelauswahl", "Tutorial1", "Tutorial2",
                                           "Tutorial3",    "Tutorial4", "Tutende"};
    CampaignPlayer::setup.dialogsDone = {"Dialog1", "Dialog2"};
    PersonPacedPlayer::faults.clear();
    PersonPacedPlayer::stepsRead.clear();
    PersonPacedPlayer::aimAtArrows = true;
    bool gooseHouse = false;
    int wellLevel = 1;
    std::vector<std::string> done;
    CampaignPlayer::setup.afterRender = [&](CampaignPlayer&) {
        if (Profil* p = ProfilManager::getInstance()->getActiveProfil()) {
            gooseHouse = p->getUpgrade("Goose house") != nullptr;
            if (UpgradeEntry* well = p->getUpgrade("Brunnen"))
                wellLevel = well->level;
            done = p->tutorialDone;
        }
    };
    EXPECT_EQ(e2e::SampleRun::run<PersonPacedPlayer>(), 0);
    PersonPacedPlayer::aimAtArrows = false;

    const std::string steps = testing::PrintToString(PersonPacedPlayer::stepsRead);
    for (const char* d : {"ShopNeed", "Shop_Menu"})
        EXPECT_NE(std::find(done.begin(), done.end(), d), done.end()) << d << " " << steps;
    EXPECT_EQ(wellLevel, 1) << "the shop's tutorial sold no well card";
    EXPECT_TRUE(gooseHouse) << steps;
    ASSERT_EQ(CampaignPlayer::results.size(), 1u) << CampaignPlayer::joinedNotes() << steps;
    EXPECT_EQ(CampaignPlayer::results[0].name, "Level 4");
    EXPECT_TRUE(PersonPacedPlayer::faults.empty()) << testing::PrintToString(PersonPacedPlayer::faults);
}

// The first tutorial followed to the letter at each window size: every click the bubbles ask for
// goes exactly where the bubble's arrow points, and the player still brings the papyrus in.
class ByTheArrows : public e2e::WindowSizeTest {};

TEST_P(ByTheArrows, TheFirstHarvestReachesTheStorehouse) {
    E2E_SKIP_WITHOUT_SAMPLE_DATA();
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "long runs, played in the normal build only";
#endif
    const auto [width, height] = GetParam();
    e2e::SampleRun run;
    ASSERT_TRUE(run.setWindowSize(width, height));
    platform::manualClock().setPresentStepMillis(48);
    CampaignPlayer::startOneLevel({}, 0, 1);
    CampaignPlayer::setup.tutorial = true;
    PersonPacedPlayer::faults.clear();
    PersonPacedPlayer::stepsRead.clear();
    PersonPacedPlayer::targetClicks = 0;
    PersonPacedPlayer::aimAtArrows = true;
    EXPECT_EQ(e2e::SampleRun::run<PersonPacedPlayer>(), 0);
    PersonPacedPlayer::aimAtArrows = false;

    const std::string notes = CampaignPlayer::joinedNotes();
    const std::string steps = testing::PrintToString(PersonPacedPlayer::stepsRead);
    const auto& results = CampaignPlayer::results;
    ASSERT_EQ(results.size(), 1u) << notes << steps;
    EXPECT_EQ(results[0].name, "Tutorial Part 1");
    EXPECT_TRUE(results[0].won) << "three bundles of papyrus in the storehouse. " << notes << steps;
    EXPECT_GE(PersonPacedPlayer::targetClicks, 4) << "seed, field, bucket and well, by their arrows";
    EXPECT_TRUE(PersonPacedPlayer::faults.empty()) << testing::PrintToString(PersonPacedPlayer::faults);
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, ByTheArrows,
                         ::testing::Values(e2e::WindowSize{800, 600}, e2e::WindowSize{1024, 768},
                                           e2e::WindowSize{1920, 1080}),
                         e2e::windowSizeName);

INSTANTIATE_TEST_SUITE_P(
    Tutorials, PersonPaced,
    ::testing::Values(
        Case{"TutorialPart1", 0, {}, {}, {"Levelauswahl", "Tutorial1"}},
        Case{"TutorialPart1Easy", 0, {}, {}, {"Levelauswahl", "Tutorial1"}, 0},
        Case{"TutorialPart2", 1, {"Levelauswahl", "Tutorial1"}, {"Dialog1"}, {"Tutorial2"}},
        Case{"TutorialPart2Easy", 1, {"Levelauswahl", "Tutorial1"}, {"Dialog1"}, {"Tutorial2"}, 0},
        Case{"TutorialPart3", 2, {"Levelauswahl", "Tutorial1", "Tutorial2"}, {"Dialog1"}, {"Tutorial3"}},
        Case{"TutorialPart3Easy",
             2,
             {"Levelauswahl", "Tutorial1", "Tutorial2"},
             {"Dialog1"},
             {"Tutorial3"},
             0},
        Case{"TutorialPart4",
             3,
             {"Levelauswahl", "Tutorial1", "Tutorial2", "Tutorial3"},
             {"Dialog1", "Dialog2"},
             {"Tutorial4", "Tutende", "Shop_Menu"}},
        Case{"TutorialPart4Easy",
             3,
             {"Levelauswahl", "Tutorial1", "Tutorial2", "Tutorial3"},
             {"Dialog1", "Dialog2"},
             {"Tutorial4", "Tutende", "Shop_Menu"},
             0},
        Case{"Level1", 4, kTutorialsDone, {"Dialog1", "Dialog2"}, {}},
        Case{"Level1Easy", 4, kTutorialsDone, {"Dialog1", "Dialog2"}, {}, 0},
        Case{"Level2", 5, kTutorialsDone, {"Dialog1", "Dialog2"}, {}},
        Case{"Level2Easy", 5, kTutorialsDone, {"Dialog1", "Dialog2"}, {}, 0},
        // The farms with buildings, pests and the whirlwind: each card is bought on the map, and each
        // farm's tip is read as it comes.
        Case{"Level3", 6, kTutorialsDone, {"Dialog1", "Dialog2"}, {"ShopNeed"}},
        Case{"Level3Easy", 6, kTutorialsDone, {"Dialog1", "Dialog2"}, {"ShopNeed"}, 0},
        Case{"Level4", 7, tutorialsAnd({"ShopNeed"}), {"Dialog1", "Dialog2"}, {"Goose hen"}},
        Case{"Level4Easy", 7, tutorialsAnd({"ShopNeed"}), {"Dialog1", "Dialog2"}, {"Goose hen"}, 0},
        Case{"Level5",
             8,
             tutorialsAnd({"ShopNeed", "Goose hen"}),
             {"Dialog1", "Dialog2"},
             {"Bauen", kBakeryTip}},
        Case{"Level5Easy",
             8,
             tutorialsAnd({"ShopNeed", "Goose hen"}),
             {"Dialog1", "Dialog2"},
             {"Bauen", kBakeryTip},
             0},
        Case{"Level6",
             9,
             tutorialsAnd({"ShopNeed", "Goose hen", "Bauen", kBakeryTip}),
             {"Dialog1", "Dialog2"},
             {"Jackal"}},
        Case{"Level6Easy",
             9,
             tutorialsAnd({"ShopNeed", "Goose hen", "Bauen", kBakeryTip}),
             {"Dialog1", "Dialog2"},
             {"Jackal"},
             0},
        Case{"Level7",
             10,
             tutorialsAnd({"ShopNeed", "Goose hen", "Bauen", kBakeryTip, "Jackal"}),
             {"Dialog1", "Dialog2"},
             {"Windhose"}},
        Case{"Level7Easy",
             10,
             tutorialsAnd({"ShopNeed", "Goose hen", "Bauen", kBakeryTip, "Jackal"}),
             {"Dialog1", "Dialog2"},
             {"Windhose"},
             0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
