#pragma once
// What the texts of a frame look like to a player: a canvas that stands in front of the real one
// for a frame, draws everything through it unchanged and notes each text (font, area, placement,
// colour) and each sprite's place; and the checks made on a photographed frame with those notes:
// a text that needs more room than the area it is laid out in (so it is cut or spills out of its
// element), a text outside the screen, a sprite of a watched picture over a text, and a text whose
// colour stands out less than 4.5 : 1 (relative luminance) from what lies right around its strokes
// in the photograph.
#include "e2e/ScreenRects.h"
#include "gfx/Canvas.h"
#include "gfx/Textur.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace e2e {

struct DrawnText {
    std::string font;
    std::string text;
    platform::Rect area{};
    std::uint32_t format = 0;
    platform::Color colour = 0;
    /// The room the text needs (measureText), filled in by measureTexts while the fonts are there.
    platform::Rect fit{};
    /// Its place in the frame's drawing order.
    int order = 0;
};

struct DrawnSprite {
    const Textur* textur = nullptr;
    platform::Rect at{};
    int order = 0;
};

/// A frame drawn over what came before it (a tooltip's or a box's backing).
struct DrawnCover {
    platform::Rect at{};
    int order = 0;
};

/// Stands in front of the installed canvas while it is watching (see Watch below); forwards every
/// call and keeps the notes of the frame drawn last.
class WatchingCanvas final : public Canvas {
public:
    Canvas* inner = nullptr;
    std::vector<DrawnText> texts;
    std::vector<DrawnSprite> sprites;
    std::vector<DrawnCover> covers;

    int getWidth() const override { return inner->getWidth(); }
    int getHeight() const override { return inner->getHeight(); }
    void beginFrame(platform::Color clear) override {
        texts.clear();
        sprites.clear();
        covers.clear();
        order = 0;
        inner->beginFrame(clear);
    }
    void endFrame() override { inner->endFrame(); }
    void endFrameUnshown() override { inner->endFrameUnshown(); }
    bool canDraw() const override { return inner->canDraw(); }
    void clear(platform::Color colour) override { inner->clear(colour); }
    void fillRect(const platform::Rect& area, platform::Color colour) override {
        inner->fillRect(area, colour);
    }
    void drawSprite(const Textur* textur, const platform::Rect* source, platform::Vec2 scale,
                    platform::Vec2 position, platform::Color colour) override {
        if (textur) {
            const platform::Rect s = source ? *source : textur->getRect();
            sprites.push_back(
                {textur,
                 {int(position.x), int(position.y), int(position.x + float(s.right - s.left) * scale.x),
                  int(position.y + float(s.bottom - s.top) * scale.y)},
                 ++order});
        }
        inner->drawSprite(textur, source, scale, position, colour);
    }
    void drawFrame(const platform::Rect& area, int corner, platform::Color colour,
                   platform::Color lastColour) override {
        covers.push_back({area, ++order});
        inner->drawFrame(area, corner, colour, lastColour);
    }
    void drawFrame3(const platform::Rect& area, int corner, platform::Color colour) override {
        covers.push_back({area, ++order});
        inner->drawFrame3(area, corner, colour);
    }
    void drawText(const std::string& font, const std::string& text, const platform::Rect& area,
                  std::uint32_t format, platform::Color colour) override {
        texts.push_back({font, text, area, format, colour, {}, ++order});
        inner->drawText(font, text, area, format, colour);
    }
    void drawTextOutline(const std::string& font, const std::string& text, const platform::Rect& area,
                         double radius, int directions, int steps, std::uint32_t format,
                         platform::Color colour) override {
        inner->drawTextOutline(font, text, area, radius, directions, steps, format, colour);
    }
    platform::Rect measureText(const std::string& font, const std::string& text, const platform::Rect& area,
                               std::uint32_t format) override {
        return inner->measureText(font, text, area, format);
    }
    void drawSpriteTransformed(const Textur* textur, const platform::Rect* source, platform::Vec2 scale,
                               platform::Vec2 rotationCentre, double angle, platform::Vec2 position,
                               platform::Color colour) override {
        inner->drawSpriteTransformed(textur, source, scale, rotationCentre, angle, position, colour);
    }
    void drawTexturInRect(const Textur* textur, const platform::Rect* source, const platform::Rect& target,
                          unsigned char horizontal, unsigned char vertical, platform::Color colour) override {
        inner->drawTexturInRect(textur, source, target, horizontal, vertical, colour);
    }
    void drawPolyOutline(Poly& poly, double alpha, int width, platform::Color colour) override {
        inner->drawPolyOutline(poly, alpha, width, colour);
    }
    void drawThroughPostEffects(PostEffectScene& scene) override { inner->drawThroughPostEffects(scene); }
    bool readBackBuffer(std::vector<std::uint32_t>& pixels, int& width, int& height) override {
        return inner->readBackBuffer(pixels, width, height);
    }
    bool saveBackBuffer(const std::string& path) override { return inner->saveBackBuffer(path); }

private:
    int order = 0;
};

