// How the menu's elements look: faces with the hover picture fading over them, captions over a
// faint halo whose colour follows the hover fade, check marks, window titles, help pages,
// credits, the name field, tooltips; the version line; screenshots on F7.
#include "core/Engine.h"
#include "core/InputState.h"
#include "core/Logger.h"
#include "core/Profil.h"
#include "core/ProfilManager.h"
#include "frontend/MainMenu.h"
#include "gfx/Canvas.h"
#include "gfx/D3D.h"
#include "gfx/MyGlobals.h"
#include "gfx/MyPostEffectManager.h"
#include "gfx/Textur.h"
#include "platform/base/BuildInfo.h"
#include "platform/base/Clock.h"
#include "ui/GameText.h"

#include <algorithm>

namespace {

// Colours hold alpha in the top byte, then red, green and blue. Captions run from opaque amber at
// rest to opaque green when hovered.
constexpr platform::Color kPlain = 0xFFFFC000u;
constexpr platform::Color kHovered = 0xFF13CB00u;
// The halo is black at alpha 32 of 255 and drops to 16 on hover, so it gets fainter as the caption
// turns green.
constexpr platform::Color kHalo = 0x20000000u;
constexpr platform::Color kHaloHovered = 0x10000000u;
// The active profile's name and the tooltip warnings.
constexpr platform::Color kRed = 0xFFFF0000u;
constexpr platform::Color kBlack = 0xFF000000u;
constexpr platform::Color kTooltipFrame = 0xC4FFFFFFu;
constexpr std::uint32_t kCentred = textFormat::kCenter | textFormat::kVCenter;
constexpr std::uint32_t kCentredWrapped = kCentred | textFormat::kWordBreak;

// Per channel the linear blend from a (f = 0) to b (f = 1), truncated; worked in 0..255 so that
// f = 1 gives b exactly.
platform::Color blend(platform::Color a, platform::Color b, double f) {
    platform::Color out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int ca = int((a >> shift) & 0xFFu);
        const int cb = int((b >> shift) & 0xFFu);
        // The cast truncates: halfway from kPlain to kHovered, red is 255 - 118 = 137, green is
        // 197.5 cut to 197 and blue stays 0, giving 0xFF89C500. The clamp keeps a fade outside
        // 0..1 from spilling into the neighbouring channel when the value is shifted into place.
        const auto c = unsigned(std::clamp(int(ca + (cb - ca) * f), 0, 255));
        out |= c << shift;
    }
    return out;
}

// The rectangle a text placed around a point gets: a screen-sized one by the centring bits.
platform::Rect rectAround(platform::Vec2 point, std::uint32_t format, int w, int h) {
    // With both centring bits the rectangle is as large as the screen and its middle lies on the
    // point, so part of it may be off screen. For 1024 x 768 and the point (512, 307.2) it spans
    // 0..1024 across and -76..692 down.
    platform::Rect r;
    if (format & textFormat::kCenter) {
        r.left = int(point.x - float(w / 2));
        r.right = w + r.left;
    } else {
        r.left = int(point.x);
        r.right = w;
    }
    r.top = (format & textFormat::kVCenter) ? int(point.y - float(h / 2)) : int(point.y);
    r.bottom = h + r.top;
    return r;
}

} // namespace

// ---- colours and pieces --------------------------------------------------------------------------

platform::Color MainMenu::captionColour(GuiElement* element) const {
    // With a hover record the colour follows its fade; without one it switches between the two
    // colours at once.
    if (const GuiHover* hover = findHover(element))
        return blend(kPlain, kHovered, hover->fade);
    return element == hovered ? kHovered : kPlain;
}

// Unlike captionColour, an element without a hover record keeps the resting halo even while it is
// the hovered one.
platform::Color MainMenu::haloColour(GuiElement* element) const {
    if (const GuiHover* hover = findHover(element))
        return blend(kHalo, kHaloHovered, hover->fade);
    return kHalo;
}

