#pragma once
// What a player sees of the game's things, as boxes on the screen: a map object's visible pixels,
// a field's outline, a whirlwind's sand, a level marker, and the things a tutorial text names by
// their words (the well, the cart, a jackal, the task panel, the markers, the cards).
#include "core/InputState.h"
#include "e2e/ScreenRects.h"
#include "e2e/TutorialFrames.h"
#include "game/Game.h"
#include "game/GameTypes.h"
#include "gfx/Animation.h"
#include "gfx/Poly.h"
#include "gfx/Textur.h"
#include "world/Level.h"
#include "world/LevelItem.h"
#include "world/objects/Feld.h"
#include "world/objects/Objekte.h"
#include "world/objects/Rohstoff.h"
#include "world/objects/Tiere.h"
#include "world/objects/Windhose.h"
#include "world/objects/WindhoseDebris.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <string>
#include <vector>

namespace e2e {

/// The box of the object's visible pixels (alpha 16 or more) as it is drawn now; empty when it
/// shows nothing.
inline platform::Rect drawnBox(const Objekte& o) {
    const Animation* a = o.getCurrentAnimation();
    const AnimFrame* f = a ? a->getCurrentFrame() : nullptr;
    if (!f || !f->texture || !f->texture->isValid())
        return {};
    const platform::Vec2 p = o.getPosition(false);
    const platform::Vec2 s = o.getScale();
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (int y = f->rect.top; y < f->rect.bottom; ++y)
        for (int x = f->rect.left; x < f->rect.right; ++x)
            if (f->texture->alphaAt(x, y) >= 16) {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x + 1);
                bottom = std::max(bottom, y + 1);
            }
    if (left > right)
        return {};
    const float ox = p.x + a->offsetX;
    const float oy = p.y + a->offsetY;
    return {int(ox + float(left - f->rect.left) * s.x), int(oy + float(top - f->rect.top) * s.y),
            int(ox + float(right - f->rect.left) * s.x), int(oy + float(bottom - f->rect.top) * s.y)};
}

