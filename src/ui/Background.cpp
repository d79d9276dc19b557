/*
 * Builds a screen's backdrop from a configuration tree and runs it frame by frame. load turns the
 * node's children into BackgroundItem objects and settles their scale, position and timers; update
 * and draw then walk the item list in load order and go on to the particle manager, if one was
 * set. unlock makes hidden items visible and records their names, which storeUnlocks passes to the
 * story services. Load the items before calling unlock, because load does not look at names
 * recorded earlier.
 */
#include "ui/Background.h"

#include "core/DataBounds.h"
#include "core/Engine.h"
#include "core/Node.h"
#include "gfx/Animation.h"
#include "gfx/Partikel.h"
#include "gfx/Poly.h"
#include "gfx/Textur.h"
#include "ui/StoryCommon.h"
#include "ui/StoryServices.h"

#include <algorithm>

namespace {
// The spawn area addEmitterArea gives an event: a small circle around the point.
constexpr int kEmitterCorners = 5;
constexpr float kEmitterRadius = 10.f;
} // namespace

Background::Background()
    : engine(Engine::getInstance()), texturenManager(std::make_unique<TexturenManager>()),
      animationStore(std::make_unique<AnimationManager>()) {}

Background::~Background() {
    // This reaches out to storyServices(), so that has to be usable whenever an unlockable
    // background is destroyed.
    if (unlockable)
        storeUnlocks();
    // Items first: they point into the texture manager.
    items.clear();
}

// ---- loading -------------------------------------------------------------------------------------

void Background::readAlign(Node* node, BackgroundItem* item) {
    if (!node || !item)
        return;
    // The scale is handed over as a local copy and written back afterwards. This has to happen
    // before readPosition, which needs the final scale to place an item from the right or bottom
    // edge.
    const platform::Vec2 size = item->imageSize();
    platform::Vec2 scale{item->scaleX, item->scaleY};
    story::applyAlign(node, size.x, size.y, story::screenSize(), scale);
    item->scaleX = scale.x;
    item->scaleY = scale.y;
}

void Background::readPosition(Node* node, BackgroundItem* item) {
    if (!node || !item)
        return;
    const story::ScreenSize screen = story::screenSize();
    const platform::Vec2 size = item->imageSize();
    // Set even when the node holds no values: the item then sits at (0, 0) and draw no longer
    // stretches it over the full screen.
    item->placed = true;
    float x = node->getFloat(0, 0.f);
    float y = node->getFloat(1, 0.f);
    // Negative values put the far edge that many pixels inside the right or bottom edge; values
    // strictly between 0 and 1 are fractions of the back buffer.
    if (x < 0.f)
        x = screen.w + x - size.x * item->scaleX;
    // On a 768 high screen, y = -10 with an image 100 high at scale 0.5 gives 768 - 10 - 50 = 708.
    if (y < 0.f)
        y = screen.h + y - size.y * item->scaleY;
    // Both bounds are exclusive: 0 stays the edge and 1 means one pixel, while 0.25 on a 1024 wide
    // screen becomes 256.
    if (x > 0.f && x < 1.f)
        x *= screen.w;
    if (y > 0.f && y < 1.f)
        y *= screen.h;
    item->x = x;
    item->y = y;
}