// Uses the element and the active canvas unchecked, so callers come through drawElementFace, which
// tests both first. A picture the element lacks is skipped.
void MainMenu::drawFace(GuiElement* element, const ScreenRect& r) {
    Canvas* canvas = activeCanvas();
    const GuiElementDesc& desc = element->getDesc();
    const auto draw = [&](const Textur* t, platform::Color colour) {
        if (!t)
            return;
        const platform::Rect source = t->getRect();
        canvas->drawTexturInRect(t, &source, r, 1, 1, colour);
    };
    if (const GuiHover* hover = findHover(element)) {
        draw(desc.texture, 0xFFFFFFFFu);
        // The hover picture goes over the opaque normal face with the fade as its alpha: 0.5 gives
        // 127, so the colour is 0x7FFFFFFF. The value is not clamped here, so the fade has to lie
        // within 0..1.
        draw(desc.hoverTexture, (platform::Color(int(hover->fade * 255.0)) << 24) | 0xFFFFFFu);
    } else if (element == hovered && desc.hoverTexture) {
        // Without a fade the hover picture replaces the face instead of covering it; an element
        // that has no hover picture keeps its normal face.
        draw(desc.hoverTexture, 0xFFFFFFFFu);
    } else {
        draw(desc.texture, 0xFFFFFFFFu);
    }
}

Canvas* MainMenu::drawElementFace(GuiElement* element, GuiRect* rect, ScreenRect& r) {
    Canvas* canvas = activeCanvas();
    // This test also covers drawCaption and drawCheckMark, which use the canvas unchecked. Both
    // draw callbacks stop on null, and r is only set once the test has passed.
    if (!canvas || !element || !rect)
        return nullptr;
    r = rect->toRECT();
    drawFace(element, r);
    return canvas;
}

void MainMenu::drawCaption(GuiElement* element, const ScreenRect& r, const char* font) {
    const std::string& key = element->getDesc().textKey;
    if (key.empty())
        return;
    const std::string text = gameText(key);
    if (text.empty())
        return;
    Canvas* canvas = activeCanvas();
    // The halo goes first so that the caption lies on top of it; both use the same rectangle and
    // centring bits.
    canvas->drawTextOutline(font, text, r, 4.0, 20, 3, kCentred, haloColour(element));
    canvas->drawText(font, text, r, kCentred, captionColour(element));
}

// fromRight is the distance from the element's right edge to the mark's left edge: with r.right at
// 300 and 40 given, the mark starts at x = 260. It sits at the element's top edge at scale 1, so
// it does not grow with the element.
void MainMenu::drawCheckMark(const ScreenRect& r, int fromRight) {
    if (const Textur* mark = menuTexture(MenuTexture::kCheckFull)) {
        const platform::Rect source = mark->getRect();
        activeCanvas()->drawSprite(mark, &source, {1.f, 1.f}, {float(r.right - fromRight), float(r.top)},
                                   0xFFFFFFFFu);
    }
}

// ---- the two draw callbacks ----------------------------------------------------------------------

