/*
 * Ties a polygon to the plants standing in it and runs their watering and harvest. The constructor
 * fetches the pictures, loads the polygon and places the field; sow and addPflanze then fill it.
 * The first plant speaks for the whole field: tooltip, thirst, ripeness, harvest and hint are
 * taken from it. startHarvest marks the plants and sets a countdown, and update runs it down and
 * calls finishHarvest at its end; the plants step only while no harvest runs. Water drops are just
 * a picture effect, made and removed in update.
 */
#include "world/objects/Feld.h"

#include "core/DataBounds.h"
#include "core/Engine.h"
#include "core/InputState.h"
#include "core/Logger.h"
#include "core/Node.h"
#include "core/SearchPath.h"
#include "gfx/Animation.h"
#include "gfx/Canvas.h"
#include "gfx/Glitter.h"
#include "gfx/Poly.h"
#include "gfx/ResourceArchive.h"
#include "gfx/Textur.h"
#include "platform/base/CRuntime.h"
#include "world/Level.h"
#include "world/objects/Pflanze.h"
#include "world/objects/Rohstoff.h"

#include <algorithm>

void Tropfen::update(double dt) {
    x = float(x + vx * dt);
    y = float(y + vy * dt);
    alpha = float(alpha - 128.0 * dt);
}

Feld::Feld(Node* entry, Level* level) : Objekte(level) {
    if (entry)
        name = entry->getName();
    // Below zero means no harvest is running: startHarvest turns away only while this is above
    // zero.
    busyCountdown = -1.f;
    objektTyp = kTypFeld;
    const std::string drops = "partikel.prt";
    const std::string names[3] = {"partikel_tropfen_gross", "partikel_tropfen_mittel",
                                  "partikel_tropfen_klein"};
    if (level) {
        // Every field of the level shows the same five pictures: one copy for all of them.
        for (int i = 0; i < 3; ++i)
            dropPictures[i] = level->getSharedPart(drops, names[i]);
        hintTut = level->getSharedPart("game.prt", "tut");
        hintTut2 = level->getSharedPart("game.prt", "tut2");
    } else {
        const SearchPath paths("game");
        for (int i = 0; i < 3; ++i) {
            const TexturRequest request(&drops, &paths, &names[i], resourceArchive());
            dropPictures[i] = texturen->getTextur(&request, true);
        }
        hintTut = gamePart("tut");
        hintTut2 = gamePart("tut2");
    }
    load(entry, 0, 0);
    if (poly) {
        const platform::Rect b = poly->getBoundingRect();
        setPosition(float(b.left), float(b.top));
    }
}

Feld::~Feld() {
    for (Pflanze* p : plants)
        delete p;
    for (Tropfen* t : drops)
        delete t;
}

void Feld::load(Node* entry, int, int) {
    std::vector<platform::Vec2> points;
    if (const Node* punkte = entry ? entry->getChild(0, "Punkte") : nullptr)
        for (int i = 0; const Node* p = punkte->getChild(i); ++i)
            points.push_back({float(p->getInt(0, 0)), float(p->getInt(1, 0))});
    // The scale is worked into the points themselves and then set back to 1, since the polygon
    // already has its final size and must not be scaled a second time.
    if (const Node* align = entry ? entry->getChild(0, "Align") : nullptr) {
        readScale(align);
        const platform::Vec2 f = getScale();
        for (platform::Vec2& p : points) {
            p.x *= f.x;
            p.y *= f.y;
        }
        setScaleNow(1.f, 1.f);
    }
    if (points.size() > 2) {
        poly = std::make_unique<Poly>(std::move(points));
    } else {
        logLine(8, 0, "Feld::load   Konnte Polygon nicht erstellen :   " + name);
        poly.reset();
    }
}

platform::Rect Feld::getAreaBounds() const {
    return poly ? poly->getBoundingRect() : platform::Rect{};
}

