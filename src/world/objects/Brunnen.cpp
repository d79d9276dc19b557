/*
 * Runs a water store whose loads, capacity and water per load are lists indexed by the current
 * stage. Loading fills the lists; useLoad and the automatic watering then take loads away one at a
 * time. activate takes the money and starts the busy time, and update puts the loads back to
 * capacity once that time is over. The autoRefill flag joins the two: a refill that can't be paid
 * clears it, a paid one sets it.
 */
#include "world/objects/Brunnen.h"

#include "core/Engine.h"
#include "core/InputState.h"
#include "core/Node.h"
#include "gfx/Animation.h"
#include "gfx/Canvas.h"
#include "gfx/ResourceArchive.h"
#include "gfx/Textur.h"
#include "ui/GameText.h"
#include "world/Level.h"
#include "world/objects/Feld.h"

namespace {
constexpr int kRefillPrice = 20;
} // namespace

Brunnen::Brunnen(Level* level) : Objekte(level) {
    busyCountdown = 0.f;
    objektTyp = kTypBrunnen;
    idleRetiming = false;
    const std::string file = "Game\\Giesskanne.png";
    const TexturRequest request(&file, nullptr, nullptr, resourceArchive());
    if (Textur* whole = texturen->getTextur(&request, true))
        can = texturen->CreateTexturePart(whole, platform::Rect{0, 0, 50, 50});
}

Brunnen::~Brunnen() = default;

void Brunnen::load(Node* entry, int firstStage, int lastStage) {
    clampStages(entry, firstStage, lastStage);
    loadNames(entry);
    if (const Node* n = entry ? entry->getChild(0, "Nachf\xFC"
                                                   "llzeit")
                              : nullptr) // Nachfüllzeit
        busyCountdown = busyDuration = n->getFloat(0, 0.f);
    if (const Node* n = entry ? entry->getChild(0, "Speicher") : nullptr) {
        capacity = intValues(n);
        // The loads start as a copy of the capacity list, so a fresh well is full.
        loads = capacity;
    }
    if (const Node* n = entry ? entry->getChild(0, "Effekt") : nullptr)
        waterPerLoad = intValues(n);
    if (const Node* n = entry ? entry->getChild(0, "Position") : nullptr)
        readPositions(n, true, 0);
    if (const Node* n = entry ? entry->getChild(0, "Align") : nullptr)
        readScale(n);
    const std::string file = entryText(entry, "Animationfile");
    loadStageAnimations(entry, file, firstStage, lastStage);
    sound = loadEntrySound(entry);
    finishStagedLoad(entry, firstStage, lastStage);
    // Every stage keeps an entry, so a short "Speicher" list reads as 0 loads there.
    if (loads.size() <= std::size_t(maxStage)) {
        loads.resize(std::size_t(maxStage) + 1, 0);
        capacity.resize(std::size_t(maxStage) + 1, 0);
    }
}

void Brunnen::setLoads(int n) {
    if (stage >= 0 && std::size_t(stage) < loads.size())
        loads[std::size_t(stage)] = n;
}

double Brunnen::useLoad() {
    if (stage >= 0 && std::size_t(stage) < loads.size())
        loads[std::size_t(stage)] -= 1;
    return double(getWaterPerLoad());
}

void Brunnen::activate() {
    if (getLoads() > 0 || !level)
        return;
    if (level->getMoney() < kRefillPrice) {
        level->addFloatingText(gameText("NO_MONEY"));
        // At stage 3 update calls activate whenever the well is empty and idle, so without
        // clearing the flag the message would be added again in each frame. The next paid refill
        // sets it once more.
        autoRefill = false;
        return;
    }
    level->addMoney(-kRefillPrice);
    if (Animation* a = getCurrentAnimation())
        a->setSpeed(10.0);
    autoRefill = true;
    startBusy(busyDuration);
}

void Brunnen::update() {
    // The loads come back here, at the end of the busy time, and not when the money is paid.
    if (busyTimeOver(frameTime())) {
        busyCountdown = busyDuration;
        setLoads(getCapacity());
        busy = false;
    }
    if (stage != 3 || !level)
        return;
    if (getLoads() <= 0 && !busy && autoRefill)
        activate();
    if (busy)
        return;
    // The loads are checked again for each field since they fall within the loop: with 2 loads and
    // 5 thirsty fields, the first 2 in list order get water.
    for (Feld* feld : level->getFelder())
        if (feld->needsWater() && getLoads() > 0) {
            setLoads(getLoads() - 1);
            feld->water(double(getWaterPerLoad()));
            playSound(level->getWaterSound());
        }
}

bool Brunnen::isHit(Mouse* mouse) {
    return isInsideFrame(mouse);
}

std::string Brunnen::getTooltip() {
    return formatText("%d loads remaining!", {getLoads()});
}

void Brunnen::drawOverlay() {
    const int l = getLoads();
    const int c = getCapacity();
    Canvas* canvas = activeCanvas();
    if (!can || l <= 0 || !canvas)
        return;
    const platform::Vec2 b = getAnchor();
    const double fw = getFrameWidth();
    const int cw = can->getRect().width();
    const int ch = can->getRect().height();
    const platform::Rect src = can->getRect();
    // Counts down so the topmost can is drawn first and the lower ones cover it. With a capacity
    // of 4, can 4 has scale 0.5 and can 1 has 0.875; each step up raises the can's foot by 4
    // pixels and moves its right edge by 1.
    for (int i = l; i >= 1; --i) {
        // More loads than a full well holds (a tutorial's single load is below it) still shrink.
        const float s = c > 0 ? float(1.0 - 0.5 * double(i) / double(c)) : 1.f;
        const float x = float(b.x + fw + cw / 2 + i - cw * s);
        const float y = float(b.y - 4 * i - ch * s);
        canvas->drawSprite(can, &src, {s, s}, {x, y}, 0xFFFFFFFFu);
    }
}