void MainMenu::drawMenuElement(GuiElement* element, GuiRect* rect, ScreenRect*) {
    using namespace MainMenuButton;
    ScreenRect r;
    Canvas* canvas = drawElementFace(element, rect, r);
    if (!canvas)
        return;
    const int w = canvas->getWidth();
    const int h = canvas->getHeight();
    const int id = element->getDesc().id;
    // List buttons carry their profile's index in the id, so 203 shows profile 3. A slot without a
    // profile or with an unnamed one shows just its face.
    if (id >= kFirstSlot && id <= kLastSlot) {
        const Profil* profil = profiles->getProfil(id - kFirstSlot);
        if (!profil || profil->name.empty())
            return;
        const bool active = profil == profiles->getActiveProfil();
        canvas->drawTextOutline("Buttons", profil->name, r, 4.0, 20, 3, kCentred, haloColour(element));
        // The active profile stays red whether hovered or not; only its halo still follows the
        // fade.
        canvas->drawText("Buttons", profil->name, r, kCentred, active ? kRed : captionColour(element));
        return;
    }
    // Cases that return have drawn all their text themselves; those that break go on to the common
    // caption below, which lies over any check mark.
    switch (id) {
    case kModeLabel:
        canvas->drawTextOutline("MainMenu", resolutionLabel, r, 3.0, 20, 3, kCentred, kHalo);
        canvas->drawText("MainMenu", resolutionLabel, r, kCentred, kPlain);
        return;
    case kProfileRoot:
    case kNewRoot: {
        const std::string title = gameText(element->getDesc().textKey);
        drawHeader(&title, 0.0);
        return;
    }
    case kOptionsRoot:
        drawHeader(&optionsTitle, 0.0);
        return;
    case kMusicLabel:
    case kSoundLabel: {
        const std::string& label = id == kMusicLabel ? musicLabel : soundLabel;
        canvas->drawTextOutline("MainMenu", label, r, 4.0, 18, 3, kCentred, kHalo);
        canvas->drawText("MainMenu", label, r, kCentred, captionColour(element));
        return;
    }
    case kHelpPanel:
        drawHeader(&helpTitle, 0.0);
        // The page index is checked against the loaded pages, so with no texts loaded only the
        // title appears. On a 1000 x 800 canvas the text wraps within 200..800 across and 80..680
        // down.
        if (helpPage >= 0 && std::size_t(helpPage) < helpPages.size())
            canvas->drawText("Hilfe", helpPages[std::size_t(helpPage)],
                             {int(0.2 * w), int(0.1 * h), int(0.8 * w), int(0.85 * h)}, kCentredWrapped,
                             kBlack);
        return;
    case kCreditsRoot: {
        drawHeader(&creditsTitle, 0.0);
        canvas->drawText("Dialog", creditsText, rectAround({0.5f * w, 0.4f * h}, kCentred, w, h), kCentred,
                         kBlack);
        canvas->drawText("Dialog", versionText, rectAround({0.5f * w, 0.7f * h}, kCentred, w, h), kCentred,
                         kBlack);
        if (const Textur* picture = menuTexture(MenuTexture::kCopyright)) {
            const platform::Rect source = picture->getRect();
            const int pw = source.right - source.left;
            const int ph = source.bottom - source.top;
            canvas->drawSprite(picture, &source, {1.f, 1.f},
                               {float(int(0.5 * w - pw / 2)), float(int(0.65 * h - ph / 2))}, kBlack);
        }
        return;
    }
    case kTutorial:
        if (newProfile && newProfile->tutorial)
            drawCheckMark(r, 40);
        break;
    case kEasy:
        // Difficulty 0 marks the easy button and any other value the normal one, so exactly one is
        // marked while a new profile is pending and neither without one.
        if (newProfile && newProfile->schwere == 0)
            drawCheckMark(r, 40);
        break;
    case kNormal:
        if (newProfile && newProfile->schwere != 0)
            drawCheckMark(r, 40);
        break;
    default:
        break;
    }
    drawCaption(element, r, "Buttons");
}

void MainMenu::drawInputElement(GuiElement* element, GuiRect* rect, ScreenRect*) {
    using namespace MainMenuButton;
    ScreenRect r;
    Canvas* canvas = drawElementFace(element, rect, r);
    if (!canvas)
        return;
    switch (element->getDesc().id) {
    case kFullscreen:
        // The two mode buttons ask the device at each draw, so exactly one is marked and there is
        // no separate flag to keep in step.
        if (d3d->isFullscreen())
            drawCheckMark(r, 30);
        break;
    case kWindowed:
        if (!d3d->isFullscreen())
            drawCheckMark(r, 30);
        break;
    case kNameField: {
        std::string text = gameText("PROFILNEUNAME");
        if (newProfile)
            text += "\n" + newProfile->name + (blinkOn ? "|" : " ");
        canvas->drawText("MainMenu", text, r, kCentred, kPlain);
        return;
    }
    default:
        break;
    }
    drawCaption(element, r, "MainMenu");
}

// ---- titles and tooltips -------------------------------------------------------------------------

void MainMenu::drawHeader(const std::string* text, double y) {
    Canvas* canvas = activeCanvas();
    if (!canvas || !text || text->empty())
        return;
    // The title starts 20 pixels below y and is centred only across, so it stays at the top of
    // this rectangle.
    const platform::Rect r{0, int(y + 20.0), canvas->getWidth(), canvas->getHeight()};
    canvas->drawTextOutline("Header", *text, r, 5.0, 10, 2, textFormat::kCenter, kHalo);
    canvas->drawText("Header", *text, r, textFormat::kCenter, kPlain);
}

