// The first tutorial played by people of different paces, through the game's own input on the
// headless backend: a fast one (reads, decides and notices in 0.4 of a person's time), a person and
// a slow one (2.5 times), each clicking the seedling's field to water it a different number of
// times before the tutorial comes to the well, at each window size and at both difficulties. Each
// does what every bubble says. The well's step must come when a refill can happen (the well
// empty, the coins there, the well not busy) and its click must start the refill; after the
// tutorial every crop is brought in, none withers, and the level is won.
//
// A player who loses the window's focus halfway (the game pauses) and restarts the level from
// the pause menu, twice, must see the tutorial again from its first step each time, and then win
// as the others do.
#include "e2e/PersonPacedPlayer.h"
#include "e2e/SampleRun.h"

#include "platform/window/Messages.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

using e2e::CampaignPlayer;
using e2e::gameSeconds;
using e2e::PersonPace;
using e2e::PersonPacedPlayer;

/// What the player met on the way, for the checks after the run.
struct Seen {
    /// Clicks on the seedling's field meant to water it before the well's step showed.
    int pours = 0;
    /// The well and the coins when the well's step showed (the last time, after any restart).
    int wellStepLoads = -1;
    int wellStepMoney = -1;
    bool wellBusyAtStep = false;
    /// The well was refilling after the click the well's step asked for.
    bool refilled = false;
    /// Crops that withered.
    int withered = 0;
    /// The first step of the level's tutorial as it first showed, and as it showed after each
    /// restart.
    std::string firstStep;
    std::vector<std::string> firstStepsAfterRestart;
    int restarts = 0;
    /// The beginning of the step that asks for the pour.
    std::string pourStep;
    /// The beginning of a step that asked for the seed while it was in hand already (a restart
    /// keeps it there).
    std::string seedInHand;
};

class PacedTutorialPlayer final : public PersonPacedPlayer {
public:
    static inline Seen seen;
    /// Clicks on the seedling's field while it drinks, before the step that asks for one.
    static inline int extraPours = 0;
    /// The restarts the player makes: at the step with this many steps left in the dialog,
    /// once its click is given (so during the seedling's drinking for the sowing step).
    static inline std::vector<std::size_t> restartAtStepsLeft;

protected:
    void play() override {
        observe();
        if (clickWaiting()) {
            PersonPacedPlayer::play();
            return;
        }
        if (restarting) {
            restartFromThePauseMenu();
            return;
        }
        if (startRestart() || pourWhileDrinking())
            return;
        PersonPacedPlayer::play();
    }

private:
    TutorialManager* overlay() const { return Engine::getInstance()->getTutorialManager(); }
    /// The running step of the level's own tutorial, or null.
    TutorialStep* levelStep() const {
        TutorialManager* o = overlay();
        const Level* level = world();
        if (!o || !o->getRunningStep() || !level ||
            o->getRunning()->name != level->getLevelItem()->tutorialDialogName)
            return nullptr;
        return o->getRunningStep();
    }
    /// The number of steps of the level's tutorial as loaded.
    std::size_t stepsInDialog() const {
        for (const auto& d : overlay()->getDialogs())
            if (d->name == overlay()->getRunning()->name)
                return d->steps.size();
        return 0;
    }
    static int typeOf(const TutorialStep& s) {
        return s.clickType == tutorialClick::kDialog ? s.savedType : s.clickType;
    }
    static Mouse middleOf(const ScreenRect& r) {
        Mouse m;
        m.x = float((r.left + r.right) / 2);
        m.y = float((r.top + r.bottom) / 2);
        return m;
    }
    /// The step's area lies on the well.
    bool onTheWell(const TutorialStep& s) const {
        Objekte* well = world()->getObjectByType(5);
        Mouse m = middleOf(s.rect);
        return typeOf(s) == tutorialClick::kRect && well && well->isHit(&m);
    }
    /// The sown field the step's area lies on, or null.
    Feld* sownFieldUnder(const TutorialStep& s) const {
        if (typeOf(s) != tutorialClick::kRect)
            return nullptr;
        Mouse m = middleOf(s.rect);
        for (Feld* f : world()->getFelder())
            if (f->isHit(&m) && f->getFirstPflanze())
                return f;
        return nullptr;
    }