// Without animations there is no frame to take a foot from, so the bottom-left corner of the
// polygon's bounds stands in; a field without area answers with the corner of a default rectangle.
platform::Vec2 Feld::getAnchor() {
    if (!animations.empty())
        return Objekte::getAnchor();
    const platform::Rect b = getAreaBounds();
    return {float(b.left), float(b.bottom)};
}

bool Feld::isHit(Mouse* mouse) {
    return mouse && covers(mouse->getPosition());
}

bool Feld::covers(platform::Vec2 p) const {
    return poly && poly->isInside(p.x, p.y);
}

std::string Feld::getTooltip() {
    Pflanze* first = getFirstPflanze();
    return first ? first->getTooltip() : "Empty field!";
}

bool Feld::isHarvestable() const {
    const Pflanze* first = getFirstPflanze();
    return first && (first->isFullGrown() || first->isWithered());
}

bool Feld::needsWater() const {
    const Pflanze* first = getFirstPflanze();
    return first && first->needsWater();
}

bool Feld::sow(Node* plantEntry) {
    if (!plants.empty() || !poly)
        return false;
    // The 50 apply only when the node is missing. A node that is there without a value asks for 0
    // plants, and sow still returns true.
    int n = 50;
    if (const Node* anzahl = plantEntry ? plantEntry->getChild(0, "Anzahl") : nullptr)
        n = databounds::clampCount(anzahl->getInt(0, 0), 0, kMaxPflanzen, 8, "Feld::sow", "Anzahl");
    for (int i = 0; i < n; ++i) {
        auto* plant = new Pflanze(level);
        plant->load(plantEntry, 0, 0);
        // The field is empty and n is at most kMaxPflanzen, so every plant is taken.
        addPflanze(plant);
    }
    return true;
}

bool Feld::addPflanze(Pflanze* plant) {
    if (!plant || plants.size() >= std::size_t(kMaxPflanzen))
        return false;
    // Replaces whatever position the plant had; on a field without area it keeps that position.
    if (poly) {
        const platform::Vec2 p = poly->getRandomPoint(nullptr);
        plant->setPosition(p.x, p.y);
    }
    plants.push_back(plant);
    if (level)
        level->addToDrawList(plant);
    return true;
}

void Feld::water(double amount) {
    for (Pflanze* p : plants)
        p->addWater(amount);
    // A timer of 0 lets the next update release a drop; one follows about every 0.1 seconds, so 20
    // take some 2 seconds. Watering again sets the count back to 20 and does not add to it.
    dropTimer = 0.f;
    dropsToCome = 20;
}

void Feld::drain(double amount) {
    for (Pflanze* p : plants)
        p->addWater(-amount);
}

void Feld::startHarvest() {
    if (busyCountdown > 0.f)
        return;
    const Pflanze* first = getFirstPflanze();
    const float duration = first && first->isWithered() ? 5.f : 2.f;
    busyCountdown = duration;
    busyDuration = duration;
    busy = true;
    // What the click found is what the harvest gives: the plants keep their state until it ends.
    for (Pflanze* p : plants)
        p->harvesting = true;
    if (sanduhr) {
        sanduhr->setFrame(0);
        // The hourglass is timed to reach its last frame as the harvest ends: 11 frames over 2
        // seconds give a speed of 5.
        sanduhr->setSpeed(double(sanduhr->getFrameCount() - 1) / double(duration));
    }
}

