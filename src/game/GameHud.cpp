// Drawing the game screen: the scene (map or running level, then the story dialog), the windows
// with their element callbacks (panels, buttons, the HUD's fences, the level start, won and lost
// windows), window titles and the seed buttons' help box.
#include "game/Game.h"
#include "game/GameDraw.h"

#include "core/DInput.h"
#include "core/Engine.h"
#include "core/InputState.h"
#include "gfx/Animation.h"
#include "gfx/Canvas.h"
#include "gfx/MyGlobals.h"
#include "gfx/Textur.h"
#include "ui/Background.h"
#include "ui/Dialog.h"
#include "ui/GameText.h"
#include "world/LevelItem.h"

#include <algorithm>

using gameDraw::argb;

namespace {

constexpr std::uint32_t kCentre = textFormat::kCenter | textFormat::kVCenter;
constexpr std::uint32_t kWrapped = textFormat::kCenter | textFormat::kVCenter | textFormat::kWordBreak;
constexpr platform::Color kRed = 0xFFA90101u;
/// The amber of the texts on panels and questions.
constexpr std::uint32_t kAmber = 0xFFC000u;
/// The green of the shop's points and prices.
constexpr platform::Color kPriceGreen = 0xFF439212u;

/// A text on a panel or question: amber at the element's alpha over a halo of a quarter of that
/// alpha in black (radius 3), wrapped in the area; the halo is laid out with haloFormat.
void panelText(const std::string& font, const std::string& text, const platform::Rect& area,
               std::uint32_t haloFormat, int alpha) {
    // The halo goes first so that the text lies over it. The quarter is an integer division: alpha
    // 255 gives a halo alpha of 63, and an alpha below 4 gives none.
    gameDraw::halo(font, text, area, 3.0, 10, 2, haloFormat, argb(alpha / 4, 0));
    gameDraw::text(font, text, area, kWrapped, argb(alpha, kAmber));
}

/// The hover fade of an element's record, or -1 without one.
double hoverFade(const GUIDrawKlasse& screen, const GuiElement* e) {
    // A record whose fade is 0 still counts as a record, so callers must test for t >= 0.0 and not
    // for t > 0.0.
    const GuiHover* h = screen.findHover(e);
    return h ? h->fade : -1.0;
}

} // namespace

// The result is an index into animations for the callers, with -1 for no trophy, so it has to be
// tested before use. The limits are strict and tested from the best down: with a goldTime of 120
// and a silverTime of 180, 119 seconds give 2, 120 give 1, 180 give 0 and 270 give -1.
int Game::trophyFor(double playedTime) const {
    if (!selectedItem)
        return -1;
    if (playedTime < selectedItem->goldTime)
        return 2;
    if (playedTime < selectedItem->silverTime)
        return 1;
    if (playedTime < selectedItem->silverTime + 90.0)
        return 0;
    return -1;
}

// Painting runs from back to front. On the map the items lie between the two background passes,
// and within each item list a later item covers an earlier one, which is the order hoverMap
// mirrors by walking the lists backwards.
void Game::drawScene() {
    if (!level) {
        if (background)
            background->drawRange(1, false);
        for (auto& item : levelItems)
            item->draw();
        for (auto& item : tutorialItems)
            item->draw();
        if (background)
            background->drawRange(1, true);
        drawLevelTooltip();
    } else {
        level->draw();
    }
    // Drawn after both branches, so the dialog covers the map as well as a running level.
    if (storyDialog)
        storyDialog->draw();
}

// Windows are drawn by ascending index, so a higher one covers a lower one. Floating texts, slot
// texts and help popups follow in that order and therefore lie over the windows.
void Game::drawGui(bool) {
    // Sprite batches are the canvas's: it opens one of its own for a scene drawn through the chain.
    for (int i = 0; i < gameWindow::kCount; ++i)
        if (GuiElement* root = getWindow(i); root && isWindowVisible(i))
            root->draw();
    if (level)
        level->drawFloatingTexts();
    // Without an input device the mouse is null, and drawHelpPopups then draws nothing.
    Mouse* mouse = engine->getDInput() ? engine->getDInput()->getMouse() : nullptr;
    drawSlotTexts(mouse);
    drawHelpPopups(mouse);
}

