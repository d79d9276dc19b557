#pragma once
// What the tutorial overlay draws, written down: the overlay's own painter on the canvas records
// every frame it draws, where the avatar stands and where each arrow's tip is, so the layout checks
// can test them as a player sees them: against the screen's edges, the drawn things the steps
// point at and the things their texts name.
#include "e2e/ScreenRects.h"
#include "gfx/Canvas.h"
#include "gfx/Textur.h"
#include "ui/GUIDrawKlasse.h"
#include "ui/GuiElement.h"
#include "ui/TutorialManager.h"
#include "ui/TutorialPainter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

/// An arrow as the overlay draws it: the box of its picture's visible pixels on the screen, the
/// point of its tip and the way it points (a unit vector).
struct DrawnArrow {
    platform::Rect box;
    platform::Vec2 tip;
    platform::Vec2 towards;
};

/// What the arrow part shows, in the part's own pixels: the box of its visible texels (alpha 64
/// or more) and its tip, the middle of the visible texels furthest to the left (the art points
/// left). Without readable texels, the whole part with the tip on the middle of its left edge.
struct ArrowArt {
    platform::Rect visible;
    platform::Vec2 tip;
};
inline ArrowArt arrowArt(const Textur& part) {
    const platform::Rect r = part.getRect();
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    ArrowArt art{{0, 0, w, h}, {0.f, float(h) / 2.f}};
    int left = w, top = h, right = -1, bottom = -1;
    int tipX = w, tipSum = 0, tipCount = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (part.alphaAt(r.left + x, r.top + y) < 64)
                continue;
            left = std::min(left, x);
            top = std::min(top, y);
            right = std::max(right, x + 1);
            bottom = std::max(bottom, y + 1);
            if (x < tipX) {
                tipX = x;
                tipSum = 0;
                tipCount = 0;
            }
            if (x == tipX) {
                tipSum += y;
                ++tipCount;
            }
        }
    if (tipCount > 0)
        art = {{left, top, right, bottom}, {float(tipX), float(tipSum) / float(tipCount) + 0.5f}};
    return art;
}

/// The arrow part drawn with that scale, rotation centre, angle (a multiple of a quarter turn) and
/// position.
inline DrawnArrow arrowAt(const Textur& part, platform::Vec2 scale, platform::Vec2 centre, double angle,
                          platform::Vec2 position) {
    const ArrowArt art = arrowArt(part);
    const float c = float(std::cos(angle));
    const float s = float(std::sin(angle));
    const float cx = position.x + centre.x;
    const float cy = position.y + centre.y;
    // A point of the picture (in the part's pixels) on the screen.
    auto placed = [&](float px, float py) {
        const float dx = px * scale.x - centre.x;
        const float dy = py * scale.y - centre.y;
        return platform::Vec2{cx + dx * c - dy * s, cy + dx * s + dy * c};
    };
    const platform::Vec2 a = placed(float(art.visible.left), float(art.visible.top));
    const platform::Vec2 b = placed(float(art.visible.right), float(art.visible.bottom));
    DrawnArrow d;
    d.box = {int(std::floor(std::min(a.x, b.x))), int(std::floor(std::min(a.y, b.y))),
             int(std::ceil(std::max(a.x, b.x))), int(std::ceil(std::max(a.y, b.y)))};
    d.tip = placed(art.tip.x, art.tip.y);
    d.towards = {-c, -s};
    return d;
}

/// The pixels something draws on the screen by itself (a GUI element with its children, a level
/// marker): what a player sees of it, its words and pictures, without what lies behind it.
struct DrawnPixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> on;
    /// The box around them; empty when nothing is drawn.
    platform::Rect box{};

    bool empty() const { return box.right <= box.left; }
    /// Whether a drawn pixel lies within reach pixels of the point (a pixel's middle counts).
    bool near(platform::Vec2 p, int reach) const {
        const int x0 = std::max(0, int(std::floor(p.x)) - reach - 1);
        const int x1 = std::min(width - 1, int(std::floor(p.x)) + reach + 1);
        const int y0 = std::max(0, int(std::floor(p.y)) - reach - 1);
        const int y1 = std::min(height - 1, int(std::floor(p.y)) + reach + 1);
        const float r2 = float(reach) * float(reach);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                if (!on[std::size_t(y) * std::size_t(width) + std::size_t(x)])
                    continue;
                // The nearest point of the pixel's square to p.
                const float dx = std::max({float(x) - p.x, 0.f, p.x - float(x + 1)});
                const float dy = std::max({float(y) - p.y, 0.f, p.y - float(y + 1)});
                if (dx * dx + dy * dy <= r2)
                    return true;
            }
        return false;
    }
};