/// The box around a whirlwind's sand grains.
inline platform::Rect drawnBox(const Windhose& w) {
    platform::Rect r{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (const auto& d : w.getDebris()) {
        const platform::Vec2 p = d->getPoint();
        r = {std::min(r.left, int(p.x) - 8), std::min(r.top, int(p.y) - 8), std::max(r.right, int(p.x) + 8),
             std::max(r.bottom, int(p.y) + 8)};
    }
    return r.left > r.right ? platform::Rect{} : r;
}

/// A level marker on the selection map.
inline platform::Rect drawnBox(const LevelItem& item) {
    const float w = float(item.firstFrame.right - item.firstFrame.left) * item.scale.x;
    const float h = float(item.firstFrame.bottom - item.firstFrame.top) * item.scale.y;
    return {int(item.position.x), int(item.position.y), int(item.position.x + w), int(item.position.y + h)};
}

/// A tip that a creature or a building brings up mid-level: the level it first comes in and the
/// creature that comes with it ("" for none).
struct TipPlace {
    const char* dialog;
    const char* level;
    const char* creature;
};
inline constexpr TipPlace kTipPlaces[] = {{"Windhose", "Level 7", "Windhose"},
                                          {"Jackal", "Level 6", "Jackal"},
                                          {"Goose hen", "Level 4", ""},
                                          {"B\xE4"
                                           "ckerei",
                                           "Level 5", ""}}; // Bäckerei

/// The tip of that dialog's name, or null.
inline const TipPlace* tipOf(const std::string& dialog) {
    for (const TipPlace& t : kTipPlaces)
        if (dialog == t.dialog)
            return &t;
    return nullptr;
}

/// The level item whose tutorial dialog has that name, or in which that tip first comes; null.
inline LevelItem* levelWhereItComes(const Game& game, const std::string& dialog) {
    const TipPlace* tip = tipOf(dialog);
    for (const auto* list : {&game.getTutorialItems(), &game.getLevelItems()})
        for (const auto& i : *list)
            if (i->tutorialDialogName == dialog || (tip && i->name == tip->level))
                return i.get();
    return nullptr;
}

inline bool contains(const platform::Rect& r, platform::Vec2 p) {
    return float(r.left) <= p.x && p.x < float(r.right) && float(r.top) <= p.y && p.y < float(r.bottom);
}

/// The drawn thing that the area of a Rect step holds: the field, the building or the level marker
/// under the area's middle; false when it holds nothing the player sees.
inline bool drawnThingIn(const Game& game, const Level* level, const ScreenRect& area, platform::Rect& out) {
    const platform::Vec2 mid{float(area.left + area.right) / 2.f, float(area.top + area.bottom) / 2.f};
    if (level) {
        Mouse m;
        m.x = mid.x;
        m.y = mid.y;
        for (Feld* f : level->getFelder())
            if (f->isHit(&m) && f->getPoly()) {
                out = f->getPoly()->getBoundingRect();
                return true;
            }
        for (Objekte* b : level->getBuildings())
            if (const platform::Rect r = drawnBox(*b); r.right > r.left && contains(r, mid)) {
                out = r;
                return true;
            }
        return false;
    }
    for (const auto* list : {&game.getTutorialItems(), &game.getLevelItems()})
        for (const auto& item : *list)
            if (item->visible && contains(drawnBox(*item), mid)) {
                out = drawnBox(*item);
                return true;
            }
    return false;
}

/// Something a click reaches: which one it is (to compare) and its name.
struct Clickable {
    const void* which = nullptr;
    std::string name;
    /// The element, when it is one.
    const GuiElement* element = nullptr;
};

/// Every clickable thing under the point, found by the game's own hit tests: the element the
/// screen's mouse test finds there (a window's own background left out), and in a running level the
/// goods, creatures, whirlwinds, fields and buildings under it, on the selection map the markers.
inline std::vector<Clickable> clickablesAt(const Game& game, const Level* level, platform::Vec2 p) {
    std::vector<Clickable> found;
    if (GuiElement* e = elementAt(game, p); e && e->getParent())
        found.push_back({e, "element " + std::to_string(e->getDesc().id), e});
    Mouse m;
    m.x = p.x;
    m.y = p.y;
    if (level) {
        for (Rohstoff* g : level->getGoods())
            if (g->isHit(&m))
                found.push_back({g, g->getName(false)});
        for (Tiere* a : level->getAnimals())
            if (a->isHit(&m))
                found.push_back({a, a->getName(false)});
        for (Windhose* w : level->getWindhosen())
            if (w->isHit(&m))
                found.push_back({w, "the whirlwind"});
        for (Feld* f : level->getFelder())
            if (f->isHit(&m))
                found.push_back({f, "the field " + f->getName(false)});
        for (Objekte* b : level->getBuildings())
            if (b->isHit(&m))
                found.push_back({b, b->getName(false)});
        return found;
    }
    for (const auto* list : {&game.getTutorialItems(), &game.getLevelItems()})
        for (const auto& item : *list)
            if (item->visible && item->isHit(&m))
                found.push_back({item.get(), "the marker of " + item->name});
    return found;
}

inline std::string lowered(std::string s) {
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

/// The things on the screen that the text names and a player must see to do what it says: map
/// objects by their words, the HUD panels the text speaks of, in the shop every card and the
/// points, on the map every marker shown.
inline std::vector<NamedThing> namedThings(const Game& game, const Level* level, const std::string& text) {
    const std::string t = lowered(text);
    const auto says = [&t](const char* word) { return t.find(word) != std::string::npos; };
    std::vector<NamedThing> named;
    const auto element = [&](int id, const char* what) {
        if (GuiElement* e = game.findElement(id); e && e->getBehaviour().visible)
            named.push_back({what, rectOf(e)});
    };
    if (level) {
        for (Objekte* b : level->getBuildings()) {
            const int type = b->getObjektTyp();
            const bool meant =
                (type == 5 && says("well")) || (type == 6 && says("storehouse")) ||
                (type == 7 && says("cart")) ||
                (type != 5 && type != 6 && type != 7 && says(lowered(b->getName(true)).c_str()));
            if (meant)
                named.push_back({b->getName(true), drawnBox(*b)});
        }
        for (Tiere* a : level->getAnimals())
            if (says(lowered(a->getName(true)).c_str()))
                named.push_back({a->getName(true), drawnBox(*a)});
        if (says("whirlwind"))
            for (Windhose* w : level->getWindhosen())
                named.push_back({"the whirlwind", drawnBox(*w)});
        if (says("task"))
            element(gameId::kFenceRight, "the task");
        if (says("clock"))
            element(gameId::kFenceLeft, "the clock");
        if (says("cancel"))
            element(gameId::kMarketCancel, "Cancel");
        // The heads of the market's three columns (the storehouse, the cart, the market's coins),
        // painted in the top band of the window's picture, name what each column holds.
        if (GuiElement* market = game.getMarketPanel(); market && market->getDesc().alpha > 0.f) {
            const platform::Rect p = rectOf(market);
            const float s = float(p.bottom - p.top) / 768.f;
            named.push_back({"the market's column heads",
                             {p.left, p.top + int(24.f * s), p.right, p.top + int(88.f * s)}});
        }
        return named;
    }
    if (game.getShownWindow() == gameWindow::kShop) {
        for (int id = gameId::kFirstCard; id <= gameId::kLastCard; ++id)
            element(id, "a card");
        element(gameId::kShopPoints, "the points");
        if (says("back"))
            element(gameId::kShopClose, "Back");
        return named;
    }
    for (const auto* list : {&game.getTutorialItems(), &game.getLevelItems()})
        for (const auto& item : *list)
            if (item->visible)
                named.push_back({"the marker of " + item->name, drawnBox(*item)});
    if (says("cards"))
        element(gameId::kMapShop, "Cards");
    return named;
}

} // namespace e2e
