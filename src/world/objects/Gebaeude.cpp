// Production buildings and building sites.
//
//   loading and placing     Gebaeude::load, Gebaeude::readPosition
//   filling                 Gebaeude::activate, Gebaeude::fill, Gebaeude::takeInputs
//   processing and idle     Gebaeude::update, finishProcessing, startIdle, upgrade
//   animals                 updateAnimals
//   hit test and hover      Gebaeude::isHit, Gebaeude::isOpaqueAt, Gebaeude::getTooltip
//   overlay                 Gebaeude::drawOverlay, drawPrice, drawRebuildButton
#include "world/objects/Gebaeude.h"

#include "core/DInput.h"
#include "core/Engine.h"
#include "core/InputState.h"
#include "core/Logger.h"
#include "core/Node.h"
#include "core/SearchPath.h"
#include "gfx/Animation.h"
#include "gfx/Canvas.h"
#include "gfx/Glitter.h"
#include "gfx/Partikel.h"
#include "gfx/ResourceArchive.h"
#include "gfx/SpriteFit.h"
#include "gfx/Textur.h"
#include "platform/base/CRuntime.h"
#include "ui/GameText.h"
#include "world/Level.h"
#include "world/objects/Lager.h"
#include "world/objects/Rohstoff.h"
#include "world/objects/Tiere.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr const char* kWindmuehle = "Windm\xFChle";     // Windmühle
constexpr const char* kPapiermuehle = "Papierm\xFChle"; // Papiermühle
// Split in two literals because a hex escape takes in every hex digit after it: unsplit, the c of
// "ckerei" would become part of the code.
constexpr const char* kBaeckerei = "B\xE4"
                                   "ckerei"; // Bäckerei

// Packs alpha into the top byte and drops whatever stood there in rgb. The clamp matters for
// fading values: an alpha of -3 gives 0 and does not wrap round to a high one.
platform::Color withAlpha(std::uint32_t rgb, int a) {
    return (platform::Color(std::clamp(a, 0, 255)) << 24) | (rgb & 0x00FFFFFFu);
}

/// The value of a per-stage list at the stage; the last value for a stage beyond the list, the
/// fallback for an empty list or a negative stage.
template <class T> T atStage(const std::vector<T>& list, int stage, T fallback) {
    if (list.empty() || stage < 0)
        return fallback;
    return list[std::min(std::size_t(stage), list.size() - 1)];
}

/// The same, for lists of things that only some stages have: null beyond the list.
template <class T> T* entryAt(const std::vector<T*>& list, int index) {
    return index >= 0 && std::size_t(index) < list.size() ? list[std::size_t(index)] : nullptr;
}

void glitterOver(float x, float y, const platform::Rect& rect, std::uint32_t count) {
    Engine* hub = Engine::getInstance();
    if (Glittermanager* g = hub ? hub->getGlittermanager() : nullptr)
        g->addGlitter(x, y, rect, count, 2, 1.f, 1.f);
}

} // namespace

// ---- construction -------------------------------------------------------------------------------

Gebaeude::Gebaeude(Level* level) : Objekte(level) {
    objektTyp = kTypGebaeude;
    idleRetiming = false;
}

Gebaeude::~Gebaeude() {
    // The idle animation belongs to this building, the normal one to the base's list.
    if (savedAnimation && currentAnimation < animations.size())
        animations[currentAnimation] = savedAnimation;
    savedAnimation = nullptr;
}

// ---- loading and placing ------------------------------------------------------------------------