void Background::load(const Node* node) {
    if (!node)
        return;
    if (const NodeValue* first = node->getValue(0); first && first->getString() == "UNLOCKABLE")
        unlockable = true;
    const story::ScreenSize screen = story::screenSize();
    // A child without a TEXTUR or a usable animation adds no item, so the indexes drawRange works
    // with count items, not children.
    for (int c = 0; const Node* child = node->getChild(c); ++c) {
        std::unique_ptr<BackgroundItem> item;
        if (const Node* tex = child->getChild(0, "TEXTUR")) {
            item = std::make_unique<BackgroundItem>(texturenManager->getTexturFromNode(tex));
            item->name = child->getName();
        }
        if (item) {
            readAlign(child->getChild(0, "ALIGN"), item.get());
            readPosition(child->getChild(0, "POSITION"), item.get());
            if (const Node* d = child->getChild(0, "DISAPEAR")) {
                item->timerLow = d->getFloat(0, 0.f);
                item->timerHigh = d->getFloat(1, 0.f);
                item->timer = float(Engine::randomRange(item->timerLow, item->timerHigh));
            }
            if (const Node* s = child->getChild(0, "STAY"))
                item->stay = s->getFloat(0, item->stay);
            if (const Node* u = child->getChild(0, "UNLOCKED"))
                item->visible = u->getInt(0, 1) != 0;
        }
        // Without a picture of its own, ANIM_RANGE goes on with the item built above. Its own
        // TEXTUR or animation replaces that item, and the STAY, DISAPEAR and placement read so far
        // are lost with it.
        if (const Node* range = child->getChild(0, "ANIM_RANGE")) {
            if (const Node* tex = range->getChild(0, "TEXTUR"))
                item = std::make_unique<BackgroundItem>(texturenManager->getTexturFromNode(tex));
            const Node* anim = range->getChild(0, "ANIM");
            if (const Node* file = anim ? anim->getChild(0, "FILE") : nullptr) {
                animationStore->loadFile(file->getText(0, ""));
                // An animation the file does not hold leaves the item built so far.
                if (std::unique_ptr<Animation> copy = animationStore->getAnimation(file->getText(1, "")))
                    item = std::make_unique<BackgroundItem>(std::move(copy));
            }
            if (item) {
                item->name = child->getName();
                readAlign(range->getChild(0, "ALIGN"), item.get());
                readPosition(range->getChild(0, "POSITION"), item.get());
                // The values are fractions of the screen: 0.25 and 0.75 on a 1024 wide one give
                // 256 and 768. AREA has to be read before SPEED, because startMove puts the item
                // on an edge of it.
                if (const Node* a = range->getChild(0, "AREA"))
                    item->area = {databounds::toIntChecked(a->getFloat(0, 0.f) * screen.w),
                                  databounds::toIntChecked(a->getFloat(1, 0.f) * screen.h),
                                  databounds::toIntChecked(a->getFloat(2, 0.f) * screen.w),
                                  databounds::toIntChecked(a->getFloat(3, 0.f) * screen.h)};
                // Read before SPEED, since it decides whether the speed is one turning rate or
                // four bounds for moving.
                if (range->getChild(0, "TURN"))
                    item->turning = true;
                if (const Node* s = range->getChild(0, "SPEED")) {
                    if (item->turning) {
                        item->mode = 2;
                        item->turnSpeed = s->getDouble(0, 0.0);
                    } else {
                        // The node lists x low, x high, y low, y high, but startMove takes both
                        // lows first, hence the order 0, 2, 1, 3. It also overwrites x and y, so a
                        // mover with a POSITION starts at its entry edge.
                        item->startMove(float(s->getInt(0, 0)), float(s->getInt(2, 0)),
                                        float(s->getInt(1, 0)), float(s->getInt(3, 0)));
                    }
                }
                // For a mover this is the wait before it sets off: update holds it in place until
                // the timer drops below 0.
                if (const Node* t = range->getChild(0, "TIMER")) {
                    item->timerLow = float(t->getInt(0, 0));
                    item->timerHigh = float(t->getInt(1, 0));
                    item->timer = float(Engine::randomRange(item->timerLow, item->timerHigh));
                }
                // Read again because the item may have been replaced above, and a new one starts
                // visible.
                if (const Node* u = child->getChild(0, "UNLOCKED"))
                    item->visible = u->getInt(0, 1) != 0;
                // An unplaced item starts at a random point of its area (a mover included, so
                // it begins inside the area rather than at its edge).
                if (!item->placed) {
                    // placed stays false here, so a still texture item is drawn over the full
                    // screen all the same; the point matters for movers, turners and animations.
                    item->x = float(Engine::randomRange(item->area.left, item->area.right));
                    item->y = float(Engine::randomRange(item->area.top, item->area.bottom));
                }
            }
        }
        if (item)
            items.push_back(std::move(item));
    }
}

void Background::loadFile(const std::string& fileName) {
    // The node tree is freed on return, so load must not leave items pointing into it; names and
    // numbers are copied.
    std::unique_ptr<Node> root = Node::load(fileName, story::archive());
    if (!root)
        return;
    load(root->getChild(0, "BG"));
}

// ---- frames --------------------------------------------------------------------------------------

void Background::update() {
    const double dt = hubFrameTime(existingHub());
    for (const auto& item : items)
        item->update(dt);
    if (partikelManager)
        partikelManager->update();
}

void Background::draw(platform::Color colour) {
    for (const auto& item : items)
        item->draw(colour);
    if (partikelManager)
        partikelManager->draw();
}

// ---- particles -----------------------------------------------------------------------------------

void Background::setPartikelManager(std::unique_ptr<PartikelManager> manager) {
    // The previous manager is freed here, which invalidates pointers obtained earlier from
    // getPartikelManager.
    partikelManager = std::move(manager);
}

void Background::addEmitterArea(const std::string& eventName, float x, float y) {
    if (!partikelManager)
        return;
    PartikelEmitter* vorlage = partikelManager->getVorlage(eventName);
    // Works as a toggle: a call while the template is running stops the event and leaves its spawn
    // area as it was.
    if (partikelManager->isRunning(vorlage)) {
        partikelManager->stopEvent(eventName);
        return;
    }
    if (!vorlage)
        return;
    // The area goes onto the template before the start, so the event begins around the new point
    // and not around that of an earlier call.
    vorlage->setSpawnArea(std::make_unique<Poly>(kEmitterCorners, kEmitterRadius, x, y));
    partikelManager->startEvent(eventName);
}

void Background::drawRange(int n, bool from) {
    const int count = int(items.size());
    // Clamping lets two calls with the same n cover each item once. With 5 items, n = 2 splits
    // them into 0 to 1 and 2 to 4; n = 9 puts all of them in the first range. Particles are not
    // drawn here, unlike in draw.
    const int split = std::clamp(n, 0, count);
    const int begin = from ? split : 0;
    const int end = from ? count : split;
    for (int i = begin; i < end; ++i)
        items[std::size_t(i)]->draw(0xFFFFFFFFu);
}

// ---- unlocks -------------------------------------------------------------------------------------

void Background::unlock(const std::string& name, bool silent) {
    if (std::find(unlockedNames.begin(), unlockedNames.end(), name) != unlockedNames.end())
        return;
    // Recorded even when no item has the name, so a later call with the same name returns early.
    unlockedNames.push_back(name);
    for (const auto& item : items) {
        if (item->name != name)
            continue;
        item->visible = true;
        if (!silent)
            storyServices().addGlitter({item->x, item->y}, item->getRect(), 200, 2, {1.f, 1.f});
    }
}

void Background::storeUnlocks() {
    // The list is not emptied, so after a direct call an unlockable background passes the same
    // names again when destroyed.
    for (const std::string& name : unlockedNames)
        storyServices().addUnlock(name);
}
