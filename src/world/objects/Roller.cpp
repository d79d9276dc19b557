#include "world/objects/Roller.h"

#include "core/Engine.h"
#include "core/InputState.h"
#include "core/Node.h"
#include "gfx/Animation.h"
#include "gfx/Glitter.h"
#include "world/Level.h"
#include "world/objects/Rohstoff.h"

#include <algorithm>
#include <set>

namespace {

Animation* animationAt(const std::vector<Animation*>& list, unsigned i) {
    return i < list.size() ? list[i] : nullptr;
}

} // namespace

Roller::Roller(Level* level) : Objekte(level) {
    objektTyp = kTypRoller;
    idleRetiming = false;
    idleCountdown = Engine::randomRange(2.0, 3.0);
}

Roller::~Roller() {
    restoreSavedAnimation();
    for (Rohstoff* r : bought)
        delete r;
}

void Roller::load(Node* entry, int firstStage, int lastStage) {
    // Comes first because the loads below run from firstStage to lastStage.
    clampStages(entry, firstStage, lastStage);
    loadNames(entry);
    const std::string file = entryText(entry, "Animationfile");
    AnimationManager* store = level ? level->getAnimationManager() : nullptr;
    loadStageAnimations(entry, file, firstStage, lastStage);
    auto loadRange = [&](const char* key, std::vector<Animation*>& into) {
        const Node* list = entry ? entry->getChild(0, key) : nullptr;
        // Entry 0 of the result belongs to firstStage: with stages 1 to 3, value 1 of the list
        // lands at index 0. Without a store a null is added, so the indices still match the
        // stages.
        for (int i = firstStage; list && i <= lastStage && i < list->getValueCount(); ++i)
            into.push_back(store ? store->findOrLoadAnimation(list->getText(i, ""), file) : nullptr);
    };
    loadRange("AnimationKommt", arriving);
    loadRange("IdleAnim", idle);
    // The idle pictures lose their top row; a frame shared by two idle animations loses it once.
    std::set<const AnimFrame*> cut;
    for (Animation* a : idle)
        for (int i = 0; a && a->frames && i < a->frames->getFrameCount(); ++i) {
            const AnimFrame* f = a->frames->getFrame(i);
            if (f && cut.insert(f).second)
                const_cast<AnimFrame*>(f)->rect.top += 1; // the store's record, shared on purpose
        }
    if (const Node* n = entry ? entry->getChild(0, "Position") : nullptr)
        readPositions(n, true, 0);
    if (const Node* n = entry ? entry->getChild(0, "Align") : nullptr)
        readScale(n);
    if (const Node* n = entry ? entry->getChild(0, "Dauer") : nullptr)
        dauer = busyCountdown = busyDuration = n->getFloat(0, 0.f);
    if (const Node* n = entry ? entry->getChild(0, "Speicher") : nullptr)
        capacity = intValues(n);
    if (const Node* n = entry ? entry->getChild(0, "Stacks") : nullptr)
        stacks = intValues(n);
    sound = loadEntrySound(entry);
    finishStagedLoad(entry, firstStage, lastStage);
}

void Roller::swapIn(Animation* stand) {
    // A second swap would save a borrowed animation as the normal one and lose the real one, so it
    // is refused.
    if (!stand || currentAnimation >= animations.size() || savedAnimation)
        return;
    savedAnimation = animations[currentAnimation];
    savedPosition = getPosition(false);
    animations[currentAnimation] = stand;
}

void Roller::activate() {
    busyCountdown = dauer;
    idleCountdown = 3.0;
    restoreSavedAnimation();
    if (Animation* a = getCurrentAnimation()) {
        a->backward = false;
        a->setSpeed(8.0);
        // A trip time of 30 gives a wait of 28.
        a->waitTime = double(dauer) - 2.0;
    }
    startBusy(dauer);
}

void Roller::update() {
    const double dt = frameTime();
    if (busyTimeOver(dt)) {
        if (Animation* kommt = animationAt(arriving, currentAnimation)) {
            kommt->setFrame(0);
            kommt->setSpeed(8.0);
            kommt->finished = false;
            swapIn(kommt);
            // Only with an arriving animation does the vehicle drive in from the left edge; the
            // restore after its play-through brings it home again.
            setPosition(0.f, savedPosition.y - 35.f * getScale().y);
        }
        cargoNames.clear();
        busy = false;
        if (level)
            level->addMoney(saleMoney);
        // Cleared once credited, so that the next trip does not pay the same sale again.
        saleMoney = 0;
        // Read after the swap above, so the goods are laid out from where the vehicle stands now,
        // not from its saved position.
        const platform::Vec2 at = getPosition(false);
        const float w = float(getFrameWidth());
        for (std::size_t i = 0; i < bought.size(); ++i) {
            Rohstoff* item = bought[i];
            // The goods form a zigzag row: with a width of 80 they stand 80, 110 and 140 to the
            // right of the vehicle's position, and 100, 70 and 100 above it.
            const float x = at.x + w + 30.f * float(i);
            const float y = at.y + 30.f * float(i % 2) - 100.f;
            item->setPosition(x, y);
            // The glitter needs the item's frame, so it is made before the item is handed over or
            // deleted.
            if (Glittermanager* g = engine->getGlittermanager()) {
                const Animation* a = item->getCurrentAnimation();
                const AnimFrame* f = a ? a->getCurrentFrame() : nullptr;
                g->addGlitter(x, y, f ? f->rect : platform::Rect{}, 20, 2, 1.f, 1.f);
            }
            if (level)
                level->dropRohstoff(item);
            else
                delete item;
        }
        // Only the pointers go; each item already belongs to the level or has been deleted.
        bought.clear();
    } else if (!busy) {
        idleCountdown -= dt;
        if (idleCountdown < 0.0 && !savedAnimation)
            startIdle();
    }
    if (savedAnimation) {
        Animation* a = getCurrentAnimation();
        if (a && a->finished) {
            // The flag sits on an animation shared through the store, so it is reset before the
            // animation goes back.
            a->finished = false;
            restoreSavedAnimation();
        }
    }
}

void Roller::startIdle() {
    Animation* stand = animationAt(idle, currentAnimation);
    // Drawn before the null test, so a stage without an idle animation waits for the next turn
    // instead of trying again every frame.
    idleCountdown = Engine::randomRange(4.0, 8.0);
    if (!stand)
        return;
    stand->setFrame(0);
    stand->setSpeed(10.0);
    stand->finished = false;
    swapIn(stand);
    const float dx = stage == 3 ? 0.5f : 1.0f;
    const float dy = stage == 3 ? 1.0f : 1.5f;
    // Counted from the saved position, so the small shift does not add up over repeated idle
    // plays.
    setPosition(savedPosition.x + dx, savedPosition.y + dy);
}

bool Roller::addBought(const Rohstoff* item) {
    if (!item || !level || !level->getRohstoffManager())
        return true;
    // A count of 3 puts 2 items on board, a count of 1 none. A kind the manager does not know is
    // skipped.
    for (int i = 0; i < item->count - 1; ++i)
        if (Rohstoff* r = level->getRohstoffManager()->getRohstoff(item->name))
            bought.push_back(r);
    return true;
}

int Roller::getCapacity(bool stackCount) const {
    return valueAt(stackCount ? stacks : capacity, stage);
}

bool Roller::isHit(Mouse* mouse) {
    return isInsideFrame(mouse);
}

std::string Roller::getTooltip() {
    return "Click to sell goods on the market.";
}