void Gebaeude::load(Node* entry, int firstStage, int lastStage) {
    // The reading order matters because later nodes use what earlier ones set: the animations give
    // the frame size and the scale changes it, readPosition needs both for places counted from the
    // right or bottom edge, and the particles start from the finished position and scale. Without
    // an entry only the set-up at the end runs.
    clampStages(entry, firstStage, lastStage);
    if (entry) {
        AnimationManager* store = level ? level->getAnimationManager() : nullptr;
        loadNames(entry);
        const std::string file = entryText(entry, "Animationfile");
        if (const Node* list = entry->getChild(0, "Animation")) {
            for (int i = firstStage; i <= lastStage && i < list->getValueCount(); ++i)
                AddAnimation(store ? store->findOrLoadAnimation(list->getText(i, ""), file) : nullptr);
            // Index 0 stands for firstStage and not for stage 0, since the loop above starts
            // there.
            currentAnimation = 0;
        }
        if (const Node* list = entry->getChild(0, "IdleAnim"))
            for (int i = firstStage; i <= lastStage && i < list->getValueCount(); ++i) {
                // Each building gets its own clone, as startIdle rewinds the animation and sets
                // its speed. A missing one still takes a slot as null, which keeps this list in
                // step with the animations.
                const Animation* idle = store ? store->loadAnimation(list->getText(i, ""), file) : nullptr;
                idleAnimations.push_back(idle ? idle->clone() : nullptr);
            }
        if (const Node* n = entry->getChild(0, "Verarbeitung"))
            batchLimits = intValues(n);
        if (const Node* n = entry->getChild(0, "Align"))
            readScale(n);
        if (const Node* n = entry->getChild(0, "Scale")) {
            // A factor on top of the scale set so far and not a replacement: 0.5 at this point
            // with a Scale of 2 ends at 1.
            const platform::Vec2 s = getScale();
            setScaleNow(float(s.x * n->getDouble(0, 1.0)), float(s.y * n->getDouble(1, 1.0)));
        }
        if (const Node* n = entry->getChild(0, "Position"))
            readPosition(n);
        if (const Node* n = entry->getChild(0, "Dauer"))
            busyDuration = float(n->getDouble(0, 0.0));
        if (const Node* n = entry->getChild(0, "Rohstoff_In"))
            for (int i = 0; i < n->getValueCount(); ++i)
                rohstoffIn.push_back(n->getText(i, ""));
        // Each value overwrites the one before, so the last one is the product.
        if (const Node* n = entry->getChild(0, "Rohstoff_Out"))
            for (int i = 0; i < n->getValueCount(); ++i)
                rohstoffOut = n->getText(i, "");
        if (const Node* n = entry->getChild(0, "Kosten"))
            kosten = intValues(n);
        if (const Node* n = entry->getChild(0, "PartikelEvent")) {
            const platform::Vec2 p = getPosition(false);
            const platform::Vec2 s = getScale();
            particles = std::make_unique<PartikelManager>(p.x, p.y, s.x, s.y);
            particleEvent = n->getText(0, "");
            particles->load(particleEvent);
        }
        if (const Node* n = entry->getChild(0, "Pet"))
            pet = n->getText(0, "");
        if (const Node* n = entry->getChild(0, "Artikel"))
            artikel = n->getText(0, "");
        if (const Node* n = entry->getChild(0, "Gimmick")) {
            // Unlike the animations, gimmicks are read from the first value on, whatever
            // firstStage is, so stageGimmick can index them by stage.
            for (int i = 0; i < n->getValueCount(); ++i) {
                const Animation* g = store ? store->findAnimation(n->getText(i, "")) : nullptr;
                gimmicks.push_back(g ? g->clone() : nullptr);
            }
            for (int i = 0; i < n->countChildren("Position"); ++i) {
                const Node* offset = n->getChild(i);
                gimmickOffsets.push_back({float(offset->getInt(0, 0)), float(offset->getInt(1, 0))});
            }
        }
        if (const Node* n = entry->getChild(0, "Futtertimer")) {
            feedingInterval = n->getDouble(0, 0.0);
            feedingCountdown = feedingInterval;
        }
        if (const Node* n = entry->getChild(0, "Futteranim"))
            for (int i = 0; const Node* cell = n->getChild(i); ++i) {
                const std::string file = cell->getText(0, "");
                const TexturRequest request(&file, nullptr, nullptr, resourceArchive());
                Textur* sheet = texturen->getTextur(&request, true);
                if (!sheet)
                    logLine(8, 0, "Gebaeude::load   Kein Futterbild: " + file + " bei " + name);
                feedingImages.push_back(
                    texturen->CreateTexturePart(sheet, {0, 0, cell->getInt(1, 0), cell->getInt(2, 0)}));
                // Offsets are given as fractions of a 1024 by 768 screen: 0.25 and 0.5 become 256
                // and 384.
                if (const Node* offset = cell->getChild(0, "Offset"))
                    feedingOffsets.push_back({float(offset->getDouble(0, 0.0) * 1024.0),
                                              float(offset->getDouble(1, 0.0) * 768.0)});
            }
        sound = loadEntrySound(entry);
    }
    makeUpgradeParticles();
    stage = firstStage;
    maxStage = firstStage;
    // Only the shortfall is spawned: with firstStage 3 and 1 animal already there, 2 are added; a
    // negative difference adds none.
    if (!pet.empty())
        spawnAnimals(firstStage - countAnimals());
    if (lastStage > firstStage)
        createUpgradeButton(lastStage);
    savedPosition = getPosition(false);
}

