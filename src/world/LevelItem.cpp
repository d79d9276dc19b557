/*
 * Holds one level's goals, schedule and medal times and animates its picture on the selection map.
 * readEntry fills the data from a level entry; a running level then uses up the working copies and
 * raises the collected counts, and reset() restores both for another run. The map side is driven
 * by the hovered and finishing flags: update() moves the frame counter, getFrameRect() turns it
 * into a source rectangle, and draw() uses that rectangle. isHit() applies the same scale and
 * position as draw(), so the clickable area follows the picture.
 */
#include "world/LevelItem.h"

#include "core/Engine.h"
#include "core/FrameTimer.h"
#include "core/InputState.h"
#include "core/Logger.h"
#include "core/Node.h"
#include "core/SearchPath.h"
#include "gfx/Canvas.h"
#include "gfx/Glitter.h"
#include "gfx/ResourceArchive.h"
#include "gfx/Textur.h"
#include "world/TexDetails.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

/// The child's first value as text, "" without child or value.
std::string firstText(const Node* node, const char* key) {
    // Accepts a null node as well as a missing child, so callers need no check of their own.
    const Node* c = node ? node->getChild(0, key) : nullptr;
    return c ? c->getText(0, "") : std::string();
}

} // namespace

namespace {

/// Farther than this from the map's corner (in pixels either way) a level item is off any screen.
constexpr float kFarthestPosition = 1.0e6f;

/// v within +-kFarthestPosition; NaN gives 0.
float onTheMap(float v) {
    // NaN is tested first because every comparison with it is false, and clamp would hand it back
    // unchanged.
    return std::isnan(v) ? 0.f : std::clamp(v, -kFarthestPosition, kFarthestPosition);
}

} // namespace

// The place is clamped before the body runs, so the body can compare it with the raw arguments to
// see whether anything changed. NaN is stored as 0 and differs from any number, so it is logged
// too.
LevelItem::LevelItem(float x, float y) : position{onTheMap(x), onTheMap(y)}, engine(Engine::getInstance()) {
    // A POSITION far off the map (1e30, nan) would overflow every conversion of the item's place.
    if (position.x != x || position.y != y)
        logLine(8, 1,
                "LevelItem::LevelItem   POSITION " + std::to_string(x) + " " + std::to_string(y) +
                    " clamped to " + std::to_string(position.x) + " " + std::to_string(position.y));
    if (TexturenManager* cache = deviceTextures()) {
        const std::string file = "game.prt";
        const std::string part = "schloss";
        const SearchPath paths("game");
        const TexturRequest request(&file, &paths, &part, resourceArchive());
        lockTexture = cache->getTextur(&request, true);
    }
}

// Defined here, where Node is a complete type; the header only declares Node, and levelNode's
// unique_ptr could not delete it there.
LevelItem::~LevelItem() = default;

// Meant for a fresh item: the goal, enemy and unlock lists are appended to, so a second call would
// add to the first entry's data.
void LevelItem::readEntry(const Node* entry, std::shared_ptr<const Node> background, int schwere) {
    if (!entry)
        return;
    name = entry->getName();
    if (const Node* ziel = entry->getChild(0, "ZIEL")) {
        goalText = ziel->getText(0, "");
        if (const Node* geld = ziel->getChild(0, "Geld"))
            goalMoney = geld->getInt(0, 0);
        if (const Node* goods = ziel->getChild(0, "Rohstoffe"))
            for (int i = 0; const Node* g = goods->getChild(i); ++i) {
                // The three goal lists run in parallel: index i is the same goods item in each,
                // and MouseLDown counts progress by that index.
                goalGoods.push_back(g->getName());
                goalCounts.push_back(g->getInt(0, 0));
                goalProgress.push_back(0);
            }
    }
    if (const Node* time = entry->getChild(0, "TIME")) {
        goldTime = time->getDouble(0, 0.0);
        silverTime = time->getDouble(1, 0.0);
        if (schwere == 0) {
            goldTime += 10.0;
            silverTime += 10.0;
        }
    }
    tutorialDialogName = firstText(entry, "TUTORIAL");
    if (const Node* enemy = entry->getChild(0, "ENEMY"))
        for (int i = 0; const Node* e = enemy->getChild(i); ++i) {
            enemyNames.push_back(e->getName());
            enemyTimes.push_back(e->getDouble(0, 0.0));
        }
    // The loaded schedule stays untouched while a level works on these copies; reset() fills them
    // from it again.
    enemyNamesLeft = enemyNames;
    enemyTimesLeft = enemyTimes;
    if (const Node* unlock = entry->getChild(0, "UNLOCK"))
        for (int i = 0; i < unlock->getValueCount(); ++i)
            unlocks.push_back(unlock->getText(i, ""));
    storyDialogName = firstText(entry, "DIALOG");
    levelNode = entry->clone();
    backgroundNode = std::move(background);
}

