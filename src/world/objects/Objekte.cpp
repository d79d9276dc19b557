/*
 * Runs the shared life of a map object: it reads position, scale, prices and stage animations from
 * data nodes, advances glides, fades and timers each frame, and draws the result. Loading has an
 * order, because positions and the particle area depend on the frame height, so scale and
 * animations must be in place first. The stage number, the current animation index and the
 * position slot move together, and nearly every query goes through them. An upgrade raises them,
 * after which step fades the new look in while draw blends the old one out. Buttons take clicks at
 * the place that drawing stored, so drawing has to come before hit testing.
 */
#include "world/objects/Objekte.h"

#include "core/DInput.h"
#include "core/DSound.h"
#include "core/Engine.h"
#include "core/FrameTimer.h"
#include "core/InputState.h"
#include "core/Logger.h"
#include "core/Node.h"
#include "core/SearchPath.h"
#include "core/SoundManager.h"
#include "gfx/Animation.h"
#include "gfx/Canvas.h"
#include "gfx/Glitter.h"
#include "gfx/Partikel.h"
#include "gfx/Poly.h"
#include "gfx/ResourceArchive.h"
#include "gfx/Textur.h"
#include "ui/GameText.h"
#include "world/Level.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Puts the low 8 bits of a into the top byte over white, so a picture keeps its colours and only
// its opacity changes: 128 gives 0x80FFFFFF.
platform::Color whiteWithAlpha(unsigned a) {
    return (platform::Color(a & 0xFF) << 24) | 0x00FFFFFFu;
}

} // namespace

// ---- records ------------------------------------------------------------------------------------

UmbauInfo::UmbauInfo(const Node* node) {
    // A null node leaves the defaults: an empty name and zeros.
    if (!node)
        return;
    name = node->getName();
    first = node->getInt(0, 0);
    second = node->getInt(1, 0);
}

// ---- construction -------------------------------------------------------------------------------

Objekte::Objekte(Level* level)
    : engine(Engine::getInstance()), level(level), texturen(std::make_unique<TexturenManager>()) {
    // Stays null without a level or its animation manager, so each use of the hourglass tests it
    // first.
    if (level && level->getAnimationManager())
        sanduhr = level->getAnimationManager()->getAnimation("Sanduhr");
    // This first wait only runs down while idleRetiming is set; step draws the later waits from a
    // longer range.
    idleTimer = Engine::randomRange(1.0, 2.0);
}

// The list holds raw pointers that AddAnimation released from their clones, so they have to be
// deleted here; the other owned parts are unique_ptrs and free themselves.
Objekte::~Objekte() {
    for (Animation* a : animations)
        delete a;
    animations.clear();
}

// ---- small helpers ------------------------------------------------------------------------------

double Objekte::frameTime() const {
    return hubFrameTime(engine);
}

float Objekte::screenWidth() {
    return float(canvasWidth());
}

float Objekte::screenHeight() {
    return float(canvasHeight());
}

std::vector<int> Objekte::intValues(const Node* node) {
    std::vector<int> out;
    if (node)
        for (int i = 0; i < node->getValueCount(); ++i)
            out.push_back(node->getInt(i, 0));
    return out;
}

// A list of 3 values gives 2. A missing list and an empty one both give -1, which clampStages
// reads as no upper limit.
int Objekte::highestDefinedStage(const Node* entry) {
    const Node* list = entry ? entry->getChild(0, "Animation") : nullptr;
    return list ? list->getValueCount() - 1 : -1;
}

