// A level won while the player closes the game's window over its won window, on the headless
// backend with the sample data. First run: the testers' profile wins the first two tutorial
// levels with F6 and confirms their won windows; the third (the market lesson, with its story
// and the compass rose it unlocks on the map) is won and the window closed while the won window
// shows. Second run: the map opens with the win counted once, and on its first frame the
// lesson's finish comes: the level's marker plays its finish, the story begins and the compass
// rose appears on the map with its glitter. The story is read to its end, and then nothing of
// the win is left to show.
#include "core/Engine.h"
#include "core/Node.h"
#include "core/Profil.h"
#include "core/ProfilManager.h"
#include "e2e/GameScreenPlayer.h"
#include "e2e/LevelFarmer.h"
#include "e2e/MenuPlayer.h"
#include "e2e/SampleRun.h"
#include "gfx/Glitter.h"
#include "ui/Background.h"
#include "ui/BackgroundItem.h"
#include "ui/Dialog.h"
#include "world/LevelItem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr const char* kWonLevel = "Tutorial Part 3";
constexpr const char* kStory = "Dialog2";
constexpr const char* kUnlocked = "Kompass";
constexpr std::uint8_t kF6 = 0x40;

/// What the second run found on the map's first frame.
struct FirstFrame {
    bool seen = false;
    GameState state = kUnderConstruction;
    std::string story;
    bool finishing = false;
    int finishCount = -1;
    bool unlockedShown = false;
    std::size_t glitterAreas = 0;
};

class WonWindowDriver final : public e2e::GameScreenPlayer {
public:
    WonWindowDriver() {
        // The testers' profile: its F6 wins the running level.
        if (!ProfilManager::getInstance()->getActiveProfil())
            e2e::addPlayer("wexly");
        // The front end creates the sparkles of every screen.
        Engine* engine = Engine::getInstance();
        if (!engine->getGlittermanager())
            engine->setGlittermanager(
                ServicePtr<Glittermanager>(new Glittermanager(), [](Glittermanager* g) { delete g; }));
        makeGame();
    }

    void update() override {
        e2e::GameScreenPlayer::update();
        if (returning && !first.seen)
            look();
        if (frame > 20000 && !closing) {
            gaveUp = true;
            e2e::noteStep(steps, "gave up in state " + std::to_string(int(game->getState())));
            close();
        }
    }

    static inline bool returning = false;
    static inline bool gaveUp = false;
    static inline std::vector<std::string> steps;
    static inline FirstFrame first;
    static inline bool storyDone = false;

private:
    LevelItem* wonItem() const {
        for (const auto& item : game->getTutorialItems())
            if (item->name == kWonLevel)
                return item.get();
        return nullptr;
    }
    void look() {
        first.seen = true;
        first.state = game->getState();
        first.story = game->getStoryDialog() ? game->getStoryDialog()->getName() : "";
        if (const LevelItem* item = wonItem()) {
            first.finishing = item->finishing;
            first.finishCount = item->finishCount;
        }
        if (const Background* map = game->getBackground())
            for (const auto& item : map->getItems())
                first.unlockedShown = first.unlockedShown || (item->name == kUnlocked && item->visible);
        if (Glittermanager* glitter = Engine::getInstance()->getGlittermanager())
            first.glitterAreas = glitter->getAreas().size();
    }

    void play() override {
        hands.releaseKeys();
        switch (game->getState()) {
        case kStoryDialog:
            e2e::noteStep(steps, readStory().step);
            return;
        case kLevelSelection:
            if (returning) {
                // Back on the map after the story: the player looks, then leaves.
                storyDone = first.state == kStoryDialog;
                close();
                return;
            }
            for (const auto& item : game->getTutorialItems())
                if (item->bestTime < 0.0 && item->playable > 0) {
                    e2e::noteStep(steps, "start " + item->name);
                    click(item->position.x + 20.f, item->position.y + 20.f, 10);
                    return;
                }
            return;
        case kLevelPaused:
            if (game->getShownWindow() == gameWindow::kLevelStart)
                clickElement(gameId::kLevelStartOk, 10);
            return;
        case kLevelRunning:
            hands.press(kF6);
            rest(5);
            return;
        case kLevelWon:
            if (game->getSelectedItem() && game->getSelectedItem()->name == kWonLevel) {
                e2e::noteStep(steps, "closed over the won window");
                close();
                return;
            }
            e2e::noteStep(steps, "won");
            clickElement(gameId::kWonOk, 10);
            return;
        default:
            return;
        }
    }

