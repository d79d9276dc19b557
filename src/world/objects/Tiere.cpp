/*
 * Moves, feeds, draws and kills the animals of a level, pests among them. After load and activate,
 * update runs a small state machine: when stateTimer falls below zero it picks walking or eating,
 * and walk or eat sets the timer to end its own state. The animation index encodes both direction
 * and eating phase, so the order in which load fills the list matters. clicksLeft over clicksTotal
 * slows the animal down and drives the cage pictures. kill switches update to the fading branch
 * for good.
 */
#include "world/objects/Tiere.h"

#include "core/Engine.h"
#include "core/InputState.h"
#include "core/Logger.h"
#include "core/Node.h"
#include "gfx/Animation.h"
#include "gfx/Canvas.h"
#include "gfx/Partikel.h"
#include "platform/base/CRuntime.h"
#include "world/Level.h"
#include "world/objects/Feld.h"
#include "world/objects/Richtung.h"

#include <algorithm>
#include <cmath>

namespace {

/// Eight animations per direction set: walking, then the three eating phases.
constexpr int kPerPhase = richtung::kCount;
/// Water a pest takes from each plant it stands on, per second.
constexpr double kFressRate = 6.0;
/// A pest kills animals of other kinds closer than this (base point to base point).
constexpr double kAttackDistance = 100.0;

} // namespace

Tiere::Tiere(Level* level) : Objekte(level) {
    objektTyp = kTypTier;
    idleRetiming = false;
    soundCountdown = Engine::randomRange(5.0, 15.0);
}

Tiere::~Tiere() = default;

// ---- loading ------------------------------------------------------------------------------------

void Tiere::load(Node* entry, int, int) {
    if (!entry)
        return;
    loadNames(entry);
    AnimationManager* store = level ? level->getAnimationManager() : nullptr;

    const Node* files = entry->getChild(0, "Animationfile");
    // The files are loaded before the lists below are read, because those look their animations up
    // by name in the store.
    if (files && store) {
        // Both files define animations of the same names: the animal looks like one or the other.
        const Node* extra = entry->getChild(0, "Animationfile_extra");
        const Node* chosen = extra && (platform::crtRand() & 1) ? extra : files;
        for (int i = 0; i < chosen->getValueCount(); ++i)
            store->loadFile(chosen->getText(i, ""));
    }

    // The order of the keys fixes the layout used by setEatAnimation: walking at 0 to 7, then
    // start, eat and end in blocks of eight. Each list has to supply its eight directions, or the
    // later blocks shift.
    for (const char* key : {"Animation", "Animation_Start", "Animation_Eat", "Animation_End"}) {
        const Node* list = entry->getChild(0, key);
        if (!list)
            continue;
        if (std::string(key) == "Animation_Start")
            canEat = true;
        for (int i = 0; i < list->getValueCount(); ++i)
            AddAnimation(store ? store->findAnimation(list->getText(i, "")) : nullptr);
    }

    if (const Node* n = entry->getChild(0, "Bad"))
        bad = n->getBool(0, bad);
    if (const Node* n = entry->getChild(0, "Clicks")) {
        clicksLeft = float(n->getInt(0, 0));
        clicksTotal = clicksLeft;
    }
    // clicksTotal is a divisor in walk and setEatAnimation, so zero or less is replaced by 1.
    if (clicksTotal <= 0.f) {
        logLine(8, 0,
                "Tiere::load   Clicks " + std::to_string(int(clicksTotal)) + " bei Tier " + name +
                    ": es zaehlt 1");
        clicksLeft = clicksTotal = 1.f;
    }
    if (const Node* n = entry->getChild(0, "Speed")) {
        speedFrom = n->getDouble(0, speedFrom);
        speedTo = n->getDouble(1, speedTo);
    }
    if (const Node* n = entry->getChild(0, "Flags"))
        keepSpeedWhileEating = n->getText(0, "") == "KEEP_SPEED_WHILE_EATING";
    // Held by the animal itself until kill moves it into the animation list.
    if (const Node* n = entry->getChild(0, "Killani"); n && store)
        deathAnimation = store->getAnimation(n->getText(0, ""));
    if (const Node* n = entry->getChild(0, "Killsound"))
        deathSound = levelSound(n->getText(0, ""));
    if (const Node* n = entry->getChild(0, "Sound"))
        for (int i = 0; i < n->getValueCount(); ++i)
            sounds.push_back(levelSound(n->getText(i, "")));
    if (const Node* n = entry->getChild(0, "Kaefig"); n && store) {
        cageFront = store->getAnimation(n->getText(0, ""));
        if (n->getValueCount() > 1)
            cageBack = store->getAnimation(n->getText(1, ""));
    }
}

// ---- activation ---------------------------------------------------------------------------------

