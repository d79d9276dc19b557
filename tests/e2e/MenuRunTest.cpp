// The whole program on the headless backend with the sample data and the real front end, run
// twice. First run, without any profile: the new-profile window shows with its first-start
// tutorial; the player types a name, walks through the tutorials, creates the profile, goes to the
// main menu, starts the game screen and closes the window from it. Second run: the profile is
// found active and the main menu shows first. The sample menu also finds every picture it names.
#include "core/Engine.h"
#include "core/Profil.h"
#include "core/ProfilManager.h"
#include "e2e/MenuPlayer.h"
#include "e2e/SampleRun.h"
#include "frontend/MainMenu.h"
#include "gfx/Textur.h"
#include "platform/backend/headless/HeadlessWindowBackend.h"
#include "platform/input/KeyCodes.h"
#include "platform/window/WindowSystem.h"
#include "ui/Background.h"
#include "ui/GameText.h"
#include "ui/LoadingScreen.h"
#include "ui/TutorialManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

namespace win = platform::window;
namespace key = platform::input::key;

// The player: a list of steps, each done once the one before it is done and the frame count
// has reached its wait; a step may also wait for a condition of the menu.
class Player final : public FrontEnd {
public:
    struct Step {
        std::function<bool(MainMenu&)> ready;
        std::function<void(Player&)> act;
        const char* what;
    };

    Player() {
        // What the first frame of the menu found.
        firstWindow = screen.getCurrentWindow();
        for (Textur* t : screen.getMenuTextures())
            picturesFound += t != nullptr;
        cursor = screen.getCursorTexture() != nullptr;
        background = screen.getBackground() ? int(screen.getBackground()->getItems().size()) : 0;
        activeName = ProfilManager::getInstance()->getActiveProfil()
                         ? ProfilManager::getInstance()->getActiveProfil()->name
                         : "";
    }
    void update() override {
        screen.update();
        ++frame;
        if (next < steps.size() && frame >= waitUntil && steps[next].ready(screen)) {
            done.push_back(steps[next].what);
            steps[next].act(*this);
            ++next;
            waitUntil = frame + 8;
        }
        if (frame > 4000)
            Engine::getInstance()->setRunning(false);
    }
    void render() override { screen.render(); }
    void buildMenu(int w) override { screen.buildMenu(w); }

    // ---- what the player does
    void type(std::uint8_t code, bool shift = false) { hands.press(code, shift); }
    void releaseKeys() { hands.releaseKeys(); }
    void click(int id) { ASSERT_TRUE(e2e::ScriptedHands::click(screen, id)) << "no element " << id; }

    static bool tutorialIdle(MainMenu&) {
        TutorialManager* t = Engine::getInstance()->getTutorialManager();
        return !t || !t->getRunning();
    }
    static bool tutorialStep(MainMenu&) { return e2e::runningTutorialStep() != nullptr; }

    static inline std::vector<Step> steps;
    static inline std::vector<std::string> done;
    static inline int firstWindow = -1;
    static inline int picturesFound = 0;
    static inline bool cursor = false;
    static inline int background = 0;
    static inline std::string activeName;
    static inline bool sawGame = false;

private:
    e2e::ScriptedHands hands;
    MainMenu screen;
    int frame = 0;
    int waitUntil = 0;
    std::size_t next = 0;
};

Player::Step keyStep(const char* what, std::uint8_t code, bool shift = false) {
    return {[](MainMenu&) { return true; }, [code, shift](Player& p) { p.type(code, shift); }, what};
}
Player::Step releaseStep() {
    return {[](MainMenu&) { return true; }, [](Player& p) { p.releaseKeys(); }, "release"};
}

void reset() {
    Player::steps.clear();
    Player::done.clear();
    Player::firstWindow = -1;
    Player::picturesFound = 0;
    Player::cursor = false;
    Player::background = 0;
    Player::activeName.clear();
    Player::sawGame = false;
}

TEST(MenuRun, ANewPlayerMakesAProfilePlaysAndFindsItActiveNextTime) {
    E2E_SKIP_WITHOUT_SAMPLE_DATA();
    e2e::SampleRun run;

    reset();
    auto& steps = Player::steps;
    // The name, letter by letter, the first with Shift.
    const std::pair<std::uint8_t, bool> name[] = {
        {0x31, true}, {0x12, false}, {0x21, false}, {0x12, false}, {0x13, false}};
    for (auto [code, shift] : name) {
        steps.push_back(keyStep("letter", code, shift));
        steps.push_back(releaseStep());
    }
    // Return walks through the first-start tutorial's steps, then creates the profile.
    for (int i = 0; i < 3; ++i) {
        steps.push_back({Player::tutorialStep, [](Player& p) { p.type(0x1C); }, "tutorial return"});
        steps.push_back(releaseStep());
    }
    steps.push_back({Player::tutorialIdle, [](Player& p) { p.type(0x1C); }, "create"});
    steps.push_back(releaseStep());
    // The profile list's tutorial, then Done; the main menu's tutorial, then Play.
    steps.push_back(
        {Player::tutorialStep, [](Player& p) { p.click(MainMenuButton::kProfileRoot); }, "list tip"});
    steps.push_back({Player::tutorialIdle, [](Player& p) { p.click(MainMenuButton::kProfileDone); }, "done"});
    steps.push_back(
        {Player::tutorialStep, [](Player& p) { p.click(MainMenuButton::kMainRoot); }, "menu tip"});
    steps.push_back({Player::tutorialIdle, [](Player& p) { p.click(MainMenuButton::kStart); }, "play"});
    // The game screen runs; the player closes the window from it (the game saves on its way out).
    steps.push_back({[](MainMenu& m) { return m.isInGame(); },
                     [](Player&) {
                         Player::sawGame = true;
                         platform::headless::headlessWindow().injectMessage(
                             Engine::getInstance()->getMainWindow(), win::msg::Destroy, 0, 0);
                     },
                     "in the game: close"});

    ASSERT_EQ(e2e::SampleRun::run<Player>(), 0);
    EXPECT_EQ(Player::done.size(), steps.size())
        << testing::PrintToString(Player::done) << testsupport::readFile(run.work.file("Logs/Game_Log.txt"));
    EXPECT_EQ(Player::firstWindow, MainMenuWindow::kNewProfile);
    EXPECT_EQ(Player::picturesFound, 21) << "every picture of the sample menu";
    EXPECT_TRUE(Player::cursor);
    EXPECT_TRUE(Player::sawGame);
    EXPECT_GE(Player::background, 7) << "the scene and the plates";
    const std::string menuLog = testsupport::readFile(run.work.file("Logs/Menu_Log.txt"));
    EXPECT_NE(menuLog.find("MainMenu::startGame   starte spiel!"), std::string::npos) << menuLog;
    const std::string profiles = run.profiles();
    EXPECT_NE(profiles.find("\"Nefer\""), std::string::npos) << profiles;

    reset();
    Player::steps.push_back(
        {[](MainMenu&) { return true; }, [](Player& p) { p.click(MainMenuButton::kQuit); }, "quit"});
    ASSERT_EQ(e2e::SampleRun::run<Player>(), 0);
    EXPECT_EQ(Player::firstWindow, MainMenuWindow::kMainMenu);
    EXPECT_EQ(Player::activeName, "Nefer");
}

} // namespace
