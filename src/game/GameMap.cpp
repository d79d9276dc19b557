// The level selection map: the level items built from the level list, the unlock and visibility
// pass, unlocking one name and the tooltip of a hovered item.
#include "game/Game.h"
#include "game/GameDraw.h"
#include "game/GameLog.h"

#include "core/DInput.h"
#include "core/Engine.h"
#include "core/InputState.h"
#include "core/Node.h"
#include "core/Profil.h"
#include "gfx/Canvas.h"
#include "ui/Background.h"
#include "ui/GameText.h"
#include "ui/TutorialManager.h"
#include "world/LevelItem.h"

#include <algorithm>

// Fills the map from the tree in root, which is passed by value so that it can be released before
// the end. A null root sends the player back to the menu and leaves the previous items in place.
// selectedItem and winRecordedFor are plain pointers into the item lists, so both are nulled
// around the clearing; otherwise they would dangle.
void Game::loadLevelItems(std::shared_ptr<const Node> root) {
    selectedItem = nullptr;
    if (!root) {
        logGame("Game::loadLevelItems", "KEINE LEVELCONFIG GEFUNDEN!!!");
        state = kBackToMenu;
        return;
    }
    // The map shows this list alone: the items of a list read before go with it.
    levelItems.clear();
    tutorialItems.clear();
    winRecordedFor = nullptr;
    loadingStep(gameText("LOAD_LEVEL"), 1);
    const int W = canvasWidth();
    const int H = canvasHeight();
    const Profil* p = activeProfile();
    const int schwere = p ? p->schwere : 1;
    // The map's background, which each level draws behind its map, is shared by all the items:
    // it keeps the list it is part of alive as long as an item holds it.
    const Node* bgNode = root->getChild(0, "BG");
    // The aliasing constructor points at the BG node but counts as an owner of the whole tree. A
    // separate shared_ptr made from bgNode would try to delete a node inside that tree.
    const std::shared_ptr<const Node> bg = bgNode ? std::shared_ptr<const Node>(root, bgNode) : nullptr;
    if (const Node* levels = root->getChild(0, "LEVEL")) {
        for (int i = 0; const Node* entry = levels->getChild(i, ""); ++i) {
            float fx = 0.f;
            float fy = 0.f;
            if (const Node* pos = entry->getChild(0, "POSITION")) {
                fx = pos->getFloat(0, 0.f);
                fy = pos->getFloat(1, 0.f);
            }
            // POSITION holds fractions of the canvas: 0.5 on a canvas 1024 wide gives x 512.
            auto item = std::make_unique<LevelItem>(fx * float(W), fy * float(H));
            if (W < 1024)
                item->scale = {float(W) * (1.f / 1024.f), float(double(H) / 768.0)};
            item->readEntry(entry, bg, schwere);
            if (stateDetails[levelPicture::kUnsolved])
                item->setState(stateDetails[levelPicture::kUnsolved]);
            // The place in the list decides the flag, not the entry's content, so reordering the
            // level list changes which items get it.
            addLevelItem(std::move(item), i < 4);
        }
    }
    root.reset();
    applySaveGame();
}

