// The first start through the menu's tutorial at a person's pace: a new player reads each step,
// types a name as the first step asks, keeps the difficulty at Normal, makes the profile with Done,
// takes it from the list with Done and goes out to the fields with Play, 1.5 s after deciding on each click.
// Every click on a step's button must act at once (no click spent on closing a box), and the game screen must
// come up for a profile named as typed, at difficulty 1, with the tutorial on.
#include "core/Engine.h"
#include "core/Profil.h"
#include "core/ProfilManager.h"
#include "e2e/MenuPlayer.h"
#include "e2e/PersonPacedPlayer.h"
#include "e2e/SampleRun.h"
#include "frontend/MainMenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using e2e::gameSeconds;
using e2e::PersonPace;

class PersonAtTheMenu final : public FrontEnd {
public:
    void update() override {
        menu.update();
        if (gameSeconds() >= releaseAt)
            hands.releaseKeys();
        if (gameSeconds() > 300.0) {
            faults.push_back("still in the menu after five minutes");
            Engine::getInstance()->setRunning(false);
            return;
        }
        if (menu.isInGame()) {
            reachedGame = true;
            if (Profil* p = ProfilManager::getInstance()->getActiveProfil()) {
                name = p->name;
                schwere = p->schwere;
                tutorial = p->tutorial;
            }
            Engine::getInstance()->setRunning(false);
            return;
        }
        if (checking && gameSeconds() >= checkAt) {
            checking = false;
            if (state() == before)
                faults.push_back("the click on the target of \"" + checkedStep + "\" changed nothing");
        }
        if (pendingClick) {
            if (gameSeconds() >= clickDue)
                sendClick();
            return;
        }
        act();
    }
    void render() override { menu.render(); }
    void buildMenu(int w) override { menu.buildMenu(w); }

    static inline std::vector<std::string> faults;
    static inline std::vector<std::string> stepsRead;
    static inline int targetClicks = 0;
    static inline bool reachedGame = false;
    static inline std::string name;
    static inline int schwere = -1;
    static inline bool tutorial = false;

private:
    /// What a click in the menu changes: the window, the profiles, the pending profile's difficulty.
    std::vector<int> state() const {
        const Profil* pending = menu.getNewProfile();
        return {menu.getCurrentWindow(), int(ProfilManager::getInstance()->getProfilCount()),
                pending ? pending->schwere : -1, menu.isInGame() ? 1 : 0};
    }

    void act() {
        TutorialStep* s = e2e::runningTutorialStep();
        if (!s) {
            currentStep = nullptr;
            return; // every window a first start passes through has its step
        }
        if (s != currentStep || s->text != currentText) {
            currentStep = s;
            currentText = s->text;
            shownAt = gameSeconds();
            stepsRead.push_back(s->text.substr(0, 50));
            return;
        }
        if (gameSeconds() - shownAt < PersonPace::readingTime(s->text))
            return;
        // The name first, when the step asks for it: a key every third of a second.
        Profil* pending = menu.getNewProfile();
        if (s->text.find("Type your name") != std::string::npos && pending &&
            pending->name.size() < typedName.size()) {
            if (gameSeconds() >= nextKey) {
                hands.press(typedName[pending->name.size()], pending->name.empty());
                releaseAt = gameSeconds() + 0.1;
                nextKey = gameSeconds() + 0.33;
            }
            return;
        }
        GuiElement* target = s->findTarget();
        // The difficulty step offers Easy; this player keeps Normal, as the step says, with a
        // click anywhere else: on the step's box.
        const bool keepsNormal = target && target->getDesc().id == MainMenuButton::kEasy;
        const bool onTarget = target && e2e::asksForItsTarget(s->text) && !keepsNormal;
        platform::Vec2 at = e2e::stepBoxCentre(*e2e::tutorialOverlay(), *s);
        if (onTarget) {
            const GuiRect& r = target->getRect();
            at = {float(r.x + r.width / 2), float(r.y + r.height / 2)};
            ++targetClicks;
        }
        pendingClick = true;
        clickOnTarget = onTarget;
        clickAt = at;
        clickDue = gameSeconds() + PersonPace::kBeforeClick;
        clickStep = s->text.substr(0, 40);
        // Waits for the next step (or the next window) before it reads on.
        shownAt = clickDue + 1e9;
    }

    void sendClick() {
        pendingClick = false;
        if (clickOnTarget) {
            int id = -1;
            if (menu.mouseHit(clickAt.x, clickAt.y) && menu.getHovered())
                id = menu.getHovered()->getDesc().id;
            if (!e2e::tutorialOverlay() || e2e::tutorialOverlay()->getButtonId() != id)
                faults.push_back("the click on the target of \"" + clickStep + "\" went to the box");
            before = state();
            checking = true;
            checkAt = gameSeconds() + 0.5;
            checkedStep = clickStep;
        }
        e2e::ScriptedHands::clickAt(int(clickAt.x), int(clickAt.y));
        // A step that stays after the click it asked for is read again.
        currentStep = nullptr;
    }

    // A n n a
    const std::vector<std::uint8_t> typedName = {0x1E, 0x31, 0x31, 0x1E};
    MainMenu menu;
    e2e::ScriptedHands hands;
    const TutorialStep* currentStep = nullptr;
    std::string currentText;
    double shownAt = 0.0;
    double nextKey = 0.0;
    double releaseAt = 0.0;
    bool pendingClick = false;
    bool clickOnTarget = false;
    platform::Vec2 clickAt{};
    double clickDue = 0.0;
    std::string clickStep;
    bool checking = false;
    double checkAt = 0.0;
    std::string checkedStep;
    std::vector<int> before;
};

TEST(PersonPacedMenu, AFirstStartFollowsTheMenuTutorialToTheFields) {
    E2E_SKIP_WITHOUT_SAMPLE_DATA();
    e2e::SampleRun run;
    PersonAtTheMenu::faults.clear();
    PersonAtTheMenu::stepsRead.clear();
    PersonAtTheMenu::targetClicks = 0;
    PersonAtTheMenu::reachedGame = false;
    ASSERT_EQ(e2e::SampleRun::run<PersonAtTheMenu>(), 0);
    const std::string steps = testing::PrintToString(PersonAtTheMenu::stepsRead);
    EXPECT_TRUE(PersonAtTheMenu::reachedGame) << steps;
    EXPECT_EQ(PersonAtTheMenu::name, "Anna");
    EXPECT_EQ(PersonAtTheMenu::schwere, 1);
    EXPECT_TRUE(PersonAtTheMenu::tutorial);
    EXPECT_GE(PersonAtTheMenu::stepsRead.size(), 4u) << steps;
    EXPECT_EQ(PersonAtTheMenu::targetClicks, 3)
        << "Done on the new profile and on the list, then Play; " << steps;
    EXPECT_TRUE(PersonAtTheMenu::faults.empty()) << testing::PrintToString(PersonAtTheMenu::faults) << steps;
}

} // namespace