/// Whether a frame drawn after the item of that order lies over the rectangle.
inline bool coveredLater(const std::vector<DrawnCover>& covers, const platform::Rect& r, int order) {
    return std::any_of(covers.begin(), covers.end(),
                       [&](const DrawnCover& c) { return c.order > order && overlaps(c.at, r); });
}

/// Puts the watching canvas in front of the installed one for its lifetime.
class Watch {
public:
    explicit Watch(WatchingCanvas& w) : canvas(w), before(activeCanvas()) {
        if (before && before != &w) {
            w.inner = before;
            setActiveCanvas(&w);
        }
    }
    ~Watch() {
        if (activeCanvas() == &canvas)
            setActiveCanvas(before);
    }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

private:
    WatchingCanvas& canvas;
    Canvas* before = nullptr;
};

/// Where the sprite's picture shows on the screen: the part of its rectangle that its opaque
/// pixels (alpha 16 or more) take, the picture's own rectangle mapped onto the drawn one.
inline platform::Rect opaqueRect(const DrawnSprite& s) {
    const platform::Rect src = s.textur->getRect();
    const int w = src.right - src.left;
    const int h = src.bottom - src.top;
    int left = w, top = h, right = 0, bottom = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (s.textur->alphaAt(src.left + x, src.top + y) >= 16) {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x + 1);
                bottom = std::max(bottom, y + 1);
            }
    if (right <= left || bottom <= top || w <= 0 || h <= 0)
        return {s.at.left, s.at.top, s.at.left, s.at.top};
    const double fx = double(s.at.right - s.at.left) / double(w);
    const double fy = double(s.at.bottom - s.at.top) / double(h);
    return {s.at.left + int(left * fx), s.at.top + int(top * fy), s.at.left + int(right * fx),
            s.at.top + int(bottom * fy)};
}

/// Where a text of that fitted size lies in its area by the placement bits.
inline platform::Rect placedText(const platform::Rect& area, const platform::Rect& fit,
                                 std::uint32_t format) {
    const int w = fit.right - fit.left;
    const int h = fit.bottom - fit.top;
    int x = area.left;
    if (format & textFormat::kCenter)
        x = area.left + (area.right - area.left - w) / 2;
    else if (format & textFormat::kRight)
        x = area.right - w;
    int y = area.top;
    if (format & textFormat::kVCenter)
        y = area.top + (area.bottom - area.top - h) / 2;
    else if (format & textFormat::kBottom)
        y = area.bottom - h;
    return {x, y, x + w, y + h};
}

inline std::string showRect(const platform::Rect& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) +
           "," + std::to_string(r.bottom) + ")";
}

/// A text as a short quote for messages: its first line, cut after 40 characters.
inline std::string quoteText(const std::string& text) {
    std::string s = text.substr(0, text.find('\n'));
    if (s.size() > 40)
        s = s.substr(0, 40) + "...";
    return "\"" + s + "\"";
}