// With a highest stage of 2, a request for 3 to 5 becomes 2 to 2. Without a list only the lower
// bounds hold: first is at least 0 and last at least first, so 1 to 0 becomes 1 to 1.
void Objekte::clampStages(const Node* entry, int& firstStage, int& lastStage) {
    const int highest = highestDefinedStage(entry);
    firstStage = std::max(firstStage, 0);
    // The line is logged before the assignments because they overwrite the requested values it
    // reports. Its nested max and min work out the same final range as the code below.
    if (highest >= 0 && (firstStage > highest || lastStage > highest)) {
        // Stages come from the level list and the profile's cards; data that defines fewer is
        // worth a line, once for the object.
        logLine(8, 0,
                "Objekte::clampStages   Stufe gesenkt: " + entry->getName() + " verlangt " +
                    std::to_string(firstStage) + " bis " + std::to_string(lastStage) + ", gegeben " +
                    std::to_string(std::min(firstStage, highest)) + " bis " +
                    std::to_string(std::max(std::min(lastStage, highest), std::min(firstStage, highest))));
        firstStage = std::min(firstStage, highest);
        lastStage = std::min(lastStage, highest);
    }
    lastStage = std::max(lastStage, firstStage);
}

Sound* Objekte::loadEntrySound(const Node* entry) const {
    return levelSound(entryText(entry, "Sound"));
}

Sound* Objekte::levelSound(const std::string& file) const {
    SoundManager* sounds = level ? level->getSoundManager() : nullptr;
    if (file.empty() || !sounds)
        return nullptr;
    const SoundRequest request(&file, nullptr, resourceArchive());
    return sounds->getSound(&request);
}

// An empty display name is valid: getName(true) then falls back to name.
void Objekte::loadNames(const Node* entry) {
    if (entry)
        name = entry->getName();
    displayName = entryText(entry, "Name");
}

// Call this after the animations and positions are loaded, since the particle area is taken from
// the current frame. The area is made before stage is set, so it uses the position slot of the
// stage held until then; loadUpgrade computes it anew before an effect starts.
void Objekte::finishStagedLoad(const Node* entry, int firstStage, int lastStage) {
    if (const Node* n = entry ? entry->getChild(0, "Kosten") : nullptr)
        kosten = intValues(n);
    makeUpgradeParticles();
    stage = firstStage;
    maxStage = lastStage;
}

std::string Objekte::entryText(const Node* entry, const char* key) {
    const Node* n = entry ? entry->getChild(0, key) : nullptr;
    return n ? n->getText(0, "") : std::string();
}

Textur* Objekte::gamePart(const std::string& part) {
    const std::string file = "game.prt";
    const SearchPath paths("game");
    const TexturRequest request(&file, &paths, &part, resourceArchive());
    return texturen->getTextur(&request, true);
}

int Objekte::getCost(int atStage) const {
    return valueAt(kosten, atStage);
}

// ---- queries ------------------------------------------------------------------------------------

Animation* Objekte::getCurrentAnimation() const {
    // The index can pass the end of the list, because raiseStage and upgrade increase it without
    // looking at the list's size. The test turns that, and an empty list, into null, which callers
    // must expect.
    return currentAnimation < animations.size() ? animations[currentAnimation] : nullptr;
}

std::string Objekte::getName(bool display) const {
    return display && !displayName.empty() ? displayName : name;
}

std::string Objekte::getUmbauName() const {
    return umbauInfo ? umbauInfo->name : std::string();
}

// Uses the gliding scale, so the width changes while a scale glide runs: a 100 pixel frame at
// scale 0.5 gives 50. Without a frame it is 0.
double Objekte::getFrameWidth() const {
    const Animation* a = getCurrentAnimation();
    const AnimFrame* f = a ? a->getCurrentFrame() : nullptr;
    return f ? double(f->rect.width()) * double(getScale().x) : 0.0;
}

double Objekte::getFrameHeight() const {
    const Animation* a = getCurrentAnimation();
    const AnimFrame* f = a ? a->getCurrentFrame() : nullptr;
    return f ? double(f->rect.height()) * double(getScale().y) : 0.0;
}

// ---- position and scale -------------------------------------------------------------------------

int Objekte::slotOf(int s) {
    // Stages 0 and 1 share slot 0, stage 2 uses slot 1, and stage 3 and above use slot 2.
    return std::clamp(s - 1, 0, 2);
}

// Writes only the slot of the current stage, so set the stage first when another slot is meant.
// Equal start and target with a finished glide place the object at once.
void Objekte::setPosition(float x, float y) {
    const int slot = slotOf(stage);
    targetPositions[slot] = {x, y};
    previousPositions[slot] = {x, y};
    positionGlide = 1.0;
}