    void observe() {
        Level* level = world();
        if (!level)
            return;
        for (Feld* f : level->getFelder())
            if (const Pflanze* p = f->getFirstPflanze(); p && p->isWithered())
                witheredPlants.insert(p);
        seen.withered = int(witheredPlants.size());
        TutorialStep* s = levelStep();
        if (s && s != lastStep) {
            lastStep = s;
            if (overlay()->getRunning()->steps.size() == stepsInDialog() && stepsSeen++ == 0) {
                if (seen.restarts == 0 && seen.firstStep.empty())
                    seen.firstStep = s->text;
                else if (seen.restarts > int(seen.firstStepsAfterRestart.size()))
                    seen.firstStepsAfterRestart.push_back(s->text);
            }
            if (typeOf(*s) == tutorialClick::kButton && game->getToolMode() != 0 &&
                (s->targetId == gameId::kSeedPapyrus || s->targetId == gameId::kSeedMais ||
                 s->targetId == gameId::kSeedZuckerrohr))
                seen.seedInHand = s->text.substr(0, 30);
            if (onTheWell(*s)) {
                auto* well = static_cast<Brunnen*>(level->getObjectByType(5));
                seen.wellStepLoads = well->getLoads();
                seen.wellStepMoney = level->getMoney();
                seen.wellBusyAtStep = well->isBusy();
                wellStepShown = true;
            }
            // Every click asked for on the seedling's field before the well's step is a pour.
            if (!wellStepShown && sownFieldUnder(*s) && s->timer <= 0.0) {
                ++seen.pours;
                seen.pourStep = s->text.substr(0, 30);
            }
        }
        if (wellStepShown && !s && level->getObjectByType(5)->isBusy())
            seen.refilled = true;
    }

    /// While the seedling drinks (the sowing step's timer runs), the player clicks its field now
    /// and then to water it, as many times as it pours early.
    bool pourWhileDrinking() {
        TutorialStep* s = levelStep();
        if (!s || !s->pending || s->timer <= 0.0 || poured >= extraPours)
            return false;
        Feld* f = sownFieldUnder(*s);
        if (!f || gameSeconds() < nextPourAt)
            return false;
        if (nextPourAt == 0.0) {
            nextPourAt = gameSeconds() + PersonPace::noticePlant();
            return false;
        }
        ++poured;
        ++seen.pours;
        nextPourAt = gameSeconds() + PersonPace::noticePlant();
        const Mouse m = middleOf(s->rect);
        click(m.x, m.y, 4);
        return true;
    }

    /// The window loses the focus at the step the next restart is planned for: the game pauses.
    bool startRestart() {
        TutorialStep* s = levelStep();
        if (!s || std::size_t(seen.restarts) >= restartAtStepsLeft.size() ||
            overlay()->getRunning()->steps.size() != restartAtStepsLeft[std::size_t(seen.restarts)])
            return false;
        // A step that waits on its timer is left while it runs, any other halfway through reading.
        if (s->timer > 0.0 ? !s->pending
                           : gameSeconds() - lastStepAt() < PersonPace::readingTime(s->text) / 2.0)
            return false;
        platform::headless::headlessWindow().injectMessage(Engine::getInstance()->getMainWindow(),
                                                           platform::window::msg::KillFocus, 0, 0);
        restarting = true;
        return true;
    }
    /// In the pause menu, once it has faded in: its Restart button.
    void restartFromThePauseMenu() {
        if (game->getState() == kLevelPaused && game->getShownWindow() == gameWindow::kLevelStart) {
            restarting = false;
            restartClicks = 0;
            ++seen.restarts;
            stepsSeen = 0;
            wellStepShown = false;
            poured = 0;
            nextPourAt = 0.0;
            seen.pours = 0;
            return;
        }
        GuiElement* menu = element(gameId::kPauseWindow);
        if (game->getState() != kLevelPaused || !menu || menu->getDesc().alpha < 255.f)
            return;
        // A person gives up on a button that does nothing after a few tries.
        if (++restartClicks > 5) {
            notes.push_back("the pause menu's Restart did nothing");
            finish();
            return;
        }
        clickElement(gameId::kRestart, 4);
    }
    double lastStepAt() {
        if (lastStep != timedStep) {
            timedStep = lastStep;
            timedAt = gameSeconds();
        }
        return timedAt;
    }

    std::set<const Pflanze*> witheredPlants;
    const TutorialStep* lastStep = nullptr;
    const TutorialStep* timedStep = nullptr;
    double timedAt = 0.0;
    int stepsSeen = 0;
    bool wellStepShown = false;
    bool restarting = false;
    int restartClicks = 0;
    int poured = 0;
    double nextPourAt = 0.0;
};