/// WCAG relative luminance of an sRGB pixel.
inline double luminance(std::uint32_t argb) {
    auto lin = [](std::uint32_t c) {
        const double v = double(c & 0xFFu) / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(argb >> 16) + 0.7152 * lin(argb >> 8) + 0.0722 * lin(argb);
}

inline double contrastRatio(double a, double b) {
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

/// Measures the room each text needs.
inline void measureTexts(Canvas& canvas, std::vector<DrawnText>& texts) {
    for (DrawnText& t : texts)
        t.fit = canvas.measureText(t.font, t.text, t.area, t.format);
}

/// A text of the frame with what the photograph shows of it.
struct TextLook {
    const DrawnText* drawn = nullptr;
    /// Where the text lies by its measured size.
    platform::Rect box{};
    /// Its contrast against what lies around its strokes; 0 when it could not be measured (too
    /// few pixels of the text's colour: covered, faded or see-through).
    double contrast = 0.0;
    /// A frame drawn later (a tooltip) lies over it.
    bool covered = false;
};

/// Looks at each measured text of the frame in a photograph of it (ARGB, width x height). The
/// strokes are the pixels of the box that carry the text's colour (each channel within 24, or more
/// for a small font); what lies around them is taken two and three pixels away from the strokes,
/// past the blended edge pixel, so a halo drawn around the text counts as its background. Texts
/// under a later frame and see-through or fading texts are not measured.
inline std::vector<TextLook> lookAtTexts(const std::vector<DrawnText>& texts,
                                         const std::vector<DrawnCover>& covers,
                                         const std::vector<std::uint32_t>& pixels, int width, int height) {
    std::vector<TextLook> out;
    for (const DrawnText& t : texts) {
        if (t.text.find_first_not_of(" \n\r\t") == std::string::npos)
            continue;
        TextLook look;
        look.drawn = &t;
        look.box = placedText(t.area, t.fit, t.format);
        look.covered = coveredLater(covers, look.box, t.order);
        if ((t.colour >> 24) >= 0xF0u && !look.covered) {
            const int x0 = std::max(0, look.box.left - 3);
            const int y0 = std::max(0, look.box.top - 3);
            const int x1 = std::min(width, look.box.right + 3);
            const int y1 = std::min(height, look.box.bottom + 3);
            const int bw = std::max(0, x1 - x0);
            const int bh = std::max(0, y1 - y0);
            auto px = [&](int x, int y) {
                return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
            };
            int tolerance = 24;
            auto near = [&](std::uint32_t p) {
                for (int s = 0; s < 24; s += 8) {
                    const int a = int((p >> s) & 0xFFu);
                    const int b = int((t.colour >> s) & 0xFFu);
                    if (std::abs(a - b) > tolerance)
                        return false;
                }
                return true;
            };
            // Strokes only inside the text's own box; the margin is for their surroundings. A small
            // font has few pixels of the full colour (its strokes are blended with the ground), so
            // the tolerance widens until enough are found.
            std::vector<char> stroke(std::size_t(bw) * std::size_t(bh), 0);
            std::vector<double> lit;
            for (; tolerance <= 96 && lit.size() < 8; tolerance *= 2) {
                std::fill(stroke.begin(), stroke.end(), 0);
                lit.clear();
                for (int y = std::max(y0, look.box.top); y < std::min(y1, look.box.bottom); ++y)
                    for (int x = std::max(x0, look.box.left); x < std::min(x1, look.box.right); ++x)
                        if (near(px(x, y))) {
                            stroke[std::size_t(y - y0) * std::size_t(bw) + std::size_t(x - x0)] = 1;
                            lit.push_back(luminance(px(x, y)));
                        }
            }
            tolerance /= 2;
            auto isStroke = [&](int x, int y) {
                return x >= x0 && y >= y0 && x < x1 && y < y1 &&
                       stroke[std::size_t(y - y0) * std::size_t(bw) + std::size_t(x - x0)];
            };
            std::vector<double> around;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) {
                    if (near(px(x, y)))
                        continue;
                    // Chebyshev distance to the nearest stroke: 2 or 3 counts.
                    int d = 4;
                    for (int dy = -3; dy <= 3 && d > 1; ++dy)
                        for (int dx = -3; dx <= 3; ++dx)
                            if (isStroke(x + dx, y + dy))
                                d = std::min(d, std::max(std::abs(dx), std::abs(dy)));
                    if (d == 2 || d == 3)
                        around.push_back(luminance(px(x, y)));
                }
            if (lit.size() >= 8 && around.size() >= 8) {
                auto median = [](std::vector<double>& v) {
                    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
                    return v[v.size() / 2];
                };
                look.contrast = contrastRatio(median(lit), median(around));
            }
        }
        out.push_back(look);
    }
    return out;
}

/// What of the looked-at texts leaves its place: more room needed than its area gives, or a box
/// outside the screen.
inline std::vector<std::string> textSlips(const std::vector<TextLook>& looks, int width, int height) {
    std::vector<std::string> out;
    for (const TextLook& l : looks) {
        const platform::Rect& a = l.drawn->area;
        const int needW = l.drawn->fit.right - l.drawn->fit.left;
        const int needH = l.drawn->fit.bottom - l.drawn->fit.top;
        if (needW > a.right - a.left || needH > a.bottom - a.top)
            out.push_back(quoteText(l.drawn->text) + " in " + l.drawn->font + " needs " +
                          std::to_string(needW) + " x " + std::to_string(needH) + " in " + showRect(a));
        else if (l.box.left < 0 || l.box.top < 0 || l.box.right > width || l.box.bottom > height)
            out.push_back(quoteText(l.drawn->text) + " " + showRect(l.box) + " leaves the screen");
    }
    return out;
}

/// The texts below 4.5 : 1.
inline std::vector<std::string> faintTexts(const std::vector<TextLook>& looks) {
    std::vector<std::string> out;
    for (const TextLook& l : looks)
        if (l.contrast > 0.0 && l.contrast < 4.5) {
            char figure[16];
            std::snprintf(figure, sizeof figure, "%.2f", l.contrast);
            out.push_back(quoteText(l.drawn->text) + " " + showRect(l.box) + " contrast " + figure);
        }
    return out;
}

/// Sprites of the watched pictures that lie over a text's box (or under it); a sprite or a text
/// that a later frame covers is left out.
inline std::vector<std::string> spritesOverTexts(const std::vector<TextLook>& looks,
                                                 const std::vector<DrawnSprite>& sprites,
                                                 const std::vector<DrawnCover>& covers,
                                                 const std::vector<const Textur*>& watched) {
    std::vector<std::string> out;
    for (const DrawnSprite& s : sprites) {
        if (std::find(watched.begin(), watched.end(), s.textur) == watched.end() ||
            coveredLater(covers, s.at, s.order))
            continue;
        for (const TextLook& l : looks)
            if (!l.covered && overlaps(s.at, l.box))
                out.push_back("a mark " + showRect(s.at) + " over " + quoteText(l.drawn->text) + " " +
                              showRect(l.box));
    }
    return out;
}

} // namespace e2e