// The glide starts from the interpolated position, so a move ordered in the middle of another
// continues without a jump. That position must be read before the target and the glide are
// overwritten.
void Objekte::moveTo(float x, float y) {
    const int slot = slotOf(stage);
    previousPositions[slot] = getPosition(false);
    targetPositions[slot] = {x, y};
    positionGlide = 0.0;
}

// Interpolates between the two ends in the current stage's slot: from 100 to 300 with a glide of
// 0.25 gives 150. With target set, the end point is returned whatever the glide.
platform::Vec2 Objekte::getPosition(bool target) const {
    const int slot = slotOf(stage);
    const platform::Vec2 t = targetPositions[slot];
    if (target)
        return t;
    const platform::Vec2 p = previousPositions[slot];
    return {float(p.x + positionGlide * (t.x - p.x)), float(p.y + positionGlide * (t.y - p.y))};
}

// Both ends are equal, so the glide value has no effect on the result and the scale holds from
// this call on.
void Objekte::setScaleNow(float x, float y) {
    previousScale = {x, y};
    targetScale = {x, y};
    scaleGlide = 0.0;
}

// Takes the scale reached so far as the new start, before the target changes, so an interrupted
// glide does not jump.
void Objekte::setScale(float x, float y) {
    previousScale = getScale();
    targetScale = {x, y};
    scaleGlide = 0.0;
}

platform::Vec2 Objekte::getScale() const {
    return {float(previousScale.x + scaleGlide * (targetScale.x - previousScale.x)),
            float(previousScale.y + scaleGlide * (targetScale.y - previousScale.y))};
}

// An object without animations has no height to add, so its position is its base point.
platform::Vec2 Objekte::getAnchor() {
    platform::Vec2 p = getPosition(false);
    if (animations.empty())
        return p;
    p.y += float(getFrameHeight());
    return p;
}

// ---- data entries -------------------------------------------------------------------------------

void Objekte::AddAnimation(const Animation* prototype) {
    if (!prototype) {
        logLine(8, 0, "Objekte::AddAnimation   Leere Animation bei Objekt:  " + name);
        return;
    }
    // The clone gives the object its own frame and speed, so setFrame and setSpeed here do not
    // disturb other users of the prototype. release hands the copy to the list, which the
    // destructor frees.
    animations.push_back(prototype->clone().release());
}

// Scans for keywords that are each followed by the reference size: with a screen 1024 wide,
// SCALE_X_FROM and 2048 give 0.5. The two factors are independent of each other.
void Objekte::readScale(const Node* align) {
    float sx = 1.f;
    float sy = 1.f;
    if (align)
        for (int i = 0; i < align->getValueCount(); ++i) {
            const std::string v = align->getText(i, "");
            // A keyword without a following number, or with 0, leaves that factor at 1.
            if (v == "SCALE_X_FROM" && i + 1 < align->getValueCount()) {
                const double from = align->getDouble(i + 1, 0.0);
                if (from != 0.0)
                    sx = float(screenWidth() / from);
            } else if (v == "SCALE_Y_FROM" && i + 1 < align->getValueCount()) {
                const double from = align->getDouble(i + 1, 0.0);
                if (from != 0.0)
                    sy = float(screenHeight() / from);
            }
        }
    setScaleNow(sx, sy);
}

namespace {

/// A position coordinate: a fraction of size from 0 to 1, counted from the far edge below 0,
/// else 0. far is what a negative value subtracts besides (the frame height for y).
float positionValue(const Node* node, int i, float size, float far) {
    if (!node || i >= node->getValueCount())
        return 0.f;
    // With a size of 800, 0.5 gives 400 and 1 gives 800, the far edge. -100 gives 700, or 640 when
    // far is 60, which keeps a frame of that height 100 pixels above the bottom.
    const double v = node->getDouble(i, 0.0);
    if (v >= 0.0 && v <= 1.0)
        return float(v * size);
    if (v < 0.0)
        return float(size + v - far);
    // Values above 1 are not taken as pixel coordinates; 300 gives 0.
    return 0.f;
}

} // namespace