// Takes three notations. A negative value counts from the right or bottom edge with the building's
// own size taken off, so -10 on a 1024 wide screen with a 100 wide frame gives 914. A value
// strictly between 0 and 1 is a share of the screen, and anything else is pixels, 0 and 1
// included.
void Gebaeude::readPosition(const Node* position) {
    if (!position)
        return;
    double x = position->getDouble(0, 0.0);
    double y = position->getDouble(1, 0.0);
    const bool framed = getCurrentAnimation() != nullptr;
    if (x < 0.0) {
        x += screenWidth();
        if (framed)
            x -= getFrameWidth();
    }
    if (y < 0.0) {
        y += screenHeight();
        if (framed)
            y -= getFrameHeight();
    }
    if (x > 0.0 && x < 1.0)
        x *= screenWidth();
    if (y > 0.0 && y < 1.0)
        y *= screenHeight();
    setPosition(float(x), float(y));
    for (int slot = 0; slot < 3; ++slot) {
        targetPositions[slot] = {float(x), float(y)};
        previousPositions[slot] = {float(x), float(y)};
    }
}

// ---- filling ------------------------------------------------------------------------------------

int Gebaeude::getBatchLimit() const {
    // With an empty list the limit is 0, and a building without animals then accepts no batch in
    // fill.
    return atStage(batchLimits, stage, 0);
}

// Offers the stored goods to fill and starts the work only if at least one batch went in. Goods
// that go unused are cleared up before the early return, so this also happens after a refused
// fill.
void Gebaeude::activate() {
    std::vector<Rohstoff*> candidates =
        level ? level->getLagerRohstoffe(rohstoffIn) : std::vector<Rohstoff*>{};
    // fill erases from its list as it goes, so a copy is needed to look at every offered item
    // afterwards.
    const std::vector<Rohstoff*> offered = candidates;
    const std::size_t goodsBefore = level ? level->getGoods().size() : 0;
    const bool filled = fill(&candidates);

    // New "Wasser" items that no batch took are the building's to release: everything offered
    // that is neither stored nor on its way into the building.
    auto* lager = level ? static_cast<Lager*>(level->getObjectByType(kTypLager)) : nullptr;
    const std::vector<Rohstoff*>* stored = lager ? lager->getRohstoffListe() : nullptr;
    static const std::vector<Rohstoff*> kNoGoods;
    const std::vector<Rohstoff*>& goods = level ? level->getGoods() : kNoGoods;
    for (Rohstoff* item : offered) {
        const bool isStored = stored && std::find(stored->begin(), stored->end(), item) != stored->end();
        const bool taken = std::find(goods.begin() + std::ptrdiff_t(std::min(goodsBefore, goods.size())),
                                     goods.end(), item) != goods.end();
        if (!isStored && !taken)
            delete item;
    }
    if (!filled)
        return;

    idleCountdown = 5.0;
    // Has to come before getCurrentAnimation: the slot may still hold the idle animation, and the
    // working speed would go to that one.
    restoreSavedAnimation();
    busyCountdown = busyDuration;
    Animation* current = getCurrentAnimation();
    if (current)
        current->setSpeed(10.0);
    // These kinds fit whole runs of the animation to the work time. With 30 frames and 15 seconds
    // the mills get a speed of 2 for one pass and the bakery 4 for two; other buildings keep 10.
    const bool onceOver = name == kWindmuehle || name == kPapiermuehle;
    const bool twiceOver = name == kBaeckerei;
    if (current && (onceOver || twiceOver) && busyDuration > 0.f) {
        current->setFrame(0);
        current->setSpeed((twiceOver ? 2.0 : 1.0) * current->getFrameCount() / busyDuration);
    }
    if (Animation* g = stageGimmick(); g && busyDuration > 0.f)
        g->setSpeed(g->getFrameCount() / double(busyDuration));
    startBusy(busyDuration);
    if (particles)
        particles->startEvent(particleEvent);
}

