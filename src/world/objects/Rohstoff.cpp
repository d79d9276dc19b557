/*
 * Implements the goods lying in a level and the store of prototypes they are copied from. The
 * manager's load builds one prototype per entry, and getRohstoff turns a prototype into a separate
 * item with its own animations. Each item then counts down its own stay time in update and blinks
 * near the end if it is marked as vanishing.
 */
#include "world/objects/Rohstoff.h"

#include "core/Engine.h"
#include "core/FindByName.h"
#include "core/FormerNames.h"
#include "core/InputState.h"
#include "core/Logger.h"
#include "core/Node.h"
#include "gfx/Animation.h"
#include "world/Level.h"

#include <algorithm>

Rohstoff::Rohstoff(Level* level) : Objekte(level) {
    objektTyp = kTypRohstoff;
    hop = true;
    idleRetiming = false;
}

// Not a plain copy: position, alpha, blink phase and the vanishing mark are not taken over, so the
// new item starts with fresh ones. The stay time is copied as it stands, which for clone means the
// time the source has left.
Rohstoff::Rohstoff(const Rohstoff& prototype, Level* level) : Objekte(level) {
    objektTyp = kTypRohstoff;
    hop = true;
    idleRetiming = false;
    count = prototype.count;
    value = prototype.value;
    stayTime = prototype.stayTime;
    // Each animation is cloned because the list holds raw pointers that belong to the item;
    // sharing them would tie two items to one object.
    for (const Animation* a : prototype.animations)
        if (a)
            animations.push_back(a->clone().release());
    previousScale = prototype.previousScale;
    targetScale = prototype.targetScale;
    scaleGlide = prototype.scaleGlide;
    name = prototype.name;
    displayName = prototype.displayName;
}

Rohstoff::~Rohstoff() = default;

void Rohstoff::load(Node* entry, int, int) {
    if (!entry)
        return;
    loadNames(entry); // the kind's name, and the name a player reads ("Name") where it differs
    if (const Node* n = entry->getChild(0, "Wert"))
        value = n->getInt(0, 10);
    if (const Node* n = entry->getChild(0, "Animation")) {
        AnimationManager* store = level ? level->getAnimationManager() : nullptr;
        AddAnimation(store ? store->findAnimation(n->getText(0, "")) : nullptr);
    }
    if (const Node* n = entry->getChild(0, "Stays"))
        stayTime = n->getFloat(0, 20.f);
    if (const Node* n = entry->getChild(0, "Scale"))
        setScaleNow(n->getFloat(0, 1.f), n->getFloat(1, 1.f));
}

void Rohstoff::update() {
    const double dt = frameTime();
    stayTime = float(stayTime - dt);
    // The stay time runs for every item, but the blinking needs the vanishing mark as well.
    // Reaching zero has no further effect here; the count simply goes on below it.
    if (stayTime < 10.f && vanishing) {
        blinkPhase = float(blinkPhase - dt);
        // One blink lasts 2 seconds: while blinkPhase falls from 1 to 0 alpha loses 510 a second,
        // from 0 to -1 it gains 255 a second, then the phase starts over at 1. The clamp keeps
        // alpha within a byte.
        if (blinkPhase > 0.f)
            alpha = float(alpha - 510.0 * dt);
        else if (blinkPhase > -1.f)
            alpha = float(alpha + 255.0 * dt);
        else
            blinkPhase = 1.f;
        alpha = std::clamp(alpha, 0.f, 255.f);
    }
}

bool Rohstoff::isHit(Mouse* mouse) {
    return isInsideFrame(mouse);
}

// The position is the top left corner here, and touching edges count: an item at x 100 with width
// 32 is hit by a rectangle whose left is 132.
bool Rohstoff::hitRect(int left, int top, int right, int bottom) const {
    const platform::Vec2 p = getPosition(false);
    const int x = int(p.x);
    const int y = int(p.y);
    const int r = x + int(getFrameWidth());
    const int b = y + int(getFrameHeight());
    return left <= r && right >= x && bottom >= y && top <= b;
}

Rohstoff* Rohstoff::clone() const {
    return new Rohstoff(*this, level);
}

// ---- prototypes ---------------------------------------------------------------------------------

RohstoffManager::RohstoffManager(Level* level) : engine(Engine::getInstance()), level(level) {}

RohstoffManager::~RohstoffManager() = default;

void RohstoffManager::load(const Node* root) {
    if (!root)
        return;
    // Entries are appended to those already held, so a second load without clear adds to the
    // first.
    for (int i = 0; Node* child = root->getChild(i); ++i) {
        auto prototype = std::make_unique<Rohstoff>(level);
        prototype->load(child, 0, 0);
        prototypes.push_back(std::move(prototype));
    }
    names.add(root);
}

Rohstoff* RohstoffManager::findRohstoff(const std::string& name) const {
    return findFirstBy(prototypes, &Rohstoff::name, name);
}

Rohstoff* RohstoffManager::getRohstoff(const std::string& name) const {
    // The last entry of a name makes the new items; findRohstoff (the goal and market pictures)
    // answers the first.
    const Rohstoff* prototype = findLastBy(prototypes, &Rohstoff::name, name);
    if (!prototype) {
        logLine(8, 0, "RohstoffManager::getRohstoff   rohstoff mit namen __" + name + "__nicht gefunden!");
        return nullptr;
    }
    return new Rohstoff(*prototype, level);
}

std::string RohstoffManager::presentName(const std::string& savedName) const {
    return names.presentName(savedName);
}

std::vector<Rohstoff*> RohstoffManager::getPrototypes() const {
    std::vector<Rohstoff*> out;
    for (const auto& p : prototypes)
        out.push_back(p.get());
    return out;
}

// Pointers from findRohstoff and getPrototypes dangle after this; items from getRohstoff are
// separate objects and live on.
void RohstoffManager::clear() {
    prototypes.clear();
    names.clear();
}
