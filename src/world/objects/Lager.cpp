/*
 * Goods enter through addRohstoff, which shrinks them and appends them to stored, and their index
 * in that list decides their box. Each update steps the items and then sends them to the box of
 * their current index, so after a removal the later goods move up by themselves. Drawing follows
 * the items' live positions. getRohstoffListe only proposes candidates: stored goods stay in the
 * list, and owned by it, until removeRohstoff takes them out.
 */
#include "world/objects/Lager.h"

#include "core/Engine.h"
#include "core/InputState.h"
#include "core/Node.h"
#include "gfx/Animation.h"
#include "gfx/Canvas.h"
#include "gfx/Glitter.h"
#include "gfx/ResourceArchive.h"
#include "gfx/Textur.h"
#include "ui/GameText.h"
#include "world/Level.h"
#include "world/objects/Rohstoff.h"

#include <algorithm>
#include <cmath>

Lager::Lager(Level* level) : Objekte(level) {
    busyCountdown = 0.f;
    objektTyp = kTypLager;
    idleRetiming = false;
    const platform::Vec2 at{0.38f * screenWidth(), 0.7096f * screenHeight()};
    // Every stage slot gets the same point as target and as previous position, so there is no
    // distance to glide between stages.
    for (int s = 0; s < 3; ++s) {
        targetPositions[s] = at;
        previousPositions[s] = at;
    }
    positionGlide = 1.0;
    const std::string file = "Game\\LevelData\\Store\\Kaestchen.png";
    const TexturRequest request(&file, nullptr, nullptr, resourceArchive());
    box = texturen->getTextur(&request, true);
}

Lager::~Lager() {
    for (Rohstoff* r : stored)
        delete r;
}

void Lager::load(Node* entry, int firstStage, int lastStage) {
    clampStages(entry, firstStage, lastStage);
    loadNames(entry);
    if (const Node* n = entry ? entry->getChild(0, "Speicher") : nullptr)
        capacity = intValues(n);
    const std::string file = entryText(entry, "Animationfile");
    loadStageAnimations(entry, file, firstStage, lastStage);
    if (const Node* n = entry ? entry->getChild(0, "Align") : nullptr)
        readScale(n);
    finishStagedLoad(entry, firstStage, lastStage);
}

int Lager::getCapacity() const {
    return valueAt(capacity, stage);
}

bool Lager::isFull() const {
    return int(stored.size()) >= getCapacity();
}

// On false the item is left untouched and still belongs to the caller. An item must not be added
// twice, because duplicates are not checked and the destructor deletes once per entry.
bool Lager::addRohstoff(Rohstoff* item) {
    if (!item || isFull())
        return false;
    item->vanishing = false;
    const Animation* a = item->getCurrentAnimation();
    const AnimFrame* f = a ? a->getCurrentFrame() : nullptr;
    // Width and height are scaled separately to 25 pixels, so a 50 by 100 frame gets 0.5 and 0.25.
    // An empty frame keeps its scale, which avoids a division by zero.
    if (f && f->rect.width() > 0 && f->rect.height() > 0)
        item->setScale(25.f / float(f->rect.width()), 25.f / float(f->rect.height()));
    stored.push_back(item);
    return true;
}

void Lager::removeRohstoff(Rohstoff* item) {
    const auto it = std::find(stored.begin(), stored.end(), item);
    if (it != stored.end())
        stored.erase(it);
}

int Lager::countRohstoff(const std::string& kind) const {
    if (kind.empty())
        return int(stored.size());
    return int(
        std::count_if(stored.begin(), stored.end(), [&](const Rohstoff* r) { return r->name == kind; }));
}

std::vector<Rohstoff*> Lager::getRohstoffListe(const std::vector<std::string>& names) {
    // This returns a copy of the pointers, so a caller can remove goods while walking through it.
    if (names.empty())
        return stored;
    std::vector<Rohstoff*> out;
    for (const std::string& n : names) {
        if (n == "Wasser") {
            const int loads = level ? level->getBrunnenLoads() : 0;
            for (int i = 0; i < loads && level && level->getRohstoffManager(); ++i)
                if (Rohstoff* w = level->getRohstoffManager()->getRohstoff("Wasser"))
                    out.push_back(w);
            continue;
        }
        for (Rohstoff* r : stored)
            if (r->name == n && std::find(out.begin(), out.end(), r) == out.end())
                out.push_back(r);
    }
    return out;
}

std::string Lager::getTooltip() {
    return formatText("Space for %d units remaining!", {getCapacity() - int(stored.size())});
}

bool Lager::isHit(Mouse* mouse) {
    return isInsideFrame(mouse) && isOpaqueAt(mouse);
}

bool Lager::isOpaqueAt(Mouse* mouse) {
    return isFrameOpaqueAt(mouse);
}

void Lager::arrangeRohstoffe() {
    // k is the number of boxes stacked in one column. Columns fill from the bottom up, then
    // continue to the right: with capacity 12 and k = 3 there are 4 columns, and index 7 lands in
    // column 2, row 1.
    const int k = stage <= 1 ? 3 : (stage == 2 ? 4 : 5);
    const platform::Vec2 p = getPosition(false);
    const double fw = getFrameWidth();
    const double fh = getFrameHeight();
    const int c = getCapacity();
    const platform::Vec2 s = getScale();
    const double columns = double(c) / double(k);
    // A capacity of 0 gives no columns, and the check then keeps the spacing at 0 instead of
    // dividing by zero.
    const double cs = columns > 0.0 ? (fw * 0.5) / columns : 0.0;
    const double rs = fh * 0.6 / double(k);
    const int trail = int(screenWidth()) / 15;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const int col = int(i) / k;
        const int row = int(i) % k;
        const float bx = float(p.x + fw * 0.25 + s.x + col * cs);
        const float by = float(p.y + fh * 0.9 - 28.0 * s.y - 0.9 * rs * row);
        Rohstoff* item = stored[i];
        item->moveTo(bx, by);
        const platform::Vec2 at = item->getPosition(false);
        const double d = std::hypot(double(at.x - bx), double(at.y - by));
        // Glitter appears only while an item is more than a fifteenth of the screen width from its
        // box, 68 pixels at a width of 1024.
        if (d > double(trail))
            if (Glittermanager* g = engine->getGlittermanager())
                g->addGlitterAt(at.x, at.y, 1, 2, 1);
    }
}

void Lager::update() {
    for (Rohstoff* r : stored)
        r->step();
    arrangeRohstoffe();
}

void Lager::drawOverlay() {
    Canvas* canvas = activeCanvas();
    for (Rohstoff* r : stored) {
        // The box is drawn first so that the item lies on top of it; without a box picture the
        // goods still appear.
        if (canvas && box) {
            const platform::Rect src = box->getRect();
            canvas->drawSprite(box, &src, {1.f, 1.f}, r->getPosition(true), 0xFFFFFFFFu);
        }
        r->draw();
    }
}
