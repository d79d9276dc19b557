/*
 * Runs a whirlwind that wanders inside a rectangle, is drawn purely from sand particles and dries
 * the field under it. load reads the entry, activate places the foot and starts the first
 * particle, and from then on update ages the particles, adds new ones, moves the foot and drains
 * one field. The share clicksLeft / clicksTotal scales both the particle limit and the walking
 * speed, so load has to leave a total above 0. activate and move read area, which therefore has to
 * be set before them.
 */
#include "world/objects/Windhose.h"

#include "core/Engine.h"
#include "core/InputState.h"
#include "core/Logger.h"
#include "core/Node.h"
#include "gfx/Canvas.h"
#include "gfx/Textur.h"
#include "platform/base/CRuntime.h"
#include "ui/GameText.h"
#include "world/Level.h"
#include "world/objects/Feld.h"
#include "world/objects/Richtung.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

/// Particles of an untouched whirlwind; fewer by the share of clicks made.
constexpr double kMaxDebris = 100.0;
constexpr double kSpawnEvery = 0.05;
/// Water the whirlwind takes from each plant of the field under it, per second.
constexpr double kDryRate = 6.0;

} // namespace

Windhose::Windhose(Level* level) : Objekte(level) {}

Windhose::~Windhose() = default;

void Windhose::load(Node* entry, int, int) {
    if (entry) {
        name = entry->getName();
        if (Node* n = entry->getChild(0, "TEXTUR"))
            texture = texturen->getTexturFromNode(n);
        if (const Node* n = entry->getChild(0, "Clicks")) {
            clicksLeft = float(n->getInt(0, 0));
            clicksTotal = clicksLeft;
        }
        if (const Node* n = entry->getChild(0, "Speed")) {
            speedFrom = n->getDouble(0, speedFrom);
            speedTo = n->getDouble(1, speedTo);
        }
        if (const Node* n = entry->getChild(0, "Bad"))
            bad = n->getBool(0, bad);
        sound = loadEntrySound(entry);
    }
    // move and update divide by clicksTotal, so a total of 0 or less is raised to 1; with 0 of 0
    // clicks the share would not be a number.
    if (clicksTotal <= 0.f) {
        logLine(8, 0,
                "Windhose::load   Clicks " + std::to_string(int(clicksTotal)) + " bei " + name +
                    ": es zaehlt 1");
        clicksLeft = clicksTotal = 1.f;
    }
}

void Windhose::activate() {
    richtungIndex = platform::crtRand() % richtung::kCount;
    const double x = Engine::randomRange(area.left, area.right);
    const double y = Engine::randomRange(area.top, area.bottom);
    setPosition(float(x), float(y));
    speed = Engine::randomRange(speedFrom, speedTo);
    spawnDebris();
    playSound(sound);
}

void Windhose::spawnDebris() {
    const double widening = Engine::randomRange(8.0, 12.0);
    const double speedFactor = Engine::randomRange(0.8, 1.2);
    const platform::Vec2 p = getPosition(false);
    const double rise = Engine::randomRange(0.0, 30.0);
    // The particle gets its own centre, up to 30 px above the foot: with p.y = 400 and rise = 12
    // it starts circling at y = 388. It does not follow the foot afterwards, so a moving whirlwind
    // leaves its older particles behind.
    debris.push_back(std::make_unique<WindhoseDebris>(p.x, float(p.y - rise), widening, speedFactor));
}

void Windhose::update() {
    const double dt = frameTime();
    for (auto it = debris.begin(); it != debris.end();) {
        (*it)->update(dt);
        it = (*it)->isGone() ? debris.erase(it) : it + 1;
    }

    debrisTimer += dt;
    // With 4 of 10 clicks left the limit is 40 particles. Clicks remove none directly: no new ones
    // come until enough have faded out, and at 0 clicks left none are added at all.
    if (debrisTimer > kSpawnEvery && double(debris.size()) < clicksLeft * kMaxDebris / clicksTotal) {
        debrisTimer = 0.0;
        spawnDebris();
    }

    move();

    if (!level)
        return;
    const platform::Vec2 p = getPosition(false);
    for (Feld* feld : level->getFelder()) {
        if (feld->covers(p)) {
            feld->drain(kDryRate * dt);
            break; // only the first field under it dries
        }
    }
}

void Windhose::move() {
    // With 5 of 10 clicks left, a speed of 60 and a frame of 0.02 s, f is 0.6, which then scales
    // the direction's step.
    const double f = double(clicksLeft) / double(clicksTotal) * speed * frameTime();
    const platform::Vec2 s = richtung::step(richtungIndex);
    platform::Vec2 p = getPosition(false);
    // Kept inside its area like an animal: one long frame must not carry it off the map for good.
    p.x = std::clamp(float(p.x + s.x * f), float(area.left), float(std::max(area.left, area.right)));
    // clamp is undefined when its lower bound is above the upper one, so max keeps the pair in
    // order; a reversed area pins the foot to its top or left edge.
    p.y = std::clamp(float(p.y + s.y * f), float(area.top), float(std::max(area.top, area.bottom)));
    setPosition(p.x, p.y);
    if (isAtBorder())
        richtungIndex = getRichtung();
}

bool Windhose::isAtBorder() const {
    return richtung::isAtBorder(getPosition(false), area, richtungIndex);
}

int Windhose::getRichtung() {
    return richtung::choose(getPosition(false), area, richtungIndex, "Windhose::getRichtung");
}

bool Windhose::isHit(Mouse* mouse) {
    if (!mouse || debris.empty())
        return false;
    // The clickable box spans the particles' current points, without sprite sizes or trails. The
    // comparisons below are strict, so a single particle gives an empty box that cannot be hit.
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (const auto& d : debris) {
        const platform::Vec2 p = d->getPoint();
        left = std::min(left, int(p.x));
        top = std::min(top, int(p.y));
        right = std::max(right, int(p.x));
        bottom = std::max(bottom, int(p.y));
    }
    const platform::Vec2 m = mouse->getPosition();
    return float(left) < m.x && m.x < float(right) && float(top) < m.y && m.y < float(bottom);
}

std::string Windhose::getTooltip() {
    return gameText("WINDHOSE");
}

void Windhose::draw() {
    Canvas* canvas = activeCanvas();
    if (!canvas)
        return;
    for (const auto& d : debris) {
        const platform::Vec2 scale{d->scaleX, d->scaleY};
        canvas->drawSprite(texture, nullptr, scale, d->getPoint(), d->colour);
        // The trail shares the particle's present size and colour, so it fades together with it.
        for (int i = 0; i < d->getTrailCount(); ++i)
            canvas->drawSprite(texture, nullptr, scale, d->trail[std::size_t(i)], d->colour);
    }
}