// A negative y subtracts the current frame's scaled height, so the animation and the scale must be
// set before this runs. Unlike setPosition, it leaves the glide as it is.
void Objekte::readStagePosition(const Node* position, int slot) {
    slot = std::clamp(slot, 0, 2);
    const float x = positionValue(position, 0, screenWidth(), 0.f);
    const float y = positionValue(position, 1, screenHeight(), float(getFrameHeight()));
    targetPositions[slot] = {x, y};
    previousPositions[slot] = {x, y};
}

void Objekte::readPositions(const Node* position, bool sameForAllStages, int slot) {
    slot = std::clamp(slot, 0, 2);
    const float x = positionValue(position, 0, screenWidth(), 0.f);
    const float y = positionValue(position, 1, screenHeight(), float(getFrameHeight()));
    if (slot == 0) {
        setPosition(x, y);
        // setPosition writes the current stage's slot; the first slot is what is asked for.
        targetPositions[0] = {x, y};
        previousPositions[0] = {x, y};
    } else {
        targetPositions[slot] = {x, y};
        previousPositions[slot] = {x, y};
    }
    // The copy comes before the children are read, so a child's own position replaces the shared
    // one for its slot.
    if (sameForAllStages)
        for (int s = 1; s < 3; ++s) {
            targetPositions[s] = targetPositions[0];
            previousPositions[s] = previousPositions[0];
        }
    if (!position)
        return;
    // The first child belongs to slot 1, which is stage 2, and the second to slot 2, which is
    // stage 3.
    if (position->countChildren() >= 1)
        readStagePosition(position->getChild(0), 1);
    if (position->countChildren() >= 2)
        readStagePosition(position->getChild(1), 2);
}

// Loading begins at firstStage, so in an empty list index 0 is the look of the first stage, not of
// stage 0: stages 1 to 3 land at indexes 0 to 2. Values past the end of the data's list are
// skipped.
void Objekte::loadStageAnimations(const Node* entry, const std::string& file, int firstStage, int lastStage) {
    const Node* list = entry ? entry->getChild(0, "Animation") : nullptr;
    if (!list)
        return;
    AnimationManager* store = level ? level->getAnimationManager() : nullptr;
    for (int i = std::max(firstStage, 0); i <= lastStage && i < list->getValueCount(); ++i)
        AddAnimation(store ? store->findOrLoadAnimation(list->getText(i, ""), file) : nullptr);
    currentAnimation = 0;
}

// Without a current frame the area shrinks to the position itself. The four corners run round the
// frame in order, as the outline of a polygon needs.
void Objekte::makeUpgradeParticles() {
    const platform::Vec2 p = getPosition(false);
    upgradeParticles = std::make_unique<PartikelManager>(p.x, p.y, 1.f, 1.f);
    upgradeParticles->load("Upgrade");
    const Animation* a = getCurrentAnimation();
    const AnimFrame* f = a ? a->getCurrentFrame() : nullptr;
    const float w = f ? float(f->rect.width()) : 0.f;
    const float h = f ? float(f->rect.height()) : 0.f;
    if (PartikelEmitter* e = upgradeParticles->getVorlage("Upgrade"))
        e->setSpawnArea(std::make_unique<Poly>(
            std::vector<platform::Vec2>{{p.x, p.y}, {p.x + w, p.y}, {p.x + w, p.y + h}, {p.x, p.y + h}}));
}

// ---- per frame ----------------------------------------------------------------------------------