void LevelItem::setState(const TexDetails* details) {
    if (!details)
        return;
    stateTexture = details->texture;
    firstFrame = details->firstFrame;
    frameCount = details->frameCount;
}

platform::Rect LevelItem::getFrameRect() const {
    const int w = firstFrame.right - firstFrame.left;
    const int h = firstFrame.bottom - firstFrame.top;
    // The frame count is checked first, as a modulo by 0 is undefined. With 10 frames, frame 12.4
    // gives column 2 and frame 10 wraps to column 0.
    const int c = frameCount != 0 ? int(frame) % frameCount : 0;
    const int r = finishing ? 1 : 0;
    // The right edge stops one pixel short of the next column: with 50 x 50 frames, column 2 of
    // row 0 is (100, 0, 149, 50).
    return platform::Rect{w * c, h * r, w * (c + 1) - 1, h * (r + 1)};
}

bool LevelItem::isHit(const Mouse* mouse) const {
    if (!mouse)
        return false;
    const platform::Vec2 m = mouse->getPosition();
    const float w = float(firstFrame.right - firstFrame.left) * scale.x;
    const float h = float(firstFrame.bottom - firstFrame.top) * scale.y;
    return position.x < m.x && m.x < position.x + w && position.y < m.y && m.y < position.y + h;
}

void LevelItem::update() {
    const double dt = hubFrameTime(Engine::getInstance());
    if (finishing) {
        // Runs at 10 frames a second up to the frame count, so 10 frames from 0 take one second.
        frame = std::min(float(frame + 10.0 * dt), float(frameCount));
        if (frame >= float(frameCount)) {
            // Cleared before getFrameRect is called, so the glitter gets a rectangle from row 0
            // and not from the finishing row.
            finishing = false;
            if (Glittermanager* g = engine->getGlittermanager())
                g->addGlitter(position.x, position.y, getFrameRect(), 50, 2, 1.0f, 1.0f);
        }
    } else if (hovered) {
        // Hovering opens the picture only halfway, to frame 5 of 10, and holds it there. Leaving
        // it runs back to 0 at 7 frames a second.
        frame = std::min(float(frame + 10.0 * dt), float(frameCount / 2));
    } else {
        frame = std::max(float(frame - 7.0 * dt), 0.f);
    }
}

void LevelItem::draw() {
    if (!visible)
        return;
    Canvas* canvas = activeCanvas();
    if (!canvas)
        return;
    const platform::Rect src = getFrameRect();
    canvas->drawSprite(stateTexture, &src, scale, position, playable != 0 ? 0xFFFFFFFFu : 0xFF7F7F7Fu);
    if (playable == 0 && lockTexture) {
        const platform::Rect lock = lockTexture->getRect();
        // Both axes use scale.x, so the lock keeps its proportions even if the picture is
        // stretched.
        canvas->drawSprite(lockTexture, &lock, {scale.x * 0.5f, scale.x * 0.5f}, position, 0xFFFFFFFFu);
    }
    if (inTutorialList) {
        const float w = float(firstFrame.right - firstFrame.left);
        const float h = float(firstFrame.bottom - firstFrame.top);
        // The box reaches half the drawn height above and below the item's top edge. At y 200 with
        // height 50 and scale 1 it spans 175 to 225.
        const platform::Rect r{int(position.x), int(position.y - h * scale.y * 0.5f),
                               int(position.x + w * scale.x), int(position.y + h * scale.y * 0.5f)};
        canvas->drawTextOutline("Map", "T", r, 2.0, 5, 2, 5, 0x30FFFFFFu);
        canvas->drawText("Map", "T", r, 5, 0xFF000000u);
    }
}

// The goals themselves and the loaded schedule are kept; only what a run changes is set back.
void LevelItem::reset() {
    std::fill(goalProgress.begin(), goalProgress.end(), 0);
    enemyNamesLeft = enemyNames;
    enemyTimesLeft = enemyTimes;
}
