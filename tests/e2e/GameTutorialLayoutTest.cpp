// The game screen's tutorials with the sample data and the real fonts, at the smallest window
// size, the design size and a wide one: every box of every step of every dialog, with its frame,
// and the avatar beside it stay on the screen and leave the element or the area the step points
// at in view. Each dialog is shown where it comes up in the game: the map's on the selection map,
// the card shop's in the shop, a level's in its running level (the market lesson's later steps
// with the market open).
#include "core/Profil.h"
#include "core/ProfilManager.h"
#include "e2e/GameScreenPlayer.h"
#include "e2e/SampleRun.h"
#include "e2e/TutorialFrames.h"
#include "gfx/D3D.h"
#include "world/LevelItem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class GameLayoutLooker final : public e2e::GameScreenPlayer {
public:
    GameLayoutLooker() {
        Profil* p = ProfilManager::getInstance()->addProfil(std::make_unique<Profil>(), true);
        p->name = "Player";
        p->dialogsDone = {"Dialog1"};
        e2e::addEveryCard(*p);
        makeGame();
    }

    static inline std::vector<std::string> faults;
    static inline int stepsSeen = 0;

protected:
    void play() override {
        TutorialManager* overlay = Engine::getInstance()->getTutorialManager();
        if (!overlay) {
            finish();
            return;
        }
        auto recorder = std::make_unique<e2e::FrameRecorder>();
        frames = recorder.get();
        frames->avatar = overlay->getAvatar();
        frames->arrow = overlay->getArrow();
        overlay->setPainter(std::move(recorder));
        std::vector<std::string> names;
        for (const auto& d : overlay->getDialogs())
            names.push_back(d->name);
        for (const std::string& name : names)
            look(*overlay, name);
        finish();
    }

private:
    /// The level item whose tutorial dialog has that name, or null.
    LevelItem* levelOf(const std::string& dialog) const {
        for (const auto* list : {&game->getTutorialItems(), &game->getLevelItems()})
            for (const auto& i : *list)
                if (i->tutorialDialogName == dialog)
                    return i.get();
        return nullptr;
    }

    /// Whether a step of the dialog points at an element of the market window.
    bool pointsIntoTheMarket(TutorialManager& overlay, const std::string& name) const {
        GuiElement* market = game->getMarketPanel();
        for (const auto& d : overlay.getDialogs())
            if (d->name == name)
                for (const auto& step : d->steps)
                    if (market && step->targetId >= 0 && market->findById(step->targetId))
                        return true;
        return false;
    }

    void look(TutorialManager& overlay, const std::string& name) {
        overlay.clear();
        overlay.update(2.0);
        LevelItem* item = levelOf(name);
        if (item) {
            game->startLevel(item);
            if (pointsIntoTheMarket(overlay, name)) {
                // Its steps come up with the market open, as the player's click on the cart opens it.
                game->openSaleDialog(&noGoods);
                for (int i = 0; i < 120; ++i)
                    game->update();
            }
        } else if (name == "Shop_Menu")
            game->shopClick(gameId::kMapShop);
        overlay.clear();
        overlay.update(2.0);
        if (Profil* p = ProfilManager::getInstance()->getActiveProfil())
            p->tutorialDone.clear();
        overlay.showDialog(name);
        const int width = D3D::getInstance()->getWidth();
        const int height = D3D::getInstance()->getHeight();
        for (int n = 0; overlay.getRunningStep() && n < 20; ++n) {
            const TutorialStep& step = *overlay.getRunningStep();
            const std::string where = name + " step " + std::to_string(n) + " (" + step.text.substr(0, 24) +
                                      "...) at " + std::to_string(width) + "x" + std::to_string(height) +
                                      ": ";
            ++stepsSeen;
            frames->frames.clear();
            frames->arrows.clear();
            overlay.draw();
            for (const std::string& f :
                 e2e::stepLayoutFaults(step, frames->frames, width, height, where, frames->arrows))
                faults.push_back(f);
            overlay.onClick();
        }
        overlay.clear();
        overlay.update(2.0);
        if (item)
            game->leaveLevel();
        else if (name == "Shop_Menu")
            game->shopClick(gameId::kShopClose);
    }

    e2e::FrameRecorder* frames = nullptr;
    std::vector<Rohstoff*> noGoods;
};

class GameTutorialLayout : public e2e::WindowSizeTest {};

TEST_P(GameTutorialLayout, EveryBoxAndTheAvatarLeaveWhatTheStepPointsAtInView) {
    E2E_SKIP_WITHOUT_SAMPLE_DATA();
    expectLookedAtWithoutFault<GameLayoutLooker>(GameLayoutLooker::stepsSeen, 25,
                                                 "every dialog of the game's tutorial file");
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, GameTutorialLayout,
                         ::testing::Values(e2e::WindowSize{800, 600}, e2e::WindowSize{1024, 768},
                                           e2e::WindowSize{1920, 1080}),
                         e2e::windowSizeName);

} // namespace
