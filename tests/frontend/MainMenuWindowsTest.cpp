// The menu's windows: what each build shows, the profile list's buttons by the active profile,
// the layout on two back-buffer sizes, the help pages and their arrows, the tutorial veto and
// the main menu's clicks.
#include "frontend/MenuTestSupport.h"

#include "core/Node.h"
#include "gfx/MyGlobals.h"
#include "platform/backend/headless/HeadlessWindowBackend.h"
#include "support/GuiElements.h"

namespace {

using namespace menutest;
using namespace MainMenuButton;

class MenuWindowsTest : public MenuTest {};

TEST_F(MenuWindowsTest, BuildMenuShowsNoWindowForMinusOneAndTheMainMenuForTwo) {
    start();
    addProfile("Anna");
    makeMenu();
    menu->buildMenu(-1);
    for (int w = 0; w < MainMenuWindow::kSlots; ++w)
        EXPECT_FALSE(menu->isWindowVisible(w)) << w;
    for (int w = 0; w <= MainMenuWindow::kCredits; ++w)
        EXPECT_NE(menu->getWindow(w), nullptr) << "every window is built: " << w;
    for (int w = MainMenuWindow::kCredits + 1; w < MainMenuWindow::kSlots; ++w)
        EXPECT_EQ(menu->getWindow(w), nullptr) << w;
    menu->buildMenu(2);
    EXPECT_TRUE(menu->isWindowVisible(MainMenuWindow::kMainMenu));
    EXPECT_EQ(menu->getCurrentWindow(), MainMenuWindow::kMainMenu);
}

// The first window: the main menu with an active profile, the new-profile window (with a new
// profile) before any exists, the profile list otherwise.
TEST_F(MenuWindowsTest, TheFirstWindowFollowsTheProfiles) {
    struct Case {
        int profiles;
        bool active;
        int window;
        bool pending;
    };
    for (const Case c : {Case{0, false, 1, true}, Case{1, true, 2, false}, Case{2, false, 0, false}}) {
        SCOPED_TRACE(c.profiles);
        TearDown();
        SetUp();
        start();
        for (int i = 0; i < c.profiles; ++i)
            addProfile("P" + std::to_string(i));
        if (!c.active && c.profiles > 0)
            ProfilManager::getInstance()->deleteProfil(addProfile("gone")); // none is active after
        makeMenu();
        EXPECT_EQ(menu->getCurrentWindow(), c.window);
        EXPECT_TRUE(menu->isWindowVisible(c.window));
        EXPECT_EQ(menu->getNewProfile() != nullptr, c.pending);
    }
}

TEST_F(MenuWindowsTest, TheProfileListShowsDeleteAndDoneOnlyForAnActiveProfile) {
    start();
    addProfile("Anna");
    makeMenu();
    EXPECT_TRUE(shown(kDelete));
    EXPECT_TRUE(shown(kProfileDone));
    EXPECT_FALSE(shown(kProfileQuit));
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(find(kFirstSlot + i), nullptr) << "always four slots";
    EXPECT_EQ(find(kFirstSlot + 4), nullptr);

    menu->showWindow(MainMenuWindow::kProfileList);
    clickId(kDelete);
    EXPECT_EQ(ProfilManager::getInstance()->getProfilCount(), 0);
    EXPECT_FALSE(shown(kDelete));
    EXPECT_FALSE(shown(kProfileDone));
    EXPECT_TRUE(shown(kProfileQuit));
}

// Element rectangles at two back-buffer sizes: fractions of the screen grow with it, picture
// sizes scale from the 1024 x 768 design, and the back buttons' offsets stay in pixels.
TEST_F(MenuWindowsTest, WindowsLayOutOnTwoScreenSizes) {
    struct Case {
        int w;
        int h;
        int id;
        ScreenRect rect;
    };
    const Case cases[] = {
        {1024, 768, kCreate, {755, 663, 985, 720}},        // 0.225W x 0.075H centred at 0.85, 0.9
        {1280, 1024, kCreate, {944, 883, 1232, 959}},      // 288 x 76
        {1024, 768, kStart, {362, 105, 662, 185}},         // the part's 300 x 80 at 0.5, 0.19
        {1280, 1024, kStart, {453, 141, 828, 247}},        // scaled 375 x 106, halves truncated
        {1024, 768, kHelpBack, {412, 648, 612, 698}},      // the part's 200 x 50, 1 px above the panel's 699
        {1280, 1024, kHelpBack, {515, 865, 765, 931}},     // 250 x 66, the panel ends at 932
        {1024, 768, kOptionsBack, {2, 678, 202, 728}},     // 40 px above the bottom, centred at 0.1
        {1280, 1024, kOptionsBack, {3, 918, 253, 984}},    //
        {1024, 768, kFirstSlot + 3, {379, 663, 645, 720}}, // 0.26W at 0.5, 0.9
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " " + std::to_string(c.id));
        TearDown();
        SetUp();
        start(c.w, c.h);
        addProfile("Anna");
        makeMenu();
        GuiElement* e = find(c.id);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->getRect().toRECT(), c.rect);
    }
}

