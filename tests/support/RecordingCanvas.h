#pragma once
// A canvas that records every draw as one line of text, with a back-buffer size set by the test.
// Installed for the object's life.
#include "gfx/Canvas.h"
#include "gfx/MyPostEffectManager.h"
#include "gfx/Poly.h"
#include "platform/base/Files.h"
#include "platform/gpu/Image.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

class RecordingCanvas final : public Canvas {
public:
    RecordingCanvas(int w, int h) : width(w), height(h) { setActiveCanvas(this); }
    ~RecordingCanvas() override { setActiveCanvas(nullptr); }

    int getWidth() const override { return width; }
    int getHeight() const override { return height; }
    void beginFrame(platform::Color c) override { add("begin %08X", c); }
    void endFrame() override { add("present"); }
    void endFrameUnshown() override { add("end unshown"); }
    bool canDraw() const override { return true; }
    void clear(platform::Color c) override { add("clear %08X", c); }
    void fillRect(const platform::Rect& a, platform::Color c) override {
        add("fill %d %d %d %d %08X", a.left, a.top, a.right, a.bottom, c);
    }
    void drawSprite(const Textur* t, const platform::Rect* s, platform::Vec2 scale, platform::Vec2 p,
                    platform::Color c) override {
        if (!t)
            return;
        platform::Rect r = s ? *s : platform::Rect{};
        add("sprite %p src %d %d %d %d scale %.4f %.4f at %.2f %.2f colour %08X", static_cast<const void*>(t),
            r.left, r.top, r.right, r.bottom, double(scale.x), double(scale.y), double(p.x), double(p.y), c);
    }
    void drawFrame(const platform::Rect& a, int corner, platform::Color c, platform::Color c2) override {
        add("frame %d %d %d %d corner %d %08X %08X", a.left, a.top, a.right, a.bottom, corner, c, c2);
    }
    void drawFrame3(const platform::Rect& a, int corner, platform::Color c) override {
        add("frame3 %d %d %d %d corner %d %08X", a.left, a.top, a.right, a.bottom, corner, c);
    }
    void drawText(const std::string& font, const std::string& text, const platform::Rect& a, std::uint32_t f,
                  platform::Color c) override {
        add("text %s [%s] %d %d %d %d fmt %X %08X", font.c_str(), text.c_str(), a.left, a.top, a.right,
            a.bottom, f, c);
    }
    void drawTextOutline(const std::string& font, const std::string& text, const platform::Rect& a,
                         double radius, int dirs, int steps, std::uint32_t f, platform::Color c) override {
        add("halo %s [%s] %d %d %d %d r %.1f %d %d fmt %X %08X", font.c_str(), text.c_str(), a.left, a.top,
            a.right, a.bottom, radius, dirs, steps, f, c);
    }
    /// measurer when set; otherwise every character measures glyphWidth x glyphHeight: the longest
    /// line's width and one glyphHeight a line (lines end at '\n').
    platform::Rect measureText(const std::string& font, const std::string& text, const platform::Rect& a,
                               std::uint32_t format) override {
        if (measurer)
            return measurer(font, text, a, format);
        int longest = 0;
        int lines = 1;
        int current = 0;
        for (char ch : text) {
            if (ch == '\n') {
                ++lines;
                current = 0;
            } else if (++current > longest) {
                longest = current;
            }
        }
        return {a.left, a.top, a.left + glyphWidth * longest, a.top + glyphHeight * lines};
    }

    void drawSpriteTransformed(const Textur* t, const platform::Rect* s, platform::Vec2 scale,
                               platform::Vec2 centre, double angle, platform::Vec2 p,
                               platform::Color c) override {
        if (!t)
            return;
        platform::Rect r = s ? *s : platform::Rect{};
        add("xsprite %p src %d %d %d %d scale %.4f %.4f centre %.2f %.2f angle %.4f at %.2f %.2f colour %08X",
            static_cast<const void*>(t), r.left, r.top, r.right, r.bottom, double(scale.x), double(scale.y),
            double(centre.x), double(centre.y), angle, double(p.x), double(p.y), c);
    }
    void drawTexturInRect(const Textur* t, const platform::Rect* s, const platform::Rect& a, unsigned char h,
                          unsigned char v, platform::Color c) override {
        if (!t)
            return;
        platform::Rect r = s ? *s : platform::Rect{};
        add("inrect %p src %d %d %d %d to %d %d %d %d fit %d %d colour %08X", static_cast<const void*>(t),
            r.left, r.top, r.right, r.bottom, a.left, a.top, a.right, a.bottom, int(h), int(v), c);
    }
    void drawPolyOutline(Poly& poly, double alpha, int w, platform::Color c) override {
        const platform::Rect b = poly.getBoundingRect();
        add("poly %d points bounds %d %d %d %d alpha %.1f width %d colour %08X", poly.getCount(), b.left,
            b.top, b.right, b.bottom, alpha, w, c);
    }
    void drawThroughPostEffects(PostEffectScene& scene) override {
        add("scene begin");
        scene.drawScene();
        add("scene end");
    }
    bool readBackBuffer(std::vector<std::uint32_t>& pixels, int& w, int& h) override {
        w = width;
        h = height;
        pixels.assign(std::size_t(w) * std::size_t(h), backBufferColour);
        return true;
    }
    /// Writes the back buffer readBackBuffer reports as a PNG, as the device's canvas does.
    bool saveBackBuffer(const std::string& path) override {
        std::vector<std::uint32_t> pixels;
        int w = 0;
        int h = 0;
        std::vector<std::uint8_t> png;
        return readBackBuffer(pixels, w, h) && platform::gpu::encodePng(pixels.data(), w, h, w, false, png) &&
               platform::writeFileAtomic(
                   path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
    }

    /// The recorded lines that start with prefix.
    std::vector<std::string> linesStarting(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& l : lines)
            if (l.rfind(prefix, 0) == 0)
                out.push_back(l);
        return out;
    }
    /// A picture's pointer as the lines name it ("sprite %p ...").
    static std::string pointerText(const void* p) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%p", p);
        return buf;
    }
    /// "fmt F COLOUR" of the first of the lines that starts with prefix, or "corner N COLOUR COLOUR"
    /// of a frame, or "colour C" of a picture; empty when no line starts so.
    static std::string looksOf(const std::vector<std::string>& lines, const std::string& prefix) {
        for (const std::string& l : lines) {
            if (l.rfind(prefix, 0) != 0)
                continue;
            for (const char* mark : {" fmt ", " corner ", " colour "})
                if (const std::size_t at = l.rfind(mark); at != std::string::npos)
                    return l.substr(at + 1);
        }
        return "";
    }

    int width = 1024;
    int height = 768;
    /// The size measureText gives each character.
    int glyphWidth = 8;
    int glyphHeight = 16;
    /// Measures in place of the glyph sizes when set (a test that measures with real fonts).
    std::function<platform::Rect(const std::string&, const std::string&, const platform::Rect&,
                                 std::uint32_t)>
        measurer;
    /// What readBackBuffer reports for every pixel.
    std::uint32_t backBufferColour = 0xFF000000u;
    std::vector<std::string> lines;

private:
    template <class... A> void add(const char* fmt, A... a) {
        char buf[512];
        std::snprintf(buf, sizeof buf, fmt, a...);
        lines.emplace_back(buf);
    }
};

} // namespace testsupport