void Game::drawHeader(const std::string* text, double y) {
    if (!text)
        return;
    // The area reaches down to the canvas bottom, but the format centres horizontally without
    // kVCenter, so the title stays at its top edge, 20 pixels below y.
    const platform::Rect r{0, int(y + 20.0), canvasWidth(), canvasHeight()};
    gameDraw::halo("Header", *text, r, 5.0, 10, 2, textFormat::kCenter, 0x20FFFFFFu);
    gameDraw::text("Header", *text, r, textFormat::kCenter, 0xFF4C1900u);
}

void Game::drawHelpPopups(Mouse* mouse) {
    GuiElement* e = getHovered();
    if (!mouse || !e)
        return;
    const char* key = nullptr;
    // The text keys don't all follow the names of the ids, so this switch is the place that pairs
    // them. An element other than the three seed buttons ends the method here.
    switch (e->getDesc().id) {
    case gameId::kSeedPapyrus:
        key = "GRAS_POPUP";
        break;
    case gameId::kSeedZuckerrohr:
        key = "KLEE_POPUP";
        break;
    case gameId::kSeedMais:
        key = "MAIS_POPUP";
        break;
    default:
        return;
    }
    const std::string text = gameText(key);
    if (text.empty())
        return;
    const platform::Vec2 m = mouse->getPosition();
    // The box is 300 by 100 and starts 50 pixels right of the pointer. If it would leave the
    // canvas, it flips to the other side of the pointer, each axis on its own: on a 1024 by 768
    // canvas a pointer at 800, 700 gives a box from 500 to 800 across and from 600 to 700 down.
    platform::Rect box{int(m.x + 50.f), int(m.y), int(m.x + 350.f), int(m.y + 100.f)};
    if (box.right > canvasWidth()) {
        box.left = int(m.x - 300.f);
        box.right = int(m.x);
    }
    if (box.bottom > canvasHeight()) {
        box.top = int(m.y - 100.f);
        box.bottom = int(m.y);
    }
    gameDraw::frame(box, 20, 0xC4FFFFFFu, 0xFFFFFFFFu);
    gameDraw::text("Hilfe", text, growRect(box.left, box.top, box.right, box.bottom, -5), kWrapped,
                   0xFF000000u);
}