void Objekte::step() {
    const double dt = frameTime();
    // Each time the wait runs out, the current animation gets a new random speed, so objects of
    // the same kind do not stay in step.
    if (idleRetiming) {
        idleTimer -= dt;
        if (idleTimer < 0.0 && !animations.empty()) {
            idleTimer = Engine::randomRange(5.0, 15.0);
            const double speed = Engine::randomRange(5.0, 10.0);
            if (Animation* a = getCurrentAnimation())
                a->setSpeed(speed);
        }
    }
    if (particles)
        particles->update();
    if (upgradeParticles)
        upgradeParticles->update();
    // A fade from 0 to 255 takes one second. The cap also keeps 255 - a in draw from wrapping
    // below zero.
    alpha = std::min(float(alpha + 255.0 * dt), 255.f);
    positionGlide = std::min(positionGlide + dt, 1.0);
    scaleGlide = std::min(scaleGlide + dt, 1.0);
    if (Animation* a = getCurrentAnimation())
        a->update(dt);
    // Once the timer is below 0 it stays there, and stop is called every frame until an effect
    // sets it to 1 again.
    sparkleTimer = float(sparkleTimer - dt);
    if (sparkleTimer < 0.f && upgradeParticles)
        upgradeParticles->stop();
    if (busy && sanduhr)
        sanduhr->update(dt);
    // The subclass logic runs last, so it sees this frame's glides, alpha and animation.
    update();
}

void Objekte::drawFrameOf(const Animation* animation, platform::Vec2 p, unsigned alphaByte) const {
    Canvas* canvas = activeCanvas();
    const AnimFrame* f = animation ? animation->getCurrentFrame() : nullptr;
    if (!canvas || !f)
        return;
    // rotation is kept in degrees, while the canvas call gets radians.
    canvas->drawSpriteTransformed(f->texture, &f->rect, getScale(), rotationCentre, rotation * kPi / 180.0, p,
                                  whiteWithAlpha(alphaByte));
}

void Objekte::draw() {
    Animation* current = getCurrentAnimation();
    if (current && visible) {
        platform::Vec2 p = getPosition(false);
        if (hop) {
            // One full sine wave over the glide: +50 pixels on both axes at 0.25, 0 at 0.5, -50 at
            // 0.75 and back to 0 at the end, so the object lands exactly on its target.
            const float v = float(50.0 * std::sin(positionGlide * 2.0 * kPi));
            p.x += v;
            p.y += v;
        }
        p.x += current->offsetX;
        p.y += current->offsetY;
        const unsigned a = unsigned(int(alpha));
        drawFrameOf(current, p, a);
        // The old look is drawn over the new one with the remaining opacity: at alpha 64 it gets
        // 191, and at 255 it is fully transparent. An index of -1 means there was no earlier look.
        if (previousAnimation >= 0 && std::size_t(previousAnimation) < animations.size()) {
            const Animation* previous = animations[std::size_t(previousAnimation)];
            if (previous) {
                // p already holds the current animation's offset, so that is taken out as the
                // previous one's is added.
                p.x += previous->offsetX - current->offsetX;
                p.y += previous->offsetY - current->offsetY;
                drawFrameOf(previous, p, 255u - a);
            }
        }
    }
    // Runs even for an invisible object or one without an animation, so overlays must do their own
    // checks.
    drawOverlay();
    if (upgradeButton && maxStage > stage && current) {
        ObjektButton& b = *upgradeButton;
        const platform::Vec2 p = getPosition(false);
        float x = 0.f;
        // The button goes to the outer side of the object and is held on the screen. In the left
        // half, an object at x 30 with a button 40 wide gets x 0 instead of -10.
        if (p.x < screenWidth() / 2.f)
            x = std::max(p.x - b.width(), 0.f);
        else
            x = std::min(float(p.x + getFrameWidth()), screenWidth() - b.width());
        // Puts the button's bottom edge at the middle of the frame's height.
        const float y = float(p.y + getFrameHeight() * 0.5 - b.height());
        DInput* input = engine ? engine->getDInput() : nullptr;
        b.drawAt(x, y, input ? input->getMouse() : nullptr);
    }
    if (particles)
        particles->draw();
    if (upgradeParticles)
        upgradeParticles->draw();
}

