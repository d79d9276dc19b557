#pragma once
// What the tutorial overlay draws, written down: the overlay's own painter on the canvas records
// every frame it draws, where the avatar stands and where each arrow's tip is, so the layout checks
// can test them as a player sees them: against the screen's edges, the drawn things the steps
// point at and the things their texts name.
#include "e2e/ScreenRects.h"
#include "gfx/Textur.h"
#include "ui/GuiElement.h"
#include "ui/TutorialManager.h"
#include "ui/TutorialPainter.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {

/// An arrow as the overlay draws it: its picture's box on the screen, the point of its tip and the
/// way it points (a unit vector). The sample art points left with its tip on the middle of the
/// part's left edge; the picture turns about the point the overlay gives.
struct DrawnArrow {
    platform::Rect box;
    platform::Vec2 tip;
    platform::Vec2 towards;
};

/// The arrow part drawn with that scale, rotation centre, angle and position.
inline DrawnArrow arrowAt(const Textur& part, platform::Vec2 scale, platform::Vec2 centre, double angle,
                          platform::Vec2 position) {
    const platform::Rect r = part.getRect();
    const float w = float(r.right - r.left) * scale.x;
    const float h = float(r.bottom - r.top) * scale.y;
    const bool turned = int(std::lround(angle / 1.5707963267948966)) % 2 != 0;
    const float cx = position.x + centre.x;
    const float cy = position.y + centre.y;
    const float hw = (turned ? h : w) / 2.f;
    const float hh = (turned ? w : h) / 2.f;
    const float c = float(std::cos(angle));
    const float s = float(std::sin(angle));
    // The tip before turning, from the rotation centre.
    const float tx = -centre.x;
    const float ty = h / 2.f - centre.y;
    DrawnArrow a;
    a.box = {int(cx - hw), int(cy - hh), int(cx + hw), int(cy + hh)};
    a.tip = {cx + tx * c - ty * s, cy + tx * s + ty * c};
    a.towards = {-c, -s};
    return a;
}

/// Where the overlay's arrow points for the current step: the tip at the end of its swing nearest
/// to what it points at (the end that lies further along the way it points), as a person sees it
/// when the arrow comes to rest for a moment.
inline DrawnArrow restingArrow(const TutorialManager& overlay, const TutorialStep& step) {
    const Textur* part = overlay.getArrow();
    if (!part)
        return {};
    const platform::Rect r = part->getRect();
    const platform::Vec2 centre{float(r.right - r.left) / 4.f, float(r.bottom - r.top) / 4.f};
    const double angle = step.dir * (3.141592653589793 / 2.0);
    const Tween& path = overlay.getArrowPath();
    const DrawnArrow a = arrowAt(*part, {0.5f, 0.5f}, centre, angle, path.start);
    const DrawnArrow b = arrowAt(*part, {0.5f, 0.5f}, centre, angle, path.target);
    const float along = (b.tip.x - a.tip.x) * a.towards.x + (b.tip.y - a.tip.y) * a.towards.y;
    return along > 0.f ? b : a;
}

/// The overlay's own painter on the canvas, with every frame it draws (and the avatar) written down.
class FrameRecorder final : public TutorialPainter {
public:
    void stretchPart(const Textur* part, const platform::Rect& target, platform::Color colour) override {
        real->stretchPart(part, target, colour);
    }
    void drawPart(const Textur* part, platform::Vec2 scale, platform::Vec2 centre, double angle,
                  platform::Vec2 position, platform::Color colour) override {
        if (part && part == arrow) // half size, turned about its middle
            arrows.push_back(arrowAt(*part, scale, centre, angle, position));
        if (part && part == avatar) { // the avatar stands beside its box and must fit as well
            const platform::Rect r = part->getRect();
            frames.push_back({int(position.x), int(position.y),
                              int(position.x + float(r.right - r.left) * scale.x),
                              int(position.y + float(r.bottom - r.top) * scale.y)});
        }
        real->drawPart(part, scale, centre, angle, position, colour);
    }
    void drawFrame(int set, const platform::Rect& area, int corner, platform::Color colour) override {
        frames.push_back(area);
        real->drawFrame(set, area, corner, colour);
    }
    void drawText(const std::string& font, const std::string& text, const platform::Rect& area,
                  std::uint32_t format, platform::Color colour) override {
        real->drawText(font, text, area, format, colour);
    }
    platform::Rect measureText(const std::string& font, const std::string& text, const platform::Rect& area,
                               std::uint32_t format) override {
        return real->measureText(font, text, area, format);
    }
    void drawElement(GuiElement* element) override { real->drawElement(element); }