// The element's picture comes first, then the id decides the content. Cases that return have drawn
// all their text themselves; cases that break go on to the shared caption at the end, so changing
// one into the other adds or removes that caption.
void Game::drawPanels(GuiElement* e, GuiRect* rect, ScreenRect* source) {
    const GuiElementDesc& d = e->getDesc();
    const int A = int(d.alpha);
    // Alpha is cut to an integer, so anything below 1 counts as faded out and skips the id's own
    // content too.
    if (A <= 0)
        return;
    const ScreenRect R = rect->toRECT();
    const bool clickable = e->getBehaviour().clickable;
    const std::uint32_t shade = clickable ? 0xFFFFFFu : 0x808080u;
    const double t = hoverFade(*this, e);
    const bool hovering = t >= 0.0;

    // The hover picture is blended over the normal one, which keeps the full element alpha: with A
    // at 200 and t at 0.5 it is drawn at alpha 100.
    if (hovering && d.hoverTexture) {
        gameDraw::inRect(d.texture, source, R, argb(A, shade));
        gameDraw::inRect(d.hoverTexture, nullptr, R, argb(int(A * t), 0xFFFFFFu));
    } else {
        // Without a hover record there is no fade, so the hovered element switches to its hover
        // picture at once.
        const Textur* face = d.hoverTexture && e == getHovered() ? d.hoverTexture : d.texture;
        gameDraw::inRect(face, source, R, argb(A, shade));
    }
    std::uint32_t caption = clickable ? 0xFFC000u : 0x7F7F7Fu;
    // The colour runs from amber 0xFFC000 at t = 0 to green 0x13CB00 at t = 1; at 0.5 it is
    // 0x89C500. This also replaces the grey of an element that isn't clickable. The channels are
    // shifted without clamping, so t has to stay between 0 and 1.
    if (hovering)
        caption = (std::uint32_t(int(255 - 236 * t)) << 16) | (std::uint32_t(int(192 + 11 * t)) << 8);
    const platform::Color captionColour = argb(A, caption);
    const int W = canvasWidth();
    const int H = canvasHeight();
    const int w = rect->width;
    const int h = rect->height;

    const int id = d.id;
    switch (id) {
    case gameId::kMarketPanel:
    case gameId::kShopRoot:
        return;
    case gameId::kHudRoot:
        if (selectedItem) {
            // The name sits in the top right tenth of the canvas, not in the element's own
            // rectangle.
            const platform::Rect area{int(0.9 * W), 0, W, int(0.1 * H)};
            panelText("Normal", selectedItem->name, area, kWrapped, A);
        }
        return;
    case gameId::kQuestionPanel:
    case gameId::kDemolishQuestion: {
        // The question panel carries its finished text in extra1, while the demolition question
        // looks its text up by key.
        const std::string text = id == gameId::kQuestionPanel ? d.extra1 : gameText(d.textKey);
        const platform::Rect area = growRect(R.left, R.top, R.right, R.bottom, -30);
        panelText("Tutorial", text, area, kWrapped, A);
        return;
    }
    case gameId::kBackQuestion: {
        const std::string text = gameText("TO_MENU");
        panelText("Normal", text, R, kCentre, A);
        return;
    }
    case gameId::kNoticeRoot: {
        const std::string text = gameText("ABFRAGE");
        panelText("Normal", text, R, kWrapped, A);
        return;
    }
    case gameId::kShopPoints: {
        // The label takes the upper two thirds and the points the lower third, which reaches 5
        // pixels up into the label's area. For a height of 90 the label ends at 60 and the points
        // start at 55.
        const platform::Rect upper{R.left, R.top, R.right, R.bottom - h / 3};
        gameDraw::text("Normal", moneyLabel, upper, kWrapped, 0xFF000000u);
        gameDraw::text("Normal", formatText("%d $", {points}),
                       {R.left, R.bottom - h / 3 - 5, R.right, R.bottom}, kWrapped, kPriceGreen);
        return;
    }
    // The fences break instead of returning, so a text key on them still gets the shared caption.
    case gameId::kFenceLeft:
        drawLeftFence(e, *rect);
        break;
    case gameId::kFenceRight:
        drawRightFence(e, *rect);
        break;
    case gameId::kLevelStartPanel:
        drawLevelStartPanel(e, *rect);
        return;
    case gameId::kWonPanel:
        drawWonPanel(e, *rect);
        return;
    case gameId::kLostPanel: {
        const std::string title = gameText(d.textKey);
        // The header is placed on the canvas and ignores the panel's rectangle; the text below it
        // follows the panel.
        drawHeader(&title, 0.0);
        gameDraw::text("Normal", gameText("NOTPOSSIBLE"),
                       {int(R.left + 0.2 * w), R.top + 20, int(R.right - 0.2 * w), int(R.bottom - 0.4 * h)},
                       kWrapped, 0xFF000000u);
        return;
    }
    default:
        if (id >= gameId::kFirstCard && id <= gameId::kLastCard) {
            drawCard(e, R, t);
            return;
        }
        // Both row ranges include their last id. The shared caption is drawn afterwards and so
        // lies over the market content.
        if ((id >= gameId::kStoreRow && id <= gameId::kStoreRow + gameId::kRowRange) ||
            (id >= gameId::kBuyRow && id <= gameId::kBuyRow + gameId::kRowRange) || id == gameId::kLoadColumn)
            drawMarketElement(e, R, unsigned(A));
        break;
    }

    const std::string text = gameText(d.textKey);
    if (text.empty())
        return;
    if (hovering) {
        // On a clickable element the halo grows with the fade up to alpha 16; otherwise it is a
        // constant grey. Multiplying by A before dividing by 255 keeps the integer result from
        // dropping to 0 early: 16 at A = 128 gives 8.
        const int haloAlpha = clickable ? int(16 * t) : 127;
        const std::uint32_t haloRgb = clickable ? 0x000000u : 0x7F7F7Fu;
        gameDraw::halo("Ingame_Buttons", text, R, 4.0, 20, 3, kCentre, argb(haloAlpha * A / 255, haloRgb));
    }
    gameDraw::text("Ingame_Buttons", text, R, kCentre, captionColour);
}