// Recomputes what can be played and seen from the best times, where a negative time means not yet
// won. In each list the item after the last won one becomes playable. With items 0 to 2 won, last
// is 2, item 3 becomes playable and, for level items, 3 to 6 become visible.
void Game::updateUnlocks(bool silent) {
    auto pass = [&](std::vector<std::unique_ptr<LevelItem>>& items, bool setVisible) {
        int last = -1;
        for (int j = 0; j < int(items.size()); ++j) {
            LevelItem* item = items[std::size_t(j)].get();
            if (item->bestTime < 0.0) {
                if (stateDetails[levelPicture::kUnsolved])
                    item->setState(stateDetails[levelPicture::kUnsolved]);
                item->playable = 0;
                if (setVisible)
                    item->visible = false;
            } else {
                // The unlocks of a win whose finish is still to be shown wait for that finish.
                if (!(silent && item->name == unfinishedWin))
                    for (const std::string& name : item->unlocks)
                        unlock(name, silent);
                if (setVisible)
                    item->visible = true;
                last = j;
            }
        }
        const int next = last + 1;
        if (next >= int(items.size()))
            return;
        items[std::size_t(next)]->playable = 1;
        // A missing building does not take back playable; it brings up the hint dialog, and
        // startLevel makes the same check again. The call also overwrites prerequisiteText and
        // missingBuilding.
        if (!checkPrerequisites(items[std::size_t(next)].get())) {
            tutorialManager = engine->getTutorialManager();
            if (tutorialManager)
                tutorialManager->showDialog("ShopNeed");
        }
        if (setVisible)
            for (int k = next; k < std::min(next + 4, int(items.size())); ++k)
                items[std::size_t(k)]->visible = true;
    };
    pass(levelItems, true);
    pass(tutorialItems, false);
}

// updateUnlocks calls this for won items on each pass, so the same name can arrive many times.
// silent reaches the background alone; the profile records the name either way.
void Game::unlock(const std::string& name, bool silent) {
    if (name.empty())
        return;
    if (background)
        background->unlock(name, silent);
    if (Profil* p = activeProfile())
        p->addUnlock(name);
}

void Game::drawLevelTooltip() {
    if (hoverTimer <= 1.0 || !selectedItem)
        return;
    LevelItem* item = selectedItem;
    const Mouse* mouse = engine->getDInput() ? engine->getDInput()->getMouse() : nullptr;
    Canvas* canvas = activeCanvas();
    if (!mouse || !canvas)
        return;
    std::string text = gameText("BESTE_ZEIT");
    // Seconds are cut to whole ones: 125.7 becomes 125 and reads 2:05.
    if (item->bestTime > 0.0)
        text += formatText(" %d:%.2d", {int(item->bestTime) / 60, int(item->bestTime) % 60});
    else
        text += gameText("NOT_PLAYED");
    // Must run before the text is used, since the check is what fills prerequisiteText.
    const bool failed = !checkPrerequisites(item);
    if (failed)
        text += prerequisiteText;

    const platform::Vec2 m = mouse->getPosition();
    const int x = int(m.x);
    const int y = int(m.y + 50.f);
    const platform::Rect textRect = canvas->measureText("Mini", text, {x, y, x, y}, 0x404);
    const platform::Rect nameRect =
        canvas->measureText("Normal", item->name, {x + 20, y + 10, x + 20, y + 10}, 0x400);
    platform::Rect box{x, y + 10, std::max(textRect.right, nameRect.right) + 40, 0};
    box.bottom = box.top + (failed ? 150 : 100);
    const int W = canvasWidth();
    const int H = canvasHeight();
    if (box.right > W) {
        // Leaves 25 pixels to the edge: at width 1024 a right side of 1100 shifts by 101 and ends
        // at 999.
        const int shift = (box.right - W) + 25;
        box.left -= shift;
        box.right -= shift;
    }
    if (double(box.bottom) > double(H) - 60.0 * (double(W) / 1024.0)) {
        // The box starts 60 below the mouse, so going up by its height plus 75 puts its bottom 15
        // above the mouse, whichever of the two heights it has.
        const int up = (box.bottom - box.top) + 75;
        box.top -= up;
        box.bottom -= up;
    }
    gameDraw::frame(box, 20, 0x7FFFFFFFu, 0xFFFFFFFFu);
    box.top += 10;
    gameDraw::halo("Normal", item->name, box, 4.0, 20, 3, textFormat::kCenter, 0x20000000u);
    gameDraw::text("Normal", item->name, box, textFormat::kCenter, 0xFFFF8C34u);
    gameDraw::text("Mini", text, box, textFormat::kCenter | textFormat::kVCenter, 0xFF000000u);
}