void Tiere::activate() {
    richtungIndex = platform::crtRand() % richtung::kCount;
    currentAnimation = unsigned(richtungIndex);
    speed = Engine::randomRange(speedFrom, speedTo);
    stateTimer = 1.0;
    state = kStehen;

    const Animation* a = getCurrentAnimation();
    const AnimFrame* f = a ? a->getCurrentFrame() : nullptr;
    const int w = f ? f->rect.width() : 0;
    const int h = f ? f->rect.height() : 0;
    // The frame size is taken off the right and bottom ends of the range.
    const double x = Engine::randomRange(area.left, area.right - w);
    const double y = Engine::randomRange(area.top, area.bottom - h);
    setPosition(float(x), float(y));

    makeUpgradeParticles();
    loadUpgrade();
    sparkleTimer = 1.f;
    active = true;
    upgradeParticles->startEvent("Upgrade");

    for (Animation* cage : {cageFront.get(), cageBack.get()})
        if (cage) {
            // The cage animations do not run by themselves; click sets their frames.
            cage->setSpeed(0.0);
            cage->setFrame(0);
        }
    if (Animation* current = getCurrentAnimation())
        current->setSpeed(0.0);
}

// ---- frame step ---------------------------------------------------------------------------------

void Tiere::update() {
    const double dt = frameTime();
    if (active && !dead) {
        sparkleTime -= dt;
        if (sparkleTime < 0.0)
            sparkleTimer = 0.f;
        stateTimer -= dt;
        if (stateTimer < 0.0) {
            stateTimer = Engine::randomRange(5.0, 10.0);
            // Relies on the eating state following directly after kLaufen in the enumeration. An
            // animal without eating animations always walks.
            state = canEat ? kLaufen + platform::crtRand() % 2 : kLaufen;
            if (state == kLaufen) {
                richtungIndex = getRichtung();
                currentAnimation = unsigned(richtungIndex);
            } else {
                setEatAnimation(eatPhase);
            }
        }
        // A timer set to exactly 0 by walk or eat means the state is over: nothing runs here until
        // the next step takes the timer below zero and a new state is drawn.
        if (stateTimer > 0.0) {
            if (state == kLaufen)
                walk();
            else if (state == kFressen)
                eat();
        }
    } else if (dead) {
        // The dying animal fades on its own count: the base's step would otherwise climb back
        // by 255 a second and leave the fade at a crawl.
        fadeAlpha = std::max(float(fadeAlpha - 300.0 * dt), 0.f);
        alpha = fadeAlpha;
        const platform::Vec2 p = getPosition(false);
        setPosition(p.x, float(p.y - 20.0 * dt));
    }

    // Stands outside the branches above, so the sound countdown also runs for an inactive or dying
    // animal.
    soundCountdown -= dt;
    if (soundCountdown < 0.0 && !sounds.empty()) {
        soundCountdown = Engine::randomRange(15.0, 45.0);
        playSound(sounds[std::size_t(platform::crtRand()) % sounds.size()]);
    }
}

void Tiere::walk() {
    const double dt = frameTime();
    // Each click slows the animal: with 4 of 10 clicks left and speed 1.5, f is 0.6, so direction
    // 2 moves it 24 pixels a second and its animation runs at 6.
    const double f = double(clicksLeft) / double(clicksTotal) * speed;
    if (Animation* a = getCurrentAnimation())
        a->setSpeed(f * 10.0);
    const platform::Vec2 s = richtung::step(richtungIndex);
    platform::Vec2 p = getPosition(false);
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow; in an area of negative width the animal stays at the left edge.
    p.x = std::clamp(float(p.x + s.x * f * dt), float(area.left), float(std::max(area.left, area.right)));
    p.y = std::clamp(float(p.y + s.y * f * dt), float(area.top), float(std::max(area.top, area.bottom)));
    setPosition(p.x, p.y);
    // Ends the walk early, so that the next update chooses a direction leading away from the edge.
    if (isAtBorder())
        stateTimer = 0.0;
    if (bad)
        attackOthers();
}

bool Tiere::isAtBorder() const {
    return richtung::isAtBorder(getPosition(false), area, richtungIndex);
}

int Tiere::getRichtung() {
    return richtung::choose(getPosition(false), area, richtungIndex, "Tiere::getRichtung");
}

void Tiere::setEatAnimation(int phase) {
    // Direction 5 in phase 2 gives index 21. The direction itself is kept through the meal, so the
    // animal walks or turns on from it afterwards.
    currentAnimation = unsigned(richtungIndex + kPerPhase * phase);
    Animation* a = getCurrentAnimation();
    if (!a)
        return;
    // Worked out at the start of a phase, so a click during the phase changes the eating speed
    // only from the next one on.
    const double ratio = double(clicksLeft) / double(clicksTotal);
    a->setFrame(0);
    a->finished = false; // a flag left from the last meal must not end this one at once
    a->setSpeed(keepSpeedWhileEating ? ratio * speed * 10.0 : ratio * 10.0);
}