bool Gebaeude::fill(std::vector<Rohstoff*>* candidates) {
    batchCount = 0;
    if (!candidates || candidates->empty() || busy || stage == 0 || !animalsPresent)
        return false;
    // Each animal handles one batch, so a herd thinned by hunger lowers the output; without a pet
    // the stage's limit counts.
    int limit = pet.empty() ? getBatchLimit() : countAnimals();
    // The well's loads: a name given twice in the input list offers every load once per name.
    int wellLoads = level ? level->getBrunnenLoads() : 0;
    std::vector<Rohstoff*> batch;
    while (limit > 0 && !candidates->empty()) {
        // With two inputs of the same kind, 5 such items and a limit of 3, two batches use 4
        // items; the third attempt finds one and ends the loop, leaving batchCount at 2.
        if (!takeInputs(*candidates, batch))
            break; // an incomplete batch: its items stay where they are
        const int water = int(std::count_if(batch.begin(), batch.end(),
                                            [](const Rohstoff* r) { return r->getName(false) == "Wasser"; }));
        if (water > wellLoads)
            break; // the well cannot serve the whole batch
        wellLoads -= water;
        const platform::Vec2 foot = getAnchor();
        for (Rohstoff* item : batch) {
            item->moveTo(foot.x, foot.y);
            item->removeOnArrival = true;
            if (level)
                level->takeRohstoff(item, true);
        }
        ++batchCount;
        --limit;
    }
    // A fill that takes no batch starts nothing: the building would work without making anything.
    if (batchCount == 0)
        return false;
    // Whatever went in feeds the animals, also when the last batch was incomplete.
    feedingCountdown = feedingInterval;
    return true;
}

// Goes through the wanted names in order and moves the first match of each from candidates to
// batch. Erasing the match is what makes a name listed twice need two items. A missing name does
// not stop the search, so an incomplete batch also shortens candidates; its items are not deleted
// here.
bool Gebaeude::takeInputs(std::vector<Rohstoff*>& candidates, std::vector<Rohstoff*>& batch) {
    batch.clear();
    bool complete = true;
    for (const std::string& wanted : rohstoffIn) {
        auto it = std::find_if(candidates.begin(), candidates.end(),
                               [&](Rohstoff* r) { return r && r->getName(false) == wanted; });
        if (it == candidates.end()) {
            complete = false;
            continue;
        }
        batch.push_back(*it);
        candidates.erase(it);
    }
    return complete;
}

// ---- processing and idle ------------------------------------------------------------------------

Animation* Gebaeude::stageGimmick() const {
    // Unlike atStage this gives null past the end of the list, so a stage without a gimmick shows
    // none. The building keeps ownership.
    return stage >= 0 && std::size_t(stage) < gimmicks.size() ? gimmicks[std::size_t(stage)].get() : nullptr;
}