void MainMenu::drawPopups(const Mouse* mouse) {
    using namespace MainMenuButton;
    Canvas* canvas = activeCanvas();
    // No tooltip covers the display-mode confirmation box, and without a hovered element there is
    // nothing to explain.
    if (!canvas || !mouse || d3d->hasConfirmationBox() || !hovered)
        return;
    const char* key = nullptr;
    platform::Color colour = kBlack;
    switch (hovered->getDesc().id) {
    case kWindowed:
        // The check is forced because an unforced one answers true in fullscreen, which is when
        // this warning matters: before the player switches to a window.
        if (!resolutionFits(true)) {
            key = "RES_ERROR";
            colour = kRed;
        } else {
            key = "FULLSCREEN_POPUP";
        }
        break;
    case kOptionsBack:
        // The back button has a tooltip only when the mode was changed, the game is windowed and
        // the chosen size does not fit.
        if (modeChanged && !d3d->isFullscreen() && !resolutionFits(true)) {
            key = "RES_ERROR";
            colour = kRed;
        }
        break;
    case kModeLabel:
        key = "RES_POPUP";
        break;
    case kSoundLabel:
        key = "SOUND_POPUP";
        break;
    case kMusicLabel:
        key = "MUSIK_POPUP";
        break;
    case kFullscreen:
        key = "FULLSCREEN_POPUP";
        break;
    case kUpdatePage:
        key = "UPDATE_POPUP";
        break;
    default:
        break;
    }
    if (!key)
        return;
    const platform::Vec2 at = mouse->getPosition();
    const float mx = float(int(at.x));
    const float my = float(int(at.y));
    // The box is 300 x 130 and starts 50 pixels right of the pointer. If it would cross the right
    // or bottom edge it flips to the other side: on a 1024-wide canvas a pointer at x = 800 would
    // end it at 1150, so it spans 500..800 instead.
    platform::Rect box{int(mx + 50), int(my), int(mx + 350), int(my + 130)};
    if (box.right > canvas->getWidth()) {
        box.left = int(mx - 300);
        box.right = int(mx);
    }
    if (box.bottom > canvas->getHeight()) {
        box.top = int(my - 130);
        box.bottom = int(my);
    }
    canvas->drawFrame(box, 20, kTooltipFrame, kTooltipFrame);
    // The negative amount shrinks the box, leaving a 5-pixel margin between frame and text.
    const platform::Rect inner = growRect(box.left, box.top, box.right, box.bottom, -5);
    canvas->drawText("Hilfe", gameText(key), inner, kCentredWrapped, colour);
}

// ---- version, screenshots, post effects ----------------------------------------------------------

std::string MainMenu::versionLine(const int* numbers) {
    // A non-null pointer must lead to at least three ints.
    const int a = numbers ? numbers[0] : 0;
    const int b = numbers ? numbers[1] : 0;
    const int c = numbers ? numbers[2] : 0;
    return "Version: " + std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c);
}

std::string MainMenu::getVersionText() {
    const int numbers[3] = {platform::build::kVersionMajor, platform::build::kVersionMinor,
                            platform::build::kVersionBuild};
    return versionLine(numbers);
}

bool MainMenu::saveScreenshot() {
    render();
    Canvas* canvas = activeCanvas();
    // The tick count keeps the names of successive screenshots apart.
    const std::string name = "Dunewick_Screen_" + std::to_string(platform::clock().tickCount()) + ".png";
    if (!canvas || !canvas->saveBackBuffer(name))
        logLine(9, 0, "MainMenu::saveScreenshot   Bildschirmfoto nicht geschrieben: " + name);
    return true;
}

bool MainMenu::isPostEffectActive(MyPostEffect* effect) {
    MyPostEffectManager* pe = globals ? globals->postEffects.get() : nullptr;
    if (!pe)
        return false;
    // The chain is taken out of the manager to be searched, so it must be handed back before any
    // return; otherwise the manager would be left without its effects. The search compares
    // pointers and never looks into the effect.
    PostEffectList chain = pe->takePostEffects();
    const bool found = std::find(chain.begin(), chain.end(), effect) != chain.end();
    pe->setPostEffects(std::move(chain));
    return found;
}