void Tiere::eat() {
    // Renewed on every call so that the random timer cannot cut a meal short; its length depends
    // on the three phase animations.
    stateTimer = 1000.0;
    Animation* a = getCurrentAnimation();
    // A missing phase animation counts as played through, so the animal does not eat for ever.
    const bool playedThrough = !a || a->finished;
    if (a)
        a->finished = false;
    if (playedThrough) {
        // The phases run 1, 2, 3. After the third the timer is set to 0, the phase goes back to 1
        // for the next meal and the walking picture returns.
        if (eatPhase == 1 || eatPhase == 2) {
            ++eatPhase;
            setEatAnimation(eatPhase);
        } else {
            stateTimer = 0.0;
            eatPhase = 1;
            currentAnimation = unsigned(richtungIndex);
        }
    }
    if (!bad || !level)
        return;
    const double dt = frameTime();
    const platform::Vec2 foot = getAnchor();
    // The drain is scaled by the frame time: a step of 0.02 seconds asks for 0.12 from each field
    // under the foot point.
    for (Feld* feld : level->getFelder())
        if (feld->covers(foot))
            feld->drain(kFressRate * dt);
}

void Tiere::attackOthers() {
    if (!level)
        return;
    const platform::Vec2 me = getAnchor();
    for (Tiere* other : level->getTiere("")) {
        // Animals with the same name are spared, not only the attacker itself.
        if (other == this || other->getName(false) == name)
            continue;
        const platform::Vec2 them = other->getAnchor();
        // The limit itself is out of reach: a distance of 60 across and 80 down is exactly 100 and
        // does not kill.
        if (std::hypot(double(them.x - me.x), double(them.y - me.y)) < kAttackDistance)
            level->killTier(other);
    }
}

// ---- clicks and death ---------------------------------------------------------------------------

void Tiere::click() {
    clicksLeft -= 1.f;
    // With 5 clicks in total the first click shows frame 0 and the fifth frame 4. This method only
    // counts and sets the cage; it does not call kill.
    const int frame = int(clicksTotal - 1.f - clicksLeft);
    for (Animation* cage : {cageFront.get(), cageBack.get()})
        if (cage)
            cage->setFrame(frame);
}

bool Tiere::kill() {
    // A second call changes nothing and returns false, so the effects and the sound do not start
    // again.
    if (dead)
        return false;
    dead = true;
    for (Animation* a : animations)
        delete a;
    animations.clear();
    // Both indices pointed into the list just emptied, so they are reset before anything draws.
    previousAnimation = -1;
    currentAnimation = 0;
    // Without a death animation the list stays empty: nothing is drawn, the fade still runs.
    if (deathAnimation) {
        deathAnimation->setFrame(0);
        // Ownership moves into the list, whose entries are deleted as raw pointers; keeping it in
        // deathAnimation as well would free it twice.
        animations.push_back(deathAnimation.release());
    }
    setScaleNow(0.25f, 0.25f);
    setScale(0.5f, 0.5f);
    makeUpgradeParticles();
    loadUpgrade();
    sparkleTimer = 1.f;
    upgradeParticles->startEvent("Upgrade");
    // The fade starts from the present alpha. From 255 it reaches 0 after 0.85 seconds at the rate
    // update uses.
    fadeAlpha = alpha;
    playSound(deathSound);
    return true;
}

// ---- hit test and drawing -----------------------------------------------------------------------

bool Tiere::isHit(Mouse* mouse) {
    if (!mouse)
        return false;
    const platform::Vec2 p = getPosition(false);
    const platform::Vec2 m = mouse->getPosition();
    const double w = getFrameWidth();
    const double h = getFrameHeight();
    // The position is the middle of the frame's bottom edge, so the frame spans half its width to
    // each side and its full height upwards. The edges themselves do not count.
    const double left = p.x - w / 2.0;
    return left < m.x && m.x < left + w && p.y - h < m.y && m.y < p.y;
}

void Tiere::draw() {
    Animation* current = getCurrentAnimation();
    if (current && visible) {
        const platform::Vec2 p = getPosition(false);
        const platform::Vec2 at{float(p.x - getFrameWidth() / 2.0), float(p.y - getFrameHeight())};
        // Drawn before the animal, while drawOverlay adds the front part after it, so the animal
        // appears between the two.
        drawCageBack(at);
        drawFrameOf(current, at, unsigned(int(alpha)));
    }
    drawOverlay();
}

void Tiere::drawCage(const Animation* cage) const {
    // The cage stays hidden until the first click. Comparing the floats exactly works because
    // click takes off whole numbers only.
    if (!cage || clicksLeft == clicksTotal)
        return;
    const AnimFrame* f = cage->getCurrentFrame();
    Canvas* canvas = activeCanvas();
    if (!f || !canvas)
        return;
    const platform::Vec2 p = getPosition(false);
    const float x = p.x - float(f->rect.width() / 2);
    // The picture starts 50 pixels above the top of the animal's frame: a foot at 400 and a height
    // of 60 give 290.
    const float y = float(p.y - getFrameHeight() - 50.0);
    canvas->drawSprite(f->texture, &f->rect, {1.f, 1.f}, {x, y}, 0xFFFFFFFFu);
}

void Tiere::drawCageBack(platform::Vec2) {
    // The back part stands where the front part will: both hang over the animal's position.
    drawCage(cageBack.get());
}

void Tiere::drawOverlay() {
    drawCage(cageFront.get());
}