void Game::drawLeftFence(GuiElement*, const GuiRect& r) {
    if (!level)
        return;
    const double tp = level->getPlayedTime();
    const int w = r.width;
    const int h = r.height;
    // 125.7 seconds show as 2:05, since the format pads the seconds to two digits.
    gameDraw::textAt("Ingame", formatText("Time:\n %d:%.2d min", {int(tp / 60), int(tp) % 60}),
                     {float(r.x + w / 6), float(r.y + 0.75 * h)}, kCentre, 0xFF000000u);
    // This is the trophy the time played so far would earn, so it steps down and finally
    // disappears while the level runs.
    const int trophy = trophyFor(tp);
    if (trophy >= 0 && animations[std::size_t(trophy)])
        if (const AnimFrame* f = animations[std::size_t(trophy)]->getCurrentFrame()) {
            const int top = int(r.y + h / 2);
            const platform::Rect target{int(r.x), top, int(r.x + w / 12), int(top + 0.6 * h)};
            gameDraw::inRect(f->texture, &f->rect, target, 0xFFFFFFFFu);
        }
    gameDraw::textAt("Ingame", formatText("Money:\n%d", {int(level->getShownMoney())}),
                     {float(r.x + 2.8 * w / 6), float(r.y + 0.75 * h)}, kCentre, 0xFF000000u);
}

void Game::drawRightFence(GuiElement*, const GuiRect& r) {
    if (!level || !selectedItem)
        return;
    const LevelItem& item = *selectedItem;
    const int w = r.width;
    const double x0 = r.x + w / 2;
    const double y0 = r.y + 0.67 * r.height;
    const std::size_t goals = item.goalGoods.size();
    for (std::size_t i = 0; i < goals; ++i) {
        // Columns start at the middle of the fence and are 0.15 of its width apart: at a width of
        // 800 the second goal stands 120 pixels right of the first.
        const double cx = x0 + 0.15 * w * double(i);
        if (Rohstoff* proto = level->findPrototype(item.goalGoods[i])) {
            const GoodsIcon icon = level->goodsIcon(proto);
            const platform::Vec2 ps = level->goodsScale(proto);
            const platform::Vec2 scale{0.45f * ps.x, 0.45f * ps.y};
            // The scaled size is needed to centre the icon on its column, because the sprite is
            // placed by its corner.
            const float iw = float(icon.rect.right - icon.rect.left) * scale.x;
            const float ih = float(icon.rect.bottom - icon.rect.top) * scale.y;
            gameDraw::sprite(icon.texture, &icon.rect, scale,
                             {float(cx) - iw / 2.f, float(y0 + 20) - ih / 2.f}, 0xFFFFFFFFu);
        }
        // The count and progress lists may be shorter than the goods list; a missing entry counts
        // as 0.
        const int required = i < item.goalCounts.size() ? item.goalCounts[i] : 0;
        const int collected = i < item.goalProgress.size() ? item.goalProgress[i] : 0;
        // The shown amount is capped at the goal, so 12 of 10 reads 10/10. The colour test uses
        // the uncapped amount and turns from red to black once the goal is met.
        gameDraw::textAt("Ingame", formatText("%d/%d", {std::min(collected, required), required}),
                         {float(cx), float(y0)}, kCentre, collected >= required ? 0xFF000000u : kRed);
    }
    if (item.goalMoney > 0) {
        // The money goal takes the column after the last good, or the first one if there are no
        // goods.
        const double cx = x0 + 0.15 * w * double(goals);
        gameDraw::textAt("Ingame", formatText("%d", {item.goalMoney}), {float(cx), float(y0)}, kCentre,
                         level->getMoney() >= item.goalMoney ? 0xFF000000u : kRed);
        if (Textur* gold = tex(gameTex::kGold)) {
            const int gw = gold->getWidth();
            const int gh = gold->getHeight();
            const platform::Rect src = gold->getRect();
            gameDraw::sprite(gold, &src, {0.35f, 0.35f},
                             {float(cx - 0.35 * (gw / 2) + 5), float(y0 + 10 - 0.375 * gh + 20)},
                             0xFFFFFFFFu);
        }
    }
}