void Feld::finishHarvest() {
    const Pflanze* first = getFirstPflanze();
    // A plant at stage 2 gives 3 items, a withered one none. Count and kind are read up here since
    // the plants are deleted below.
    const int n = !first ? 0 : (first->isWithered() ? 0 : first->getStage() + 1);
    const std::string kind = first ? first->getRohstoffOut() : std::string();
    const platform::Rect b = getAreaBounds();
    const platform::Vec2 at = getPosition(false);
    for (int i = 0; i < n && level && level->getRohstoffManager(); ++i) {
        Rohstoff* item = level->getRohstoffManager()->getRohstoff(kind);
        if (!item)
            continue;
        const float x = at.x + float(b.width() / 2) - float(item->getFrameWidth() / 2);
        const float y = at.y + float(b.height() / 2) - float(item->getFrameHeight() / 2);
        item->setPosition(x, y);
        level->dropRohstoff(item);
        if (Glittermanager* g = engine->getGlittermanager()) {
            const Animation* a = item->getCurrentAnimation();
            const AnimFrame* f = a ? a->getCurrentFrame() : nullptr;
            g->addGlitter(x, y, f ? f->rect : platform::Rect{}, 40, 2, 1.f, 1.f);
        }
    }
    busy = false;
    // The level has to let go of the plants before they are deleted, or it would keep pointers to
    // freed objects.
    if (level)
        for (Pflanze* p : plants)
            level->removeObject(p);
    for (Pflanze* p : plants)
        delete p;
    plants.clear();
}

void Feld::update() {
    const double dt = frameTime();
    dropTimer = float(dropTimer - dt);
    busyCountdown = float(busyCountdown - dt);
    if (dropsToCome > 0 && dropTimer < 0.f && poly) {
        auto* drop = new Tropfen();
        --dropsToCome;
        dropTimer = 0.1f;
        drop->picture = dropPictures[platform::crtRand() % 3];
        const platform::Rect b = poly->getBoundingRect();
        drop->x = float(Engine::randomRange(b.left, b.right));
        drop->y = float(Engine::randomRange(b.top - 50, b.top));
        drop->vx = float(Engine::randomRange(-20.0, -10.0));
        drop->vy = float(Engine::randomRange(30.0, 50.0));
        drops.push_back(drop);
    }
    for (auto it = drops.begin(); it != drops.end();) {
        Tropfen* d = *it;
        d->update(dt);
        // The point 25 right of and 50 below the drop's corner decides: once it lies outside the
        // polygon the drop is deleted, however much alpha is left.
        if (!covers({d->x + 25.f, d->y + 50.f})) {
            delete d;
            it = drops.erase(it);
        } else {
            ++it;
        }
    }
    if (busyCountdown < 0.f && busy && !plants.empty())
        finishHarvest();
    if (!busy)
        for (Pflanze* p : plants)
            p->step();
}

void Feld::drawOverlay() {
    Canvas* canvas = activeCanvas();
    if (!canvas)
        return;
    if (hovered && poly)
        canvas->drawPolyOutline(*poly, 32.0, 5, 0x10FF0000u);
    for (const Tropfen* d : drops) {
        // Tropfen::update does not clamp alpha, which falls below zero after about 2 seconds;
        // without the test here, masking -1 with 0xFF would give a fully opaque 255.
        const int a = d->alpha < 0.f ? 0 : int(d->alpha);
        const platform::Color c = (platform::Color(a & 0xFF) << 24) | 0x00FFFFFFu;
        if (d->picture) {
            const platform::Rect src = d->picture->getRect();
            canvas->drawSprite(d->picture, &src, {1.f, 1.f}, {d->x, d->y}, c);
        }
    }
    const Pflanze* first = getFirstPflanze();
    if (!first || !poly)
        return;
    Textur* hint = nullptr;
    // Needing attention comes before being ready: a plant for which both hold shows hintTut.
    if (first->needsAttention())
        hint = hintTut;
    else if (first->remainingGrowth < 0.f)
        hint = hintTut2;
    if (!hint)
        return;
    const platform::Rect b = poly->getBoundingRect();
    // Both hints are placed by the size of hintTut when it exists, so changing from one to the
    // other keeps the same corner.
    const int tw = hintTut ? hintTut->getRect().width() : hint->getRect().width();
    const int th = hintTut ? hintTut->getRect().height() : hint->getRect().height();
    const platform::Rect src = hint->getRect();
    canvas->drawSprite(hint, &src, {1.f, 1.f}, {float(b.left + b.width() / 2 - tw / 2), float(b.top - th)},
                       0xFFFFFFFFu);
}