/// What draw() puts on the screen, found by drawing it once over black and once over white: a
/// pixel that is not the clear colour in either frame is drawn (faint text rims and shadows
/// included, barely visible fades of 8 or less in every channel left out).
inline DrawnPixels drawnPixels(Canvas& canvas, const std::function<void()>& draw) {
    std::vector<std::uint32_t> onBlack, onWhite;
    int w = 0, h = 0;
    canvas.beginFrame(0xFF000000u);
    draw();
    canvas.endFrameUnshown();
    const bool blackRead = canvas.readBackBuffer(onBlack, w, h);
    canvas.beginFrame(0xFFFFFFFFu);
    draw();
    canvas.endFrameUnshown();
    const bool whiteRead = canvas.readBackBuffer(onWhite, w, h);
    DrawnPixels d;
    if (!blackRead || !whiteRead || onBlack.size() != onWhite.size() ||
        onBlack.size() != std::size_t(w) * std::size_t(h))
        return d;
    d.width = w;
    d.height = h;
    d.on.assign(onBlack.size(), 0);
    auto differs = [](std::uint32_t a, std::uint32_t b) {
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(int((a >> shift) & 0xFFu) - int((b >> shift) & 0xFFu)) > 8)
                return true;
        return false;
    };
    int left = w, top = h, right = 0, bottom = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(x);
            if (!differs(onBlack[i], 0xFF000000u) && !differs(onWhite[i], 0xFFFFFFFFu))
                continue;
            d.on[i] = 1;
            left = std::min(left, x);
            top = std::min(top, y);
            right = std::max(right, x + 1);
            bottom = std::max(bottom, y + 1);
        }
    if (right > left)
        d.box = {left, top, right, bottom};
    return d;
}