void Gebaeude::update() {
    const double dt = frameTime();
    busyCountdown = float(busyCountdown - dt);
    if (Animation* g = stageGimmick())
        g->update(dt);
    // Both conditions are needed: the countdown keeps falling below zero after the work, and busy
    // marks work that is still to be finished.
    if (busyCountdown < 0.f && busy)
        finishProcessing();
    else if (!busy) {
        idleCountdown -= dt;
        if (idleCountdown < 0.0)
            startIdle();
    }
    updateAnimals(dt);
}

void Gebaeude::finishProcessing() {
    busy = false;
    if (Animation* a = getCurrentAnimation())
        a->setSpeed(0.0);
    if (Animation* g = stageGimmick()) {
        g->setSpeed(0.0);
        g->setFrame(0);
    }
    if (particles)
        particles->stopEvent(particleEvent);
    RohstoffManager* prototypes = level ? level->getRohstoffManager() : nullptr;
    const platform::Vec2 foot = getAnchor();
    const Animation* current = getCurrentAnimation();
    const AnimFrame* frame = current ? current->getCurrentFrame() : nullptr;
    const float ownWidth = frame ? float(frame->rect.width()) : 0.f;
    // Products are laid out from the building towards the other half of the screen. At foot.x 800
    // on a 1024 wide screen, items 50 wide go to 750, 700, 650; at foot.x 200 with a 100 wide
    // frame they go to 300, 350, 400. Every second one stands 30 pixels lower.
    const int half = int(screenWidth()) / 2;
    for (int i = 0; i < batchCount && prototypes; ++i) {
        Rohstoff* item = prototypes->getRohstoff(rohstoffOut);
        if (!item)
            continue; // the prototypes logged the missing kind
        level->dropRohstoff(item);
        const float w = float(item->getFrameWidth());
        const float h = float(item->getFrameHeight());
        const float x = foot.x > float(half) ? foot.x - w * float(i + 1) : foot.x + ownWidth + w * float(i);
        const float y = foot.y + float(30 * (i % 2)) - h;
        item->setPosition(x, y);
        const Animation* look = item->getCurrentAnimation();
        const AnimFrame* f = look ? look->getCurrentFrame() : nullptr;
        glitterOver(x, y, f ? f->rect : platform::Rect{}, 40);
    }
    startIdle();
}

// Puts the idle animation into the current slot of the list, so code asking for the current
// animation gets it with no special case. Without an idle animation it returns early and the
// normal one stays.
void Gebaeude::startIdle() {
    Animation* idle =
        currentAnimation < idleAnimations.size() ? idleAnimations[currentAnimation].get() : nullptr;
    if (!idle || currentAnimation >= animations.size())
        return;
    idle->setFrame(0);
    idle->setSpeed(10.0);
    // Saved only on the first swap: a second idle run finds the idle animation in the slot, and
    // saving that would lose the normal one.
    if (!savedAnimation) {
        savedAnimation = animations[currentAnimation];
        savedPosition = getPosition(false);
    }
    idleCountdown = Engine::randomRange(5.0, 10.0);
    animations[currentAnimation] = idle;
}

// The idle swap has to be undone before the base upgrades: if currentAnimation moved on first, the
// normal animation would be put back into another slot.
void Gebaeude::upgrade() {
    restoreSavedAnimation();
    Objekte::upgrade();
}

// ---- animals ------------------------------------------------------------------------------------

int Gebaeude::countAnimals() const {
    return level && !pet.empty() ? int(level->getTiere(pet).size()) : 0;
}

void Gebaeude::spawnAnimals(int count) {
    for (int i = 0; i < count && level; ++i)
        level->spawnTier(pet);
}

