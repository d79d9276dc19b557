// Profiles in the menu: typing a new profile's name, the new-profile window's switches and
// buttons, choosing a slot, and when the profile file is written.
#include "frontend/MenuTestSupport.h"

#include "core/Logger.h"

#include <filesystem>

namespace {

using namespace menutest;
using namespace MainMenuButton;

// Creates, chooses and deletes profiles through key polls and clicks, then compares the menu,
// ProfilManager and the profile file on disk. With no profile at the start, the menu opens the
// new-profile window and holds a pending profile that typing and the switches change. Return or
// the create button turns it into the active profile and leads to the list; cancel throws it away.
constexpr std::uint8_t kBack = 0x0E, kReturn = 0x1C, kShift = 0x2A, kRightShift = 0x36, kSpace = 0x39;
constexpr std::uint8_t kA = 0x1E, kS = 0x1F, kM = 0x32, kQ = 0x10, kP = 0x19, kL = 0x26, k1 = 0x02, k0 = 0x0B;
constexpr std::uint8_t kF1 = 0x3B, kMinus = 0x0C;

class MenuProfilesTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        start();
        makeMenu();
        // The tests use the pending profile without checking it again. A failed assertion in SetUp
        // keeps the test body from running, so none of them meets a null pointer here.
        ASSERT_EQ(menu->getCurrentWindow(), MainMenuWindow::kNewProfile);
        ASSERT_NE(menu->getNewProfile(), nullptr);
    }
    // Once the pending profile is gone this gives a marker text, so a failed comparison is
    // readable and nothing null is dereferenced.
    std::string typed() const { return menu->getNewProfile() ? menu->getNewProfile()->name : "(created)"; }
    bool profileFileExists() const {
        return std::filesystem::exists(appData.file("Dunewick/profil.prf")) ||
               std::filesystem::exists(appData.file("Dunewick/Profil.prf"));
    }
    /// The profile file's bytes ("" without one).
    std::string profileFile() const {
        // Both spellings are tried because they name different files where the file system is
        // case-sensitive.
        for (const char* name : {"Dunewick/profil.prf", "Dunewick/Profil.prf"})
            if (std::filesystem::exists(appData.file(name)))
                return testsupport::readFile(appData.file(name));
        return "";
    }
};

