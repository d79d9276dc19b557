// The parts of production buildings that loading and the click routing use.
#include "core/Engine.h"
#include "core/InputState.h"
#include "core/Node.h"
#include "gfx/Animation.h"
#include "world/Level.h"
#include "world/objects/Gebaeude.h"

namespace {

bool insideFrame(const Objekte& o, Mouse* mouse) {
    if (!mouse)
        return false;
    const platform::Vec2 p = o.getPosition(false);
    const platform::Vec2 m = mouse->getPosition();
    return p.x < m.x && m.x < p.x + o.getFrameWidth() && p.y < m.y && m.y < p.y + o.getFrameHeight();
}

} // namespace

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
    stage = firstStage;
    maxStage = lastStage;
}

bool Gebaeude::isHit(Mouse* mouse) {
    return insideFrame(*this, mouse);
}