/// What the element draws, with its children.
inline DrawnPixels drawnPixels(Canvas& canvas, GuiElement& element) {
    return drawnPixels(canvas, [&element] { element.draw(); });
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

/// How many even steps the swing is looked at in, from one end to the other.
inline constexpr int kSwingSteps = 10;

/// The arrow of the current step at every point of its swing a player sees, as the overlay draws
/// it (its path is an even tween between two ends): kSwingSteps + 1 arrows from the far end to the
/// near end (the end that lies further along the way it points), both ends included.
inline std::vector<DrawnArrow> swingOf(const TutorialManager& overlay, const TutorialStep& step) {
    const Textur* part = overlay.getArrow();
    if (!part || !overlay.showsArrow())
        return {};
    const platform::Rect r = part->getRect();
    const platform::Vec2 centre{float(r.right - r.left) / 4.f, float(r.bottom - r.top) / 4.f};
    const double angle = step.dir * (3.141592653589793 / 2.0);
    const Tween& path = overlay.getArrowPath();
    platform::Vec2 from = path.start;
    platform::Vec2 to = path.target;
    const DrawnArrow a = arrowAt(*part, {0.5f, 0.5f}, centre, angle, from);
    const DrawnArrow b = arrowAt(*part, {0.5f, 0.5f}, centre, angle, to);
    if ((b.tip.x - a.tip.x) * a.towards.x + (b.tip.y - a.tip.y) * a.towards.y < 0.f)
        std::swap(from, to);
    std::vector<DrawnArrow> swing;
    for (int i = 0; i <= kSwingSteps; ++i) {
        const float t = float(i) / float(kSwingSteps);
        swing.push_back(arrowAt(*part, {0.5f, 0.5f}, centre, angle,
                                {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t}));
    }
    return swing;
}

/// The element a click at the point reaches, found as the screen's own mouse test finds it (the
/// highest visible window first, its deepest clickable element), without moving its hover; null
/// over no element.
inline GuiElement* elementAt(const GUIDrawKlasse& screen, platform::Vec2 p) {
    for (int i = screen.getWindowCount() - 1; i >= 0; --i) {
        GuiElement* root = screen.getWindow(i);
        if (!root || !screen.isWindowVisible(i))
            continue;
        GuiElement* hit = root->hitTest(int(p.x), int(p.y), false);
        if (hit && hit->getDesc().alpha > 0.f)
            return hit;
    }
    return nullptr;
}

/// Whether the element is e or lies inside it.
inline bool isWithin(const GuiElement* element, const GuiElement* e) {
    for (const GuiElement* x = element; x; x = x->getParent())
        if (x == e)
            return true;
    return false;
}

/// What a click at a point of the screen reaches, by the game's own hit tests: whether it is on
/// what the step points at, whether it at least touches that thing's outline (within kTipReach
/// pixels), and the names of the other clickable things there.
struct ClickLook {
    bool onTarget = false;
    bool touchesTarget = false;
    std::vector<std::string> others;
};

/// What is wrong with the arrow's swing as a player reads it. The rule: wherever the arrow stands
/// in its swing, a click at its tip lands on the thing the step points at and on no other
/// clickable thing; the one leeway is the near end, where the tip may stop in the gap just short of
/// the thing, within kTipReach pixels of its outline, while nothing else lies under it. A tip over
/// another field, building, marker or element, or over the gap or channel between two things
/// (anywhere but right at the target's outline at the near end), is a fault. At most one fault,
/// naming every point of the swing that breaks the rule; it begins with where.
inline std::vector<std::string> swingFaults(const std::vector<DrawnArrow>& swing,
                                            const std::function<ClickLook(platform::Vec2)>& look,
                                            const std::string& where) {
    std::string wrong;
    for (std::size_t i = 0; i < swing.size(); ++i) {
        const platform::Vec2 tip = swing[i].tip;
        const ClickLook seen = look(tip);
        const bool nearEnd = i + 1 == swing.size();
        std::string what;
        if (!seen.others.empty()) {
            what = "on";
            for (const std::string& o : seen.others)
                what += " " + o;
        } else if (!seen.onTarget && !(nearEnd && seen.touchesTarget))
            what = seen.touchesTarget ? "only at the edge of it" : "off it";
        if (what.empty())
            continue;
        std::ostringstream at;
        at << (wrong.empty() ? "" : "; ")
           << (i == 0    ? "far end "
               : nearEnd ? "near end "
                         : "")
           << "(" << int(tip.x) << ", " << int(tip.y) << ") " << what;
        wrong += at.str();
    }
    if (wrong.empty())
        return {};
    return {where + "the arrow's tip does not stay on what the step points at over its swing: " + wrong};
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

/// The part of the screen the arrow's picture covers.
inline platform::Rect visibleArrow(const DrawnArrow& a) {
    return a.box;
}

/// Something a step's text names, drawn on the screen: what it is and its box.
struct NamedThing {
    std::string name;
    platform::Rect box;
};

/// How close to the box an arrow's tip may stop and still touch it: the edge's own pixel and a
/// little of the picture's soft rim.
inline constexpr int kTipReach = 3;

/// What a step points at as a player sees it: the box around it and, when known, its drawn pixels
/// (an element's words and pictures, a marker's picture).
struct StepTarget {
    platform::Rect box{};
    DrawnPixels pixels;
};

/// Whether the arrow's tip lies on what it points at or within kTipReach pixels of it: of its
/// drawn pixels when they are known, else of its box.
inline bool tipTouches(const DrawnArrow& a, const StepTarget& target) {
    if (!target.pixels.empty())
        return target.pixels.near(a.tip, kTipReach);
    const platform::Rect& r = target.box;
    return a.tip.x >= float(r.left - kTipReach) && a.tip.x <= float(r.right + kTipReach) &&
           a.tip.y >= float(r.top - kTipReach) && a.tip.y <= float(r.bottom + kTipReach);
}

/// What is wrong with the step as a player sees it drawn: a frame or the avatar off the screen, or
/// over what the step points at (the box of its drawn pixels), over a thing its text names or over
/// the arrow; an arrow off the screen, over a thing the text names (other than the one it points
/// at), or one whose tip does not lie on or right at what the step points at. Each fault begins
/// with where.
inline std::vector<std::string> stepLayoutFaults(const std::vector<platform::Rect>& frames,
                                                 const std::vector<DrawnArrow>& arrows,
                                                 const StepTarget* target,
                                                 const std::vector<NamedThing>& named, int width, int height,
                                                 const std::string& where) {
    std::vector<std::string> faults;
    for (const DrawnArrow& a : arrows) {
        if (a.box.left < 0 || a.box.top < 0 || a.box.right > width || a.box.bottom > height)
            faults.push_back(where + "the arrow " + show(a.box) + " leaves the screen");
        for (const NamedThing& t : named)
            if (overlaps(a.box, t.box) && !(target && overlaps(t.box, target->box)))
                faults.push_back(where + "the arrow " + show(a.box) + " covers " + t.name + " " +
                                 show(t.box));
        if (target && !tipTouches(a, *target))
            faults.push_back(where + "the arrow's tip (" + std::to_string(int(a.tip.x)) + ", " +
                             std::to_string(int(a.tip.y)) +
                             ") does not touch what the step points at, drawn in " + show(target->box));
    }
    for (const platform::Rect& box : frames) {
        if (box.left < 0 || box.top < 0 || box.right > width || box.bottom > height)
            faults.push_back(where + "the box " + show(box) + " leaves the screen");
        if (target && overlaps(box, target->box))
            faults.push_back(where + "the box " + show(box) + " covers what the step points at, " +
                             show(target->box));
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