void Game::drawLevelStartPanel(GuiElement*, const GuiRect& rect) {
    if (!selectedItem)
        return;
    const LevelItem& item = *selectedItem;
    const ScreenRect R = rect.toRECT();
    const int w = rect.width;
    const int h = rect.height;
    drawHeader(&item.name, 0.0);
    gameDraw::text("Normal", item.goalText,
                   {int(R.left + 0.15 * w), R.top, int(R.right - 0.15 * w), int(R.top + 0.4 * h)}, kWrapped,
                   0xFF000000u);
    // The row of goals starts a tenth of the way into the space below the upper 30 percent: for a
    // panel from 0 to 400, T is 120 and cy is 148.
    const double T = R.top + 0.3 * (R.bottom - R.top);
    const int cx = (R.left + R.right) / 2;
    const double cy = T + 0.1 * (R.bottom - T);
    const int goods = int(item.goalGoods.size());
    const int n = goods + (item.goalMoney > 0 ? 1 : 0);
    auto box = [&](int i) {
        // Boxes are 50 wide at a step of 60, and n / 2 is an integer division: three boxes start
        // at cx - 60, cx and cx + 60, two at cx - 60 and cx.
        const double X = cx + (i - n / 2) * 60;
        return platform::Rect{int(X), int(cy), int(X + 50), int(cy + 50)};
    };
    auto slot = [&](int i, Textur* picture, const platform::Rect* source, int count) {
        const platform::Rect B = box(i);
        gameDraw::inRect(tex(gameTex::kItemBg), nullptr, growRect(B.left, B.top, B.right, B.bottom, 5),
                         0xFFFFFFFFu);
        gameDraw::inRect(picture, source, B, 0xFFFFFFFFu);
        // The count stands in a square of the same size directly below the box.
        gameDraw::text("Mini", formatText("x%d", {count}), {B.left, B.top + 50, B.right, B.bottom + 50},
                       kCentre, 0xFF000000u);
    };
    for (int i = 0; i < goods; ++i) {
        // Without a level or a matching prototype the slot is still drawn with its background and
        // count, so the row keeps its layout.
        GoodsIcon icon;
        if (level)
            if (Rohstoff* proto = level->findPrototype(item.goalGoods[std::size_t(i)]))
                icon = level->goodsIcon(proto);
        const int count = std::size_t(i) < item.goalCounts.size() ? item.goalCounts[std::size_t(i)] : 0;
        slot(i, icon.texture, icon.texture ? &icon.rect : nullptr, count);
    }
    // n already includes the money goal, so n - 1 is the free slot after the goods.
    if (item.goalMoney > 0)
        slot(n - 1, tex(gameTex::kGold), nullptr, item.goalMoney);
}