struct Case {
    const char* name;
    int width;
    int height;
    double slowness;
    /// Clicks on the seedling's field while it drinks, before the step that asks for one.
    int extraPours;
    /// 1 normal, 0 easy (a click waters only a plant that needs it).
    int schwere = 1;
    /// Steps left in the dialog where the player restarts the level, one restart each.
    std::vector<std::size_t> restartAt = {};
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class TutorialPace : public ::testing::TestWithParam<Case> {};

TEST_P(TutorialPace, TheWellStepRefillsTheWellAndEveryCropIsBroughtIn) {
    E2E_SKIP_WITHOUT_SAMPLE_DATA();
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "long runs, played in the normal build only";
#endif
    const Case c = GetParam();
    e2e::SampleRun run;
    ASSERT_TRUE(run.setWindowSize(c.width, c.height));
    platform::manualClock().setPresentStepMillis(48);
    CampaignPlayer::startOneLevel({}, 0, c.schwere);
    CampaignPlayer::setup.tutorial = true;
    PersonPacedPlayer::faults.clear();
    PersonPacedPlayer::stepsRead.clear();
    PersonPacedPlayer::targetClicks = 0;
    PersonPace::slowness = c.slowness;
    PacedTutorialPlayer::seen = {};
    PacedTutorialPlayer::extraPours = c.extraPours;
    PacedTutorialPlayer::restartAtStepsLeft = c.restartAt;
    EXPECT_EQ(e2e::SampleRun::run<PacedTutorialPlayer>(), 0);
    PersonPace::slowness = 1.0;

    const Seen& s = PacedTutorialPlayer::seen;
    const std::string steps = testing::PrintToString(PersonPacedPlayer::stepsRead);
    const auto& results = CampaignPlayer::results;
    ASSERT_EQ(results.size(), 1u) << CampaignPlayer::joinedNotes() << steps;
    EXPECT_EQ(results[0].name, "Tutorial Part 1");
    EXPECT_TRUE(results[0].won) << CampaignPlayer::joinedNotes() << steps;
    EXPECT_EQ(s.pours, 1 + c.extraPours) << "the player's pours before the well's step";
    EXPECT_EQ(s.wellStepLoads, 0) << "the well's step came while the well still held water";
    EXPECT_GE(s.wellStepMoney, 20) << "the well's step came without the coins for a refill";
    EXPECT_FALSE(s.wellBusyAtStep);
    EXPECT_TRUE(s.refilled) << "the well's step's click started no refill";
    EXPECT_EQ(s.withered, 0) << "a crop of the tutorial withered";
    EXPECT_EQ(s.restarts, int(c.restartAt.size()));
    EXPECT_FALSE(s.firstStep.empty());
    EXPECT_EQ(s.firstStepsAfterRestart, std::vector<std::string>(c.restartAt.size(), s.firstStep))
        << "a restarted level shows its tutorial from the first step " << steps;
    // A pour asked for after an early one finds the well empty and does nothing, as a watering
    // click on an empty well does, and the seed asked for again after a restart is in hand
    // already; every other step's click must act.
    auto expected = [&](const std::string& f) {
        if (f.find("changed nothing") == std::string::npos)
            return false;
        return (c.extraPours > 0 && !s.pourStep.empty() && f.find(s.pourStep) != std::string::npos) ||
               (!c.restartAt.empty() && !s.seedInHand.empty() && f.find(s.seedInHand) != std::string::npos);
    };
    std::vector<std::string> faults;
    for (const std::string& f : PersonPacedPlayer::faults)
        if (!expected(f))
            faults.push_back(f);
    EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
}

INSTANTIATE_TEST_SUITE_P(
    Paces, TutorialPace,
    ::testing::Values(Case{"Fast800x600", 800, 600, 0.4, 2}, Case{"Person800x600", 800, 600, 1.0, 0},
                      Case{"Slow800x600", 800, 600, 2.5, 1}, Case{"Fast1024x768", 1024, 768, 0.4, 2},
                      Case{"Person1024x768", 1024, 768, 1.0, 0}, Case{"Slow1024x768", 1024, 768, 2.5, 1},
                      Case{"Fast1920x1080", 1920, 1080, 0.4, 2}, Case{"Person1920x1080", 1920, 1080, 1.0, 0},
                      Case{"Slow1920x1080", 1920, 1080, 2.5, 1}, Case{"FastEasy", 1024, 768, 0.4, 2, 0},
                      Case{"PersonEasy", 1024, 768, 1.0, 0, 0}, Case{"SlowEasy", 1024, 768, 2.5, 1, 0},
                      // Restarted while the seedling drinks, and again at the step that asks
                      // for the pour.
                      Case{"RestartedTwice", 1024, 768, 1.0, 0, 1, {5, 4}},
                      Case{"RestartedTwiceEasy", 800, 600, 1.0, 1, 0, {5, 4}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
