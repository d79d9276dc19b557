#pragma once
// The line object: strips of wide, optionally antialiased line segments drawn straight onto the
// device's current render target, outside any sprite batch.
//
// Geometry, in target pixels with pixel centres at integer coordinates (as pre-transformed
// triangles): every segment of a strip is a quad of the line's width centred on the segment, its
// ends cut square at the segment's points. Where two segments of a strip meet (and where a strip
// ends on its own first point), a disc of the line's width fills the joint so that corners close
// without notches. The strip is drawn as one coverage mask: a pixel covered by two segments (a
// joint, or a strip crossing itself) is blended once, with the larger coverage, so joints never
// show a doubled alpha.
//
// Antialiasing: on, each pixel's coverage falls off linearly over one pixel across every edge
// (centre exactly on an edge: one half); off, a pixel is covered when its centre lies inside.
// The colour's alpha times the coverage gives the alpha with which the colour is blended over the
// target (out = src * a + dst * (1 - a) on all four channels), whatever the device's blend states.
//
// Headless backend: every strip is also recorded (headlessLineDraws) and then rasterised like any
// other drawing. Main thread only; a Line must not outlive the device it was made for.
#include "platform/base/Result.h"
#include "platform/base/Types.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace platform::gpu {

class Device;

/// A strip as the headless backend records it: the points, the line's width and antialiasing
/// switch at the time of the draw, and the colour.
struct LineDrawRecord {
    std::vector<Vec2> points;
    float width = 1.f;
    bool antialias = false;
    Color color = 0;
};

class Line {
public:
    /// Makes a line object for device (not owned): width 1, antialiasing off. out receives it;
    /// E_POINTER for a null device.
    static HRESULT create(Device* device, std::unique_ptr<Line>& out);

    explicit Line(Device& device) : device_(&device) {}
    ~Line() = default;
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    /// The width of later strips in pixels; a width of 0 or less draws nothing.
    HRESULT setWidth(float width);
    float getWidth() const { return width_; }
    HRESULT setAntialias(bool on);
    bool getAntialias() const { return antialias_; }

    /// Opens a sequence of draws. kErrInvalidCall when one is open already or the device is lost
    /// (between onLostDevice and onResetDevice).
    HRESULT begin();
    /// Draws count points as one strip in colour (count - 1 segments). Outside begin/end the draw
    /// opens and closes a sequence of its own. kErrInvalidCall for null points, fewer than two
    /// points, or while the device is lost; nothing is drawn then.
    HRESULT draw(const Vec2* points, std::uint32_t count, Color color);
    /// Closes the sequence. kErrInvalidCall when none is open.
    HRESULT end();
    bool isOpen() const { return open_; }

    /// Device-loss notifications: before a reset an open sequence is closed and draws are refused
    /// until onResetDevice. Nothing is to be released: the object holds no device resource.
    void onLostDevice();
    void onResetDevice();

    Device* device() const { return device_; }

private:
    Device* device_ = nullptr;
    float width_ = 1.f;
    bool antialias_ = false;
    bool open_ = false;
    bool lost_ = false;
};

} // namespace platform::gpu