// One poll per entry: the keys newly pressed in it, in list order, and whether a Shift is down.
TEST_F(MenuProfilesTest, NameEntry) {
    struct Poll {
        std::vector<std::uint8_t> keys;
        // The code of the Shift key held during the poll, or 0 for none.
        std::uint8_t shift = 0;
    };
    struct Case {
        const char* what;
        std::vector<Poll> polls;
        std::string name;
    };
    // A name holds nine characters. In the backspace case nine q fill it, the backspace leaves
    // eight and the l takes the ninth place, all within one poll, so keys must be handled strictly
    // in list order.
    const Case cases[] = {
        {"letters in one poll keep the list order", {{{kS, kA, kM}}}, "sam"},
        {"a shifted letter is upper case", {{{kS}, kShift}, {{kA, kM}}}, "Sam"},
        {"right shift too", {{{kQ}, kRightShift}}, "Q"},
        {"shift with a digit is the digit", {{{k1, k0}, kShift}}, "10"},
        {"space", {{{kA, kSpace, kP}}}, "a p"},
        {"the tenth character is ignored", {{{kQ, kQ, kQ, kQ, kQ, kQ, kQ, kQ, kQ}}, {{kP}}}, "qqqqqqqqq"},
        {"backspace frees a place", {{{kQ, kQ, kQ, kQ, kQ, kQ, kQ, kQ, kQ, kBack, kL}}}, "qqqqqqqql"},
        {"backspace on an empty name", {{{kBack}}, {{kBack, kA}}}, "a"},
        {"keys that write nothing", {{{kF1, kMinus, kShift}}}, ""},
        {"return with an empty name creates nothing", {{{kReturn}}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one pending profile, so the name is emptied before each, and no case may
        // create the profile.
        menu->getNewProfile()->name.clear();
        for (const Poll& p : c.polls)
            poll(p.keys, p.shift ? std::vector<std::uint8_t>{p.shift} : std::vector<std::uint8_t>{});
        EXPECT_EQ(typed(), c.name);
        EXPECT_EQ(menu->getCurrentWindow(), MainMenuWindow::kNewProfile);
    }
    EXPECT_EQ(ProfilManager::getInstance()->getProfilCount(), 0);
}

TEST_F(MenuProfilesTest, ReturnCreatesTheProfileAndWritesTheFile) {
    poll({kShift, kA, kM}, {kShift});
    poll({kReturn});
    EXPECT_EQ(menu->getNewProfile(), nullptr);
    ASSERT_EQ(ProfilManager::getInstance()->getProfilCount(), 1);
    EXPECT_EQ(ProfilManager::getInstance()->getActiveProfil()->name, "AM")
        << "Shift holds for the whole poll";
    EXPECT_EQ(menu->getCurrentWindow(), MainMenuWindow::kProfileList);
    EXPECT_TRUE(shown(kProfileDone));
    EXPECT_NE(profileFile().find("\"AM\""), std::string::npos) << "a new player is written at once";
    // Keys in the list write no name.
    poll({kA, kReturn});
    EXPECT_EQ(ProfilManager::getInstance()->getProfilCount(), 1);
}

// A name is data for the profile file, never a format: it is stored and drawn as typed.
TEST_F(MenuProfilesTest, ATypedNameIsDrawnAsItStands) {
    // Assigned directly, past the key handling, so that only the drawing is tested. A formatter
    // would treat these characters as conversions and look for arguments that are not there.
    menu->getNewProfile()->name = "%s%n%d";
    canvas->lines.clear();
    menu->render();
    EXPECT_FALSE(lines("text MainMenu [Name:\n%s%n%d").empty()) << testing::PrintToString(lines("text"));
}

TEST_F(MenuProfilesTest, TheSwitchesAndDoneMakeAProfileNamedByItsNumber) {
    // This pointer is for the checks before the create click; afterwards the profile is read
    // through ProfilManager.
    Profil* pending = menu->getNewProfile();
    EXPECT_TRUE(pending->tutorial);
    EXPECT_EQ(pending->schwere, 1);
    clickId(kTutorial);
    clickId(kEasy);
    EXPECT_FALSE(pending->tutorial);
    EXPECT_EQ(pending->schwere, 0);
    clickId(kNormal);
    EXPECT_EQ(pending->schwere, 1);
    clickId(kCreate);
    ASSERT_EQ(ProfilManager::getInstance()->getProfilCount(), 1);
    // No name was typed, so the first profile gets the number 1 in its name.
    EXPECT_EQ(ProfilManager::getInstance()->getActiveProfil()->name, "Player1");
    EXPECT_FALSE(ProfilManager::getInstance()->getActiveProfil()->tutorial);
    EXPECT_EQ(menu->getCurrentWindow(), MainMenuWindow::kProfileList);
}

TEST_F(MenuProfilesTest, CancelDiscardsTheNameAndAnEmptySlotStartsAnew) {
    poll({kA, kA});
    clickId(kCancel);
    EXPECT_EQ(menu->getNewProfile(), nullptr);
    EXPECT_EQ(menu->getCurrentWindow(), MainMenuWindow::kProfileList);
    EXPECT_EQ(ProfilManager::getInstance()->getProfilCount(), 0);

    clickId(kFirstSlot + 2);
    ASSERT_NE(menu->getNewProfile(), nullptr);
    // The two letters typed before the cancel must not turn up in the new pending profile.
    EXPECT_EQ(typed(), "");
    EXPECT_EQ(menu->getCurrentWindow(), MainMenuWindow::kNewProfile);
}

TEST_F(MenuProfilesTest, ASlotChoosesItsProfileAndDeleteWritesTheFile) {
    poll({kA});
    poll({kReturn});
    clickId(kFirstSlot + 1);
    poll({kM});
    poll({kReturn});
    ProfilManager* profiles = ProfilManager::getInstance();
    ASSERT_EQ(profiles->getProfilCount(), 2);
    EXPECT_EQ(profiles->getActiveIndex(), 1);
    // The file as it stands after both creations. Choosing a slot must leave it byte for byte the
    // same, while deleting must change it.
    const std::string written = profileFile();
    clickId(kFirstSlot);
    EXPECT_EQ(profiles->getActiveIndex(), 0);
    EXPECT_EQ(menu->getCurrentWindow(), MainMenuWindow::kProfileList);
    EXPECT_EQ(profileFile(), written) << "choosing writes nothing";

    // Deletes the chosen first profile. The other one remains but does not become active by
    // itself, so the list offers quit and a click on done leads nowhere.
    clickId(kDelete);
    EXPECT_EQ(profiles->getProfilCount(), 1);
    EXPECT_EQ(profiles->getActiveProfil(), nullptr);
    EXPECT_NE(profileFile(), written);
    EXPECT_TRUE(shown(kProfileQuit));
    clickId(kProfileDone);
    EXPECT_EQ(menu->getCurrentWindow(), MainMenuWindow::kProfileList) << "done needs an active profile";
}

// While the new-profile window's tutorial runs, Return advances it instead of creating.
TEST_F(MenuProfilesTest, ReturnAdvancesARunningTutorial) {
    testsupport::writeFile(work.file("Menu/Tutorial.cfg"),
                           "<>\r\n \t</>\r\n<T>\r\n\t<1>\r\n\t\t<Info> <Text> \"Type\" </Text> </Info>\r\n"
                           "\t</1>\r\n</T>\r\n");
    // The menu from SetUp began without this tutorial file, so it is closed and a new one is made
    // now that the file is in place.
    menu.reset();
    makeMenu();
    TutorialManager* overlay = Engine::getInstance()->getTutorialManager();
    ASSERT_NE(overlay->getRunning(), nullptr);
    poll({kA});
    // Three presses of Return are needed. The first ends the only step, leaving a running tutorial
    // without a current step; the second is taken by the closing dialog and ends it; the third
    // creates the profile. The letter typed before them still reaches the name.
    poll({kReturn});
    EXPECT_EQ(typed(), "a");
    EXPECT_EQ(overlay->getRunning()->getCurrentStep(), nullptr) << "the tutorial went on";
    poll({kReturn});
    EXPECT_EQ(ProfilManager::getInstance()->getProfilCount(), 0) << "the closing dialog takes it";
    EXPECT_EQ(overlay->getRunning(), nullptr);
    poll({kReturn});
    EXPECT_EQ(ProfilManager::getInstance()->getProfilCount(), 1);
}

TEST_F(MenuProfilesTest, ClosingTheMenuWritesTheProfiles) {
    poll({kA});
    poll({kReturn});
    // Creation has already written the file, so this later value can only get there through the
    // write when the menu is destroyed.
    ProfilManager::getInstance()->getActiveProfil()->guthaben = 4321;
    menu.reset();
    EXPECT_NE(profileFile().find("\"4321\""), std::string::npos) << "what changed since the creation";
}

} // namespace