// Runs hunger, loss and return of the animals. After the hunger part it stops early while animals
// are present and their number reaches the batch limit, so respawnCountdown falls only during a
// shortage. When that ends, the herd is filled up to one animal per stage.
void Gebaeude::updateAnimals(double dt) {
    if (pet.empty() || !level)
        return; // a building without animals never lacks them
    if (stage > 0) {
        if (animalsPresent && !level->getTierByName(pet))
            animalsPresent = false;
        if (level->getSchwere() > 0) {
            // Hunger has two steps: feedingCountdown runs out first, then starveCountdown, and
            // each time that one ends an animal is killed and it restarts at 5 to 10 seconds. A
            // successful fill resets feedingCountdown, which halts the second step.
            feedingCountdown -= dt;
            if (feedingCountdown < 0.0) {
                starveCountdown -= dt;
                if (starveCountdown < 0.0) {
                    starveCountdown = Engine::randomRange(5.0, 10.0);
                    // A kill that finds no animal means the herd is gone: fill then refuses and
                    // the tooltip changes until the respawn.
                    if (!level->killTierByName(pet))
                        animalsPresent = false;
                }
            }
        }
    }
    if (animalsPresent && countAnimals() >= getBatchLimit())
        return;

    respawnCountdown -= dt;
    letterCountdown -= dt;
    if (letterCountdown < 0.0 && !animalsPresent) {
        letterCountdown = 0.1;
        SleepLetter letter;
        letter.text = std::string(1, platform::crtRand() % 2 == 0 ? 'Z' : 'z');
        const Animation* a = getCurrentAnimation();
        const AnimFrame* f = a ? a->getCurrentFrame() : nullptr;
        const int halfW = f ? f->rect.width() / 2 : 0;
        const int halfH = f ? f->rect.height() / 2 : 0;
        const platform::Vec2 p = getPosition(false);
        const double dy = Engine::randomRange(-10.0, 10.0);
        const double dx = Engine::randomRange(-20.0, 20.0);
        letter.x = float(p.x + dx + halfW);
        letter.y = float(p.y + dy + halfH);
        letter.vx = 0.f;
        letter.vy = float(Engine::randomRange(-20.0, -10.0));
        letter.alpha = 255.0;
        sleepLetters.push_back(letter);
        // Letters follow each other at about 0.1 seconds, with a pause of 3 seconds whenever the
        // number on show reaches a multiple of three.
        if (sleepLetters.size() % 3 == 0)
            letterCountdown = 3.0;
    }
    for (SleepLetter& l : sleepLetters) {
        // From 255 at 50 per second a letter lasts about 5.1 seconds; the erase below drops it
        // once alpha is under zero.
        l.alpha -= 50.0 * dt;
        l.x = float(l.x + l.vx * dt);
        l.y = float(l.y + l.vy * dt);
    }
    sleepLetters.erase(std::remove_if(sleepLetters.begin(), sleepLetters.end(),
                                      [](const SleepLetter& l) { return l.alpha < 0.0; }),
                       sleepLetters.end());
    if (respawnCountdown < 0.0) {
        respawnCountdown = 60.0;
        sleepLetters.clear();
        // New animals start fed; with the old, expired countdown the starving would go on at once.
        feedingCountdown = feedingInterval;
        animalsPresent = true;
        spawnAnimals(stage - countAnimals());
    }
}

// ---- hit test and hover -------------------------------------------------------------------------

bool Gebaeude::isHit(Mouse* mouse) {
    return isInsideFrame(mouse) && isOpaqueAt(mouse);
}

bool Gebaeude::isOpaqueAt(Mouse* mouse) {
    return isFrameOpaqueAt(mouse);
}

namespace {

/// A name as it stands inside a sentence: "Goose hen" becomes "goose hen". A first letter is
/// made small only before a small one, so names written in capitals ("PX") stay as they are.
std::string inSentence(std::string name) {
    if (name.size() > 1 && name[0] >= 'A' && name[0] <= 'Z' && name[1] >= 'a' && name[1] <= 'z')
        name[0] = char(name[0] - 'A' + 'a');
    return name;
}

} // namespace

