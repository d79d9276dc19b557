#pragma once
// What the tutorial overlay draws, written down: the overlay's own painter on the canvas records
// every frame it draws and where the avatar stands, so the layout checks can test them against the
// screen's edges and the elements and areas the steps point at.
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

/// The overlay's own painter on the canvas, with every frame it draws (and the avatar) written down.
class FrameRecorder final : public TutorialPainter {
public:
    void stretchPart(const Textur* part, const platform::Rect& target, platform::Color colour) override {
        real->stretchPart(part, target, colour);
    }
    void drawPart(const Textur* part, platform::Vec2 scale, platform::Vec2 centre, double angle,
                  platform::Vec2 position, platform::Color colour) override {
        if (part && part == arrow) { // half size, turned about its middle
            const platform::Rect r = part->getRect();
            const float w = float(r.right - r.left) * scale.x;
            const float h = float(r.bottom - r.top) * scale.y;
            const bool turned = int(std::lround(angle / 1.5707963267948966)) % 2 != 0;
            const float cx = position.x + centre.x;
            const float cy = position.y + centre.y;
            const float hw = (turned ? h : w) / 2.f;
            const float hh = (turned ? w : h) / 2.f;
            arrows.push_back({int(cx - hw), int(cy - hh), int(cx + hw), int(cy + hh)});
        }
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
    /// Where each arrow was drawn (its bounding box on the screen).
    std::vector<platform::Rect> arrows;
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

/// How far apart two rectangles lie: 0 when they touch or overlap.
inline int gapBetween(const platform::Rect& a, const platform::Rect& b) {
    const int dx = std::max({0, b.left - a.right, a.left - b.right});
    const int dy = std::max({0, b.top - a.bottom, a.top - b.bottom});
    return std::max(dx, dy);
}

/// What is wrong with the step as drawn: a frame or the avatar off the screen, or over the
/// element or area the step points at; an arrow off the screen or more than a short way from what
/// the step points at. Each fault begins with where.
inline std::vector<std::string> stepLayoutFaults(const TutorialStep& step,
                                                 const std::vector<platform::Rect>& frames, int width,
                                                 int height, const std::string& where,
                                                 const std::vector<platform::Rect>& arrows = {}) {
    constexpr int kArrowReach = 80;
    std::vector<std::string> faults;
    platform::Rect target{};
    const bool hasTarget = stepTarget(step, target);
    for (const platform::Rect& a : arrows) {
        if (a.left < 0 || a.top < 0 || a.right > width || a.bottom > height)
            faults.push_back(where + "the arrow " + show(a) + " leaves the screen");
        if (hasTarget && gapBetween(a, target) > kArrowReach)
            faults.push_back(where + "the arrow " + show(a) + " stands " +
                             std::to_string(gapBetween(a, target)) +
                             " pixels from what the step points at, " + show(target));
    }
    for (const platform::Rect& box : frames) {
        if (box.left < 0 || box.top < 0 || box.right > width || box.bottom > height)
            faults.push_back(where + "the box " + show(box) + " leaves the screen");
        if (hasTarget && overlaps(box, target))
            faults.push_back(where + "the box " + show(box) + " covers what the step points at, " +
                             show(target));
    }
    return faults;
}

} // namespace e2e