TEST_F(MenuWindowsTest, HelpArrowsHideAtTheFirstAndTheLastPage) {
    start();
    addProfile("Anna");
    makeMenu();
    clickId(kHelp);
    ASSERT_EQ(menu->getCurrentWindow(), MainMenuWindow::kHelp);
    // The help window's tutorial dialog points at the back button; a click elsewhere dismisses it.
    ASSERT_NE(Engine::getInstance()->getTutorialManager()->getRunning(), nullptr);
    clickId(kHelpRight);
    EXPECT_EQ(menu->getHelpPage(), 0) << "the click went to the tutorial";
    EXPECT_FALSE(shown(kHelpLeft));
    EXPECT_TRUE(shown(kHelpRight));
    clickId(kHelpLeft);
    EXPECT_EQ(menu->getHelpPage(), 0) << "an invisible arrow is not hit";
    for (int i = 0; i < 5; ++i)
        clickId(kHelpRight);
    EXPECT_EQ(menu->getHelpPage(), 4);
    EXPECT_TRUE(shown(kHelpLeft));
    EXPECT_FALSE(shown(kHelpRight));
    clickId(kHelpLeft);
    EXPECT_EQ(menu->getHelpPage(), 3);
    EXPECT_TRUE(shown(kHelpLeft));
    EXPECT_TRUE(shown(kHelpRight));

    // A rebuild shows both arrows again and keeps the page.
    menu->buildMenu(MainMenuWindow::kHelp);
    EXPECT_EQ(menu->getHelpPage(), 3);
    EXPECT_TRUE(shown(kHelpLeft));
    EXPECT_TRUE(shown(kHelpRight));
}

TEST_F(MenuWindowsTest, WhileATutorialStepShowsOnlyItsTargetWorks) {
    start();
    Profil* anna = addProfile("Anna");
    makeMenu();
    clickId(kHelp);
    TutorialManager* overlay = Engine::getInstance()->getTutorialManager();
    ASSERT_NE(overlay->getRunning(), nullptr);
    ASSERT_EQ(overlay->getButtonId(), kHelpBack);

    // Any other element only advances the tutorial.
    clickId(kHelpRight);
    EXPECT_EQ(menu->getHelpPage(), 0);
    ASSERT_NE(overlay->getRunning(), nullptr);
    EXPECT_EQ(overlay->getRunning()->getCurrentStep(), nullptr);

    // While the dialog fades out a press still goes to it, not to the button under it.
    clickId(kHelpRight);
    EXPECT_EQ(menu->getHelpPage(), 0);
    EXPECT_EQ(overlay->getRunning(), nullptr);
    clickId(kHelpRight);
    EXPECT_EQ(menu->getHelpPage(), 1) << "with the dialog gone the button works";

    // The target works as usual and finishes its step with the same press: the window it opens
    // finds no dialog of the help window left over, and the next press acts at once.
    overlay->update(2.0); // the closing fade
    anna->tutorialDone.clear();
    clickId(kHelpBack);
    clickId(kHelp);
    ASSERT_NE(overlay->getRunning(), nullptr);
    ASSERT_NE(overlay->getRunning()->getCurrentStep(), nullptr);
    clickId(kHelpBack);
    EXPECT_EQ(menu->getCurrentWindow(), MainMenuWindow::kMainMenu) << "the target works as usual";
    EXPECT_EQ(overlay->getRunning(), nullptr) << "and its step is done";
    EXPECT_TRUE(anna->isTutorialDone("3"));
    clickId(kOptions);
    EXPECT_EQ(menu->getCurrentWindow(), MainMenuWindow::kOptions);
}