void Game::drawWonPanel(GuiElement* e, const GuiRect& rect) {
    const ScreenRect R = rect.toRECT();
    const int w = rect.width;
    const int h = rect.height;
    const std::string title = gameText(e->getDesc().textKey);
    drawHeader(&title, 0.0);
    // Without a level the time counts as 0, which also feeds the trophy choice and the text below.
    const double tp = level ? level->getPlayedTime() : 0.0;
    bool medal = false;
    const int trophy = trophyFor(tp);
    if (trophy >= 0 && animations[std::size_t(trophy)])
        if (const AnimFrame* f = animations[std::size_t(trophy)]->getCurrentFrame()) {
            // The scale makes a frame 200 pixels high fill half the panel's height.
            const float s = float(0.5 * h / 200.0);
            gameDraw::sprite(f->texture, &f->rect, {s, s}, {float(rect.x + 0.2 * w), float(rect.y + 0.2 * h)},
                             0xFFFFFFFFu);
            medal = f->texture != nullptr;
        }
    // The text moves right to make room only if a medal picture was really drawn, not merely
    // earned.
    const double k = medal ? 0.4 : 0.2;
    gameDraw::text("Normal", formatText(gameText("BEST_ERG"), {int(tp) / 60, int(tp) % 60}),
                   {int(R.left + k * w), R.top, int(R.right - 0.2 * w), int(R.bottom - 0.3 * h)}, kWrapped,
                   0xFF000000u);
}

// Shared by the in-game menu and the shop, which differ here only in the caption font. The picture
// is drawn first, then the halo, then the caption.
void Game::drawButton(GuiElement* e, GuiRect* rect, const char* captionFont) {
    const GuiElementDesc& d = e->getDesc();
    const int A = int(d.alpha);
    if (A <= 0)
        return;
    const ScreenRect R = rect->toRECT();
    const double t = hoverFade(*this, e);
    const bool hovering = t >= 0.0;
    // A seed button is greyed while another seed is chosen.
    const bool greyed = d.shareFlag && d.values[2] != toolMode;
    // An animation takes precedence over the textures and is drawn without the grey tint.
    if (d.hoverAnimation) {
        if (const AnimFrame* f = d.hoverAnimation->getCurrentFrame())
            gameDraw::inRect(f->texture, &f->rect, R, argb(A, 0xFFFFFFu));
    } else if (d.hoverTexture && hovering) {
        std::uint32_t rgb = 0xFFFFFFu;
        if (greyed) {
            // Hovering brightens a greyed button from 128 towards full white. The cap is needed
            // because t = 1 gives 256, which would spill into the next colour channel.
            const std::uint32_t g = std::uint32_t(std::min(255, int(128 + 128 * t)));
            rgb = (g << 16) | (g << 8) | g;
        }
        gameDraw::inRect(d.texture, nullptr, R, argb(A, rgb));
        gameDraw::inRect(d.hoverTexture, nullptr, R, argb(int(A * t), 0xFFFFFFu));
    } else {
        const Textur* face = d.hoverTexture && e == getHovered() ? d.hoverTexture : d.texture;
        gameDraw::inRect(face, nullptr, R, argb(A, greyed ? 0x808080u : 0xFFFFFFu));
    }
    std::uint32_t caption = 0x4C1900u;
    // The brown 0x4C1900 fades to 0x13CB00, the same green in which the panel captions end.
    if (hovering)
        caption = (std::uint32_t(int(76 - 57 * t)) << 16) | (std::uint32_t(int(25 + 178 * t)) << 8);
    const std::string text = gameText(d.textKey);
    if (text.empty())
        return;
    if (hovering)
        gameDraw::halo(captionFont, text, R, 4.0, 20, 3, kCentre, argb(int(16 * t) * A / 255, 0));
    gameDraw::text(captionFont, text, R, kCentre, argb(A, caption));
}

void Game::drawIngameMenu(GuiElement* e, GuiRect* rect, ScreenRect*) {
    drawButton(e, rect, "Ingame_Buttons");
}

void Game::drawShop(GuiElement* e, GuiRect* rect, ScreenRect*) {
    drawButton(e, rect, "Shop");
}
