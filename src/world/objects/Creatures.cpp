// The parts of animals, whirlwinds and production buildings that loading and the click routing
// use.
#include "core/Engine.h"
#include "core/InputState.h"
#include "core/Node.h"
#include "gfx/Animation.h"
#include "world/Level.h"
#include "world/objects/Gebaeude.h"
#include "world/objects/Tiere.h"
#include "world/objects/Windhose.h"

namespace {

// Compares strictly on all four sides, so a point exactly on the edge is outside, and no mouse
// counts as no hit. The frame is taken as a plain rectangle; transparent pixels inside it count
// too.
bool insideFrame(const Objekte& o, Mouse* mouse) {
    if (!mouse)
        return false;
    const platform::Vec2 p = o.getPosition(false);
    const platform::Vec2 m = mouse->getPosition();
    return p.x < m.x && m.x < p.x + o.getFrameWidth() && p.y < m.y && m.y < p.y + o.getFrameHeight();
}

} // namespace

// ---- animals ------------------------------------------------------------------------------------

Tiere::Tiere(Level* level) : Objekte(level) {
    objektTyp = kTypTier;
    idleRetiming = false;
}

Tiere::~Tiere() = default;

// Without an entry everything keeps its earlier value, the stage range included. Without a level
// there is no animation store, and AddAnimation is then handed null.
void Tiere::load(Node* entry, int firstStage, int lastStage) {
    if (!entry)
        return;
    name = entry->getName();
    displayName = entryText(entry, "Name");
    if (const Node* n = entry->getChild(0, "Clicks"))
        clicksLeft = n->getInt(0, 1);
    if (const Node* n = entry->getChild(0, "Bad"))
        bad = n->getBool(0, false);
    AnimationManager* store = level ? level->getAnimationManager() : nullptr;
    if (const Node* n = entry->getChild(0, "Animation"))
        AddAnimation(store ? store->findAnimation(n->getText(0, "")) : nullptr);
    stage = firstStage;
    maxStage = lastStage;
}

// Each call picks a new random point inside area, so the area has to be set before.
void Tiere::activate() {
    const float x = float(Engine::randomRange(area.left, area.right));
    const float y = float(Engine::randomRange(area.top, area.bottom));
    setPosition(x, y);
}

bool Tiere::isHit(Mouse* mouse) {
    return !dead && insideFrame(*this, mouse);
}

// A dead animal fades at 510 alpha units per second: from 255 it is gone after half a second. The
// clamp keeps alpha from going below zero.
void Tiere::update() {
    if (dead)
        alpha = std::max(float(alpha - 2.0 * 255.0 * frameTime()), 0.f);
}

// Returns true for the first call alone, so a caller can count one death once; the object stays
// and fades in update while isHit already refuses it.
bool Tiere::kill() {
    if (dead)
        return false;
    dead = true;
    return true;
}

// ---- whirlwinds ---------------------------------------------------------------------------------

Windhose::Windhose(Level* level) : Objekte(level) {}

Windhose::~Windhose() = default;

// Ignores the stage range; an entry without these nodes leaves clicksLeft and bad as they were.
void Windhose::load(Node* entry, int, int) {
    if (!entry)
        return;
    name = entry->getName();
    if (const Node* n = entry->getChild(0, "Clicks"))
        clicksLeft = n->getInt(0, 1);
    if (const Node* n = entry->getChild(0, "Bad"))
        bad = n->getBool(0, false);
}

void Windhose::activate() {
    setPosition(float(area.left), float(area.top));
}

bool Windhose::isHit(Mouse* mouse) {
    return insideFrame(*this, mouse);
}

std::string Windhose::getTooltip() {
    return "";
}

// ---- production buildings ----------------------------------------------------------------------

Gebaeude::Gebaeude(Level* level) : Objekte(level) {
    objektTyp = kTypGebaeude;
    idleRetiming = false;
}

Gebaeude::~Gebaeude() = default;

void Gebaeude::load(Node* entry, int firstStage, int lastStage) {
    clampStages(entry, firstStage, lastStage);
    if (entry) {
        name = entry->getName();
        displayName = entryText(entry, "Name");
        loadStageAnimations(entry, entryText(entry, "Animationfile"), firstStage, lastStage);
        if (const Node* n = entry->getChild(0, "Kosten"))
            kosten = intValues(n);
        if (const Node* n = entry->getChild(0, "Position"))
            readPositions(n, true, 0);
    }
    // Set outside the entry check, so the stage range holds even for a building loaded without an
    // entry.
    stage = firstStage;
    maxStage = lastStage;
}

bool Gebaeude::isHit(Mouse* mouse) {
    return insideFrame(*this, mouse);
}