void Objekte::drawSanduhr() {
    if (!busy || !sanduhr)
        return;
    // A field can show its hourglass without a picture, because it is placed by its area instead
    // of its frame.
    if (!getCurrentAnimation() && objektTyp != kTypFeld)
        return;
    Canvas* canvas = activeCanvas();
    const AnimFrame* f = sanduhr->getCurrentFrame();
    if (!canvas || !f)
        return;
    platform::Vec2 p = getPosition(false);
    if (objektTyp == kTypFeld) {
        // Centred over the field's area, its bottom at half the area's height above the base.
        const platform::Rect area = getAreaBounds();
        // With an area of 200 by 100, an hourglass frame of 40 by 60 and a base point of (300,
        // 400), the hourglass is drawn at (380, 290).
        const platform::Vec2 b = getAnchor();
        p.x = b.x + float(area.width() / 2 - f->rect.width() / 2);
        p.y = b.y - float(area.height() / 2) - float(f->rect.height());
    }
    canvas->drawSprite(f->texture, &f->rect, {1.f, 1.f}, p, 0xFFFFFFFFu);
}

// ---- buttons and stages -------------------------------------------------------------------------

void Objekte::createUpgradeButton(int maximumStage) {
    // Sets the upper stage limit as well; draw and handleButtons ignore the button once the stage
    // reaches it.
    maxStage = maximumStage;
    upgradeButton = std::make_unique<ObjektButton>();
    upgradeButton->normal = gamePart("upgrade_button");
    upgradeButton->hover = gamePart("upgrade_button_m");
    upgradeButton->scaleX = upgradeButton->scaleY = 0.5f;
}

void Objekte::createUmbauButton() {
    umbauButton = std::make_unique<ObjektButton>();
    umbauButton->normal = gamePart("umbau_button");
    umbauButton->hover = gamePart("umbau_button_m");
    umbauButton->scaleX = umbauButton->scaleY = 0.75f;
}

void Objekte::setUmbauInfo(std::unique_ptr<UmbauInfo> info) {
    umbauInfo = std::move(info);
}

void Objekte::restoreSavedAnimation() {
    if (!savedAnimation)
        return;
    if (currentAnimation < animations.size())
        animations[currentAnimation] = savedAnimation;
    savedAnimation->setFrame(0);
    savedAnimation = nullptr;
    setPosition(savedPosition.x, savedPosition.y);
}

// busyCountdown is not set here; the caller has to set it for busyTimeOver to work.
void Objekte::startBusy(float duration) {
    busy = true;
    startSanduhr(duration);
    playSound(sound);
}

bool Objekte::busyTimeOver(double dt) {
    if (!busy)
        return false;
    busyCountdown = float(busyCountdown - dt);
    return busyCountdown < 0.f;
}

void Objekte::playSound(Sound* s) const {
    if (DSound* ds = engine ? engine->getDSound() : nullptr)
        ds->playSound(s);
}

void Objekte::startSanduhr(float duration) {
    if (!sanduhr)
        return;
    sanduhr->setFrame(0);
    // The first frame is already showing, so only the remaining steps are spread over the time: 21
    // frames in 10 seconds give a speed of 2. The test for a positive duration also avoids a
    // division by zero.
    if (duration > 0.f)
        sanduhr->setSpeed(double(sanduhr->getFrameCount() - 1) / double(duration));
    const AnimFrame* f = sanduhr->getCurrentFrame();
    const platform::Vec2 p = getPosition(false);
    if (Glittermanager* g = engine ? engine->getGlittermanager() : nullptr; g && f)
        g->addGlitter(p.x, p.y, f->rect, 50, 2, 1.f, 1.f);
}

bool Objekte::isInsideFrame(const Mouse* mouse) const {
    if (!mouse)
        return false;
    const platform::Vec2 p = getPosition(false);
    const platform::Vec2 m = mouse->getPosition();
    return p.x < m.x && m.x < p.x + getFrameWidth() && p.y < m.y && m.y < p.y + getFrameHeight();
}