std::string Gebaeude::shownGoodsName(const std::string& kind) const {
    const RohstoffManager* goods = level ? level->getRohstoffManager() : nullptr;
    const Rohstoff* prototype = goods ? goods->findRohstoff(kind) : nullptr;
    return inSentence(prototype ? prototype->getName(true) : kind);
}

// Joins two equal neighbours into one entry with the doubled count: inputs A, A, B at stage 2 give
// "4x A and 2x B", and at stage 1 "2x A and B". Equal names that don't stand side by side are
// listed apart, and a count of 1 is left out.
std::string Gebaeude::getInputListText(bool shown) const {
    std::string text;
    for (std::size_t i = 0; i < rohstoffIn.size(); ++i) {
        int count = stage;
        if (i + 1 < rohstoffIn.size() && rohstoffIn[i] == rohstoffIn[i + 1]) {
            count = 2 * stage;
            ++i;
        }
        if (!text.empty())
            text += " and ";
        if (count > 1)
            text += std::to_string(count) + "x ";
        text += shown ? shownGoodsName(rohstoffIn[i]) : rohstoffIn[i];
    }
    return text;
}

std::string Gebaeude::getTooltip() {
    // The names stand inside sentences here, where a player reads them in small letters.
    if (!animalsPresent)
        return formatText("The %s is out of order because all %ss starved. New animal in %d seconds.",
                          {inSentence(getName(true)), inSentence(pet), int(respawnCountdown)});
    if (stage == 0)
        return formatText("Here you can build a %s.", {inSentence(getName(true))});
    if (!rohstoffIn.empty() && !rohstoffOut.empty())
        return formatText("Can be filled with %s! Produces %dx %s.",
                          {getInputListText(true), getBatchLimit(), shownGoodsName(rohstoffOut)});
    return formatText("%s  -  Tier: %d", {getName(false), stage});
}

// ---- overlay ------------------------------------------------------------------------------------

void Gebaeude::drawOverlay() {
    Canvas* canvas = activeCanvas();
    if (!canvas)
        return;
    const platform::Vec2 p = getPosition(false);
    const platform::Vec2 s = getScale();

    if (Animation* g = stageGimmick(); g && busy)
        if (const AnimFrame* f = g->getCurrentFrame()) {
            const platform::Vec2 offset = atStage(gimmickOffsets, stage, platform::Vec2{});
            canvas->drawSpriteTransformed(f->texture, &f->rect, s, {}, 0.0, {p.x + offset.x, p.y + offset.y},
                                          withAlpha(0xFFFFFF, int(alpha)));
        }

    if (Textur* image = entryAt(feedingImages, stage - 1);
        image && stage > 0 && feedingCountdown > 0.0 && feedingInterval > 0.0) {
        // The sheet has 6 pictures in 3 columns and 2 rows, picked by the share of the interval
        // used up. With an interval of 60 and 25 left, 6 * 35 / 60 gives 3: column 0, row 1. The
        // min keeps the number from pointing past the last picture.
        const int n = std::min(int(6.0 * (feedingInterval - feedingCountdown) / feedingInterval), 5);
        const int column = n % 3;
        const int row = n / 3;
        const int w = image->getRect().width();
        const int h = image->getRect().height();
        // Multiplying before dividing spreads the rounding: a sheet 100 wide is cut at 0, 33, 66
        // and 100, with no gap and no lost column at the right.
        const platform::Rect source{w * column / 3, h * row / 2, w * (column + 1) / 3, h * (row + 1) / 2};
        const platform::Vec2 offset = stage - 1 < int(feedingOffsets.size())
                                          ? feedingOffsets[std::size_t(stage - 1)]
                                          : platform::Vec2{};
        canvas->drawSpriteTransformed(image, &source, s, {}, 0.0,
                                      {p.x + offset.x * s.x, p.y + offset.y * s.y}, 0xFFFFFFFFu);
    }

    if (stage == 0) {
        const int price = getCost(0);
        // Shifts the number left of the middle by 30 pixels for each pair of digits plus 10: 120
        // has 3 digits, 3 / 2 is 1, so it starts 40 pixels left of the centre.
        const int characters = int(std::to_string(price).size());
        drawPrice(price, int(p.x + 0.5 * getFrameWidth() - (characters / 2) * 30 - 10),
                  int(p.y + 0.5 * getFrameHeight() - 20));
    } else if (upgradeButton && upgradeButton->placed && maxStage > stage) {
        // Costs are indexed by the stage being left: index 0 is the price of building, index 1
        // that of going on from stage 1.
        drawPrice(getCost(stage), int(upgradeButton->x - 20.f), int(upgradeButton->y - 30.f));
    }

    if (umbauButton)
        drawRebuildButton();

    for (const SleepLetter& l : sleepLetters) {
        const platform::Rect r{int(l.x), int(l.y), int(l.x) + 50, int(l.y) + 50};
        canvas->drawTextOutline("Mini", l.text, r, 4.0, 20, 3, 0, withAlpha(0x000000, int(l.alpha * 0.25)));
        canvas->drawText("Mini", l.text, r, 0, withAlpha(0xFFFFFF, int(l.alpha)));
    }
}