    std::vector<platform::Rect> frames;
    /// Every arrow drawn.
    std::vector<DrawnArrow> arrows;
    const Textur* avatar = nullptr;
    const Textur* arrow = nullptr;

private:
    std::unique_ptr<TutorialPainter> real = makeCanvasPainter();
};

inline std::string show(const platform::Rect& r) {
    std::ostringstream out;
    out << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
    return out.str();
}

/// The area a step points at: its element's rectangle, or its area; false when it points at none.
inline bool stepTarget(const TutorialStep& step, platform::Rect& out) {
    if (GuiElement* e = step.findTarget()) {
        out = rectOf(e);
        return true;
    }
    const int type = step.clickType == tutorialClick::kDialog ? step.savedType : step.clickType;
    if (type == tutorialClick::kRect) {
        out = {step.rect.left, step.rect.top, step.rect.right, step.rect.bottom};
        return true;
    }
    return false;
}

/// The part of the arrow's box that its picture fills: the half and a little more next to the
/// tip (the rest of the part is clear, so that the picture turns about a point that puts the tip
/// on what it points at).
inline platform::Rect visibleArrow(const DrawnArrow& a) {
    constexpr float kFilled = 0.55f;
    platform::Rect r = a.box;
    if (std::fabs(a.towards.y) > std::fabs(a.towards.x)) {
        const int reach = int(float(r.bottom - r.top) * kFilled);
        if (a.towards.y > 0.f)
            r.top = int(a.tip.y) - reach;
        else
            r.bottom = int(a.tip.y) + reach;
    } else {
        const int reach = int(float(r.right - r.left) * kFilled);
        if (a.towards.x < 0.f)
            r.right = int(a.tip.x) + reach;
        else
            r.left = int(a.tip.x) - reach;
    }
    return r;
}

/// Something a step's text names, drawn on the screen: what it is and its box.
struct NamedThing {
    std::string name;
    platform::Rect box;
};

/// How close to the box an arrow's tip may stop and still touch it: the edge's own pixel and a
/// little of the picture's soft rim.
inline constexpr int kTipReach = 3;

/// What is wrong with the step as a player sees it drawn: a frame or the avatar off the screen, or
/// over what the step points at (target, the drawn box of its element or of the map object in its
/// area), over a thing its text names or over the arrow; an arrow off the screen, or one whose tip does not
/// lie on or at the edge of the target. Each fault begins with where.
inline std::vector<std::string> stepLayoutFaults(const std::vector<platform::Rect>& frames,
                                                 const std::vector<DrawnArrow>& arrows,
                                                 const platform::Rect* target,
                                                 const std::vector<NamedThing>& named, int width, int height,
                                                 const std::string& where) {
    std::vector<std::string> faults;
    for (const DrawnArrow& a : arrows) {
        if (a.box.left < 0 || a.box.top < 0 || a.box.right > width || a.box.bottom > height)
            faults.push_back(where + "the arrow " + show(a.box) + " leaves the screen");
        if (!target)
            continue;
        const bool touches =
            a.tip.x >= float(target->left - kTipReach) && a.tip.x <= float(target->right + kTipReach) &&
            a.tip.y >= float(target->top - kTipReach) && a.tip.y <= float(target->bottom + kTipReach);
        if (!touches)
            faults.push_back(where + "the arrow's tip (" + std::to_string(int(a.tip.x)) + ", " +
                             std::to_string(int(a.tip.y)) + ") does not touch what the step points at, " +
                             show(*target));
    }
    for (const platform::Rect& box : frames) {
        if (box.left < 0 || box.top < 0 || box.right > width || box.bottom > height)
            faults.push_back(where + "the box " + show(box) + " leaves the screen");
        if (target && overlaps(box, *target))
            faults.push_back(where + "the box " + show(box) + " covers what the step points at, " +
                             show(*target));
        for (const NamedThing& t : named)
            if (overlaps(box, t.box))
                faults.push_back(where + "the box " + show(box) + " covers " + t.name + " " + show(t.box));
        for (const DrawnArrow& a : arrows)
            if (overlaps(box, visibleArrow(a)))
                faults.push_back(where + "the box " + show(box) + " covers the arrow " +
                                 show(visibleArrow(a)));
    }
    return faults;
}

} // namespace e2e