bool Objekte::isFrameOpaqueAt(const Mouse* mouse) const {
    const Animation* a = getCurrentAnimation();
    const AnimFrame* f = a ? a->getCurrentFrame() : nullptr;
    const Textur* picture = f ? f->texture : nullptr;
    if (!mouse || !picture || !picture->isValid())
        return false;
    // The texel must lie inside the frame's part of the sheet.
    const platform::Vec2 p = getPosition(false);
    const platform::Vec2 m = mouse->getPosition();
    const platform::Vec2 s = getScale();
    // Guards the divisions below against a zero scale.
    if (s.x <= 0.f || s.y <= 0.f)
        return false;
    // With the frame's left edge at 64 in the sheet, a mouse 30 pixels right of the position at
    // scale 0.5 reads column 124.
    const int tx = f->rect.left + int(double(m.x - p.x) / double(s.x));
    const int ty = f->rect.top + int(double(m.y - p.y) / double(s.y));
    if (tx < f->rect.left || ty < f->rect.top || tx >= f->rect.right || ty >= f->rect.bottom)
        return false;
    return picture->alphaAt(tx, ty) >= 16;
}

bool Objekte::handleButtons(Mouse* mouse) {
    // Repeats the conditions under which draw shows the button. Without them, a button at the top
    // stage would still take clicks at the place where it was last drawn.
    if (!busy && upgradeButton && maxStage > stage && upgradeButton->isHit(mouse)) {
        const int c = getCost(stage);
        if (level) {
            // Money equal to the cost is enough. Nothing is paid or raised here; the level is only
            // asked.
            if (c > level->getMoney())
                level->addFloatingText(formatText("%s (%d)", {gameText("NO_MONEY"), c}));
            else
                level->askUpgrade(this, false);
        }
        return false;
    }
    if (!busy && umbauButton && umbauButton->isHit(mouse)) {
        if (level)
            level->askRebuild(this, false, false);
        return false;
    }
    return isHit(mouse);
}

// Uses the scaled frame size, and is called again before an effect because the position, the scale
// or the frame may have changed since loading.
void Objekte::loadUpgrade() {
    if (!upgradeParticles)
        return;
    PartikelEmitter* e = upgradeParticles->getVorlage("Upgrade");
    if (!e)
        return;
    const platform::Vec2 p = getPosition(false);
    const float w = float(getFrameWidth());
    const float h = float(getFrameHeight());
    e->setSpawnArea(std::make_unique<Poly>(
        std::vector<platform::Vec2>{{p.x, p.y}, {p.x + w, p.y}, {p.x + w, p.y + h}, {p.x, p.y + h}}));
}

// The area is set before the event starts. The timer lets the effect run for one second until step
// stops it.
void Objekte::playUpgradeEffect() {
    loadUpgrade();
    if (upgradeParticles) {
        sparkleTimer = 1.f;
        upgradeParticles->startEvent("Upgrade");
    }
}

bool Objekte::canRaiseStage() const {
    return stage < maxStage;
}

void Objekte::raiseStage() {
    if (!canRaiseStage()) {
        logLine(8, 0, "Objekte::raiseStage   Keine weitere Stufe bei Objekt:  " + name);
        return;
    }
    // Stage and animation index must rise together, or the picture no longer fits the stage.
    // Raising the stage can also switch to the next position slot. alpha is left alone, so no fade
    // starts.
    ++stage;
    ++currentAnimation;
    if (!pet.empty() && level)
        level->spawnTier(pet);
}

void Objekte::upgrade() {
    if (!canRaiseStage()) {
        logLine(8, 0, "Objekte::upgrade   Keine weitere Stufe bei Objekt:  " + name);
        return;
    }
    // Starts the cross-fade: step brings alpha back to 255 within a second. The old index is kept
    // below before it is raised, so draw can fade that picture out.
    alpha = 0.f;
    ++stage;
    previousAnimation = int(currentAnimation);
    ++currentAnimation;
    // Has to follow the new stage and index, so that the effect covers the new frame at the new
    // stage's position.
    loadUpgrade();
    if (upgradeParticles) {
        sparkleTimer = 1.f;
        upgradeParticles->startEvent("Upgrade");
    }
    if (!pet.empty() && level)
        level->spawnTier(pet);
    if (level && engine && engine->getDSound())
        engine->getDSound()->playSound(level->getBuildSound());
}