void Gebaeude::drawRebuildButton() {
    ObjektButton& b = *umbauButton;
    if (getCurrentAnimation() && b.normal) {
        const platform::Vec2 p = getPosition(false);
        const float textureWidth = float(b.normal->getRect().width()) * b.scaleX;
        // A building in the left half gets the button at its left side, one in the right half at
        // its right side; the limits keep the button from leaving the screen when the building
        // stands near the edge.
        float x = 0.f;
        if (p.x < screenWidth() / 2.f)
            x = std::max(p.x - textureWidth, 0.f);
        else
            x = std::min(float(p.x + getFrameWidth()), screenWidth() - textureWidth);
        const float y =
            float(p.y + 0.5 * getFrameHeight() - float(b.normal->getRect().height() / 2) * b.scaleY);
        DInput* input = engine ? engine->getDInput() : nullptr;
        b.drawAt(x, y, input ? input->getMouse() : nullptr);
    }
    if (b.placed && umbauInfo)
        drawPrice(umbauInfo->price, int(b.x), int(b.y));
}

void Gebaeude::drawPrice(int price, int left, int top) {
    Canvas* canvas = activeCanvas();
    if (!canvas)
        return;
    platform::Rect r{left, top, left + 40, top + 40};
    for (char c : std::to_string(price)) {
        const std::string digit(1, c);
        canvas->drawTextOutline("Normal", digit, r, 4.0, 20, 3, 5, 0x20000000u);
        canvas->drawText("Normal", digit, r, 5, 0xFFFFFFFFu);
        r = {r.left + 12, r.top - 2, r.right + 12, r.bottom - 2};
    }
    // r already lies one step past the last digit, 12 pixels right and 2 up; the trimming turns
    // the 40 by 40 box into 25 by 24 for the coin.
    r.left += 15;
    r.top += 8;
    r.bottom -= 8;
    if (Textur* coin = coinIcon()) {
        const platform::Rect source = coin->getRect();
        canvas->drawTexturInRect(coin, &source, r, spriteFit::kStretch, spriteFit::kStretch, 0xFFFFFFFFu);
    }
}

Textur* Gebaeude::coinIcon() {
    if (coinLooked)
        return coin;
    // Set before the lookup and kept on failure, so a missing picture is looked for once and not
    // in every frame.
    coinLooked = true;
    TexturenManager* store =
        level && level->getTexturenManager() ? level->getTexturenManager() : texturen.get();
    const std::string file = "game.prt";
    const std::string part = "gold";
    const SearchPath paths("game");
    const TexturRequest request(&file, &paths, &part, resourceArchive());
    coin = store->getTextur(&request, true);
    return coin;
}