    e2e::ScriptedHands hands;
};

/// The saved game of the profile file.
std::unique_ptr<Node> savedGame(e2e::SampleRun& run) {
    std::unique_ptr<Node> root = Node::parse(run.profiles());
    const Node* profile = root ? root->getChild(0, "PROFIL") : nullptr;
    const Node* savegame = profile ? profile->getChild(0, "SAVEGAME") : nullptr;
    return savegame ? savegame->clone() : nullptr;
}

std::string finishes(const Node* savegame, const std::string& level) {
    const Node* list = savegame ? savegame->getChild(0, "LEVEL") : nullptr;
    const Node* entry = list ? list->getChild(0, level) : nullptr;
    const Node* count = entry ? entry->getChild(0, "ANZ") : nullptr;
    return count ? count->getText(0, "") : "";
}

TEST(WonWindowRunTest, AWinLeftWithItsWindowOpenShowsItsFinishOnTheMapNextTime) {
    E2E_SKIP_WITHOUT_SAMPLE_DATA();
    e2e::SampleRun run;
    WonWindowDriver::returning = false;
    WonWindowDriver::gaveUp = false;
    WonWindowDriver::steps.clear();
    ASSERT_EQ(e2e::SampleRun::run<WonWindowDriver>(), 0);
    ASSERT_FALSE(WonWindowDriver::gaveUp) << testing::PrintToString(WonWindowDriver::steps);
    {
        const std::unique_ptr<Node> savegame = savedGame(run);
        ASSERT_NE(savegame, nullptr);
        EXPECT_EQ(finishes(savegame.get(), kWonLevel), "1") << "the win is counted";
        EXPECT_EQ(savegame->getChild(0, "ACTIVE_LEVEL"), nullptr) << "nothing to win twice";
        const Node* won = savegame->getChild(0, "WON_LEVEL");
        ASSERT_NE(won, nullptr) << "its finish is still to come";
        EXPECT_EQ(won->getText(0, ""), kWonLevel);
    }

    WonWindowDriver::returning = true;
    WonWindowDriver::first = {};
    WonWindowDriver::storyDone = false;
    ASSERT_EQ(e2e::SampleRun::run<WonWindowDriver>(), 0);
    ASSERT_FALSE(WonWindowDriver::gaveUp) << testing::PrintToString(WonWindowDriver::steps);
    const FirstFrame& seen = WonWindowDriver::first;
    ASSERT_TRUE(seen.seen);
    EXPECT_EQ(seen.state, kStoryDialog);
    EXPECT_EQ(seen.story, kStory);
    EXPECT_TRUE(seen.finishing) << "the marker plays its finish";
    EXPECT_EQ(seen.finishCount, 1) << "counted once";
    EXPECT_TRUE(seen.unlockedShown) << "the compass rose is on the map";
    EXPECT_GT(seen.glitterAreas, 0u) << "with its glitter";
    EXPECT_TRUE(WonWindowDriver::storyDone) << testing::PrintToString(WonWindowDriver::steps);

    const std::unique_ptr<Node> savegame = savedGame(run);
    ASSERT_NE(savegame, nullptr);
    EXPECT_EQ(savegame->getChild(0, "WON_LEVEL"), nullptr) << "nothing of the win is left to show";
    EXPECT_EQ(finishes(savegame.get(), kWonLevel), "1");
    const std::string profile = run.profiles();
    EXPECT_NE(profile.find(kStory), std::string::npos) << "the story is read";
    EXPECT_NE(profile.find(kUnlocked), std::string::npos) << "the unlock is the profile's";
}

} // namespace