TEST_F(MenuWindowsTest, MainMenuClicksOpenTheirWindowsAndQuitEndsTheLoop) {
    start();
    addProfile("Anna");
    makeMenu();
    struct Case {
        int id;
        int window;
    };
    for (const Case c : {Case{kProfiles, 0}, Case{kProfileDone, 2}, Case{kOptions, 4}, Case{kOptionsBack, 2},
                         Case{kCredits, 5}, Case{kCreditsBack, 2}}) {
        SCOPED_TRACE(c.id);
        clickId(c.id);
        EXPECT_EQ(menu->getCurrentWindow(), c.window);
    }
    ASSERT_TRUE(Engine::getInstance()->isRunning());
    clickId(kQuit);
    EXPECT_FALSE(Engine::getInstance()->isRunning());
    Engine::getInstance()->setRunning(true);
}

// No window carries id 47; a menu that adds such an element opens the page the settings name.
TEST_F(MenuWindowsTest, TheUpdatePageIsTheSettingsAddressAndWithoutOneNothingOpens) {
    start();
    addProfile("Anna");
    makeMenu();
    GuiElement* page = menu->getWindow(MainMenuWindow::kMainMenu)
                           ->addChild(testsupport::clickableElement(menu.get(), kUpdatePage));
    auto& window = platform::headless::headlessWindow();
    const std::size_t before = window.openedUrls().size();
    auto press = [&] {
        moveMouse(float(page->getRect().x + 5), float(page->getRect().y + 5));
        menu->mouseLDown(input());
        ASSERT_EQ(menu->getHovered(), page);
    };

    press();
    EXPECT_EQ(window.openedUrls().size(), before) << "no address, nothing opened";
    EXPECT_NE(log("Menu_Log.txt").find("MainMenu::mouseLDown   Keine Update-Seite"), std::string::npos);

    // The address as the settings file gives it, read as at start-up.
    Node* section = Engine::getInstance()->getConfig()->addChild(std::make_unique<Node>("ANWENDUNG"));
    section->addChild(std::make_unique<Node>("UPDATE_PAGE"))
        ->addValue(std::make_unique<NodeValue>(std::string("https://updates.example/dw")));
    myGlobals(Engine::getInstance()->getAPIGlobals())->loadSettings();
    press();
    ASSERT_EQ(window.openedUrls().size(), before + 1);
    EXPECT_EQ(window.openedUrls().back(), "https://updates.example/dw");
    // It is kept in the settings file written at exit.
    ASSERT_TRUE(Engine::getInstance()->saveConfig());
    EXPECT_NE(testsupport::readFile(appData.file("Dunewick/config.cfg"))
                  .find("<UPDATE_PAGE> \"https://updates.example/dw\" </UPDATE_PAGE>"),
              std::string::npos);
}

TEST_F(MenuWindowsTest, APressOutsideEveryElementChangesNothing) {
    start();
    addProfile("Anna");
    makeMenu();
    moveMouse(5.f, 760.f);
    menu->mouseLDown(input());
    EXPECT_EQ(menu->getCurrentWindow(), MainMenuWindow::kMainMenu);
    ASSERT_NE(menu->getHovered(), nullptr);
    EXPECT_EQ(menu->getHovered()->getDesc().id, kMainRoot) << "the root takes the press and does nothing";
}

} // namespace
