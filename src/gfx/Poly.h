#pragma once
// A closed polygon in back-buffer pixels: its outline drawn as a soft glow (the outline of a field
// on the map), the even-odd point test (hit tests, whether something stands on a field) and a
// random inner point (the spawn areas of particle effects).
//
// A Poly holds a line object of the device and takes part in device loss and reset as a
// ResetObjekt; it joins the Direct3D wrapper's reset list when one exists at construction.
// Without a device the geometry works and draw() does nothing. Immutable after construction.
// Main thread only.
#include "gfx/ResetObjekt.h"
#include "platform/base/Types.h"

#include <memory>
#include <vector>

class Engine;

namespace platform::gpu {
class Device;
class Line;
} // namespace platform::gpu

class Poly : public ResetObjekt {
public:
    /// The corners are the points in order.
    explicit Poly(std::vector<platform::Vec2> points);
    /// A circle of n corners with radius r around (cx, cy), the first corner at (cx + r, cy). A
    /// circle of 0 or fewer corners has no corners (every point is inside it).
    Poly(int n, float r, float cx, float cy);
    /// The same corners, outline and bounding rectangle, with a line object of its own.
    Poly(const Poly& other);
    Poly& operator=(const Poly&) = delete;
    /// Releases the line and leaves the reset list.
    ~Poly() override;

    void onReset() override;
    void onLostDevice() override;

    /// Left and top are the smallest corner coordinates, right and bottom the largest, each
    /// truncated toward zero; right and bottom are never below 0 (they start there), and left and
    /// top of a polygon without corners are the largest integer.
    platform::Rect getBoundingRect() const { return boundingRect; }
    /// The even-odd rule; with fewer than three corners every point is inside.
    bool isInside(float x, float y) const;
    /// A random point of the bounding rectangle that lies inside (with fewer than three corners
    /// the first one drawn). A polygon that encloses no area gives its first corner after
    /// kRandomPointAttempts tries. Writes it to out when given and returns it.
    platform::Vec2 getRandomPoint(platform::Vec2* out) const;
    /// The glow outline: five passes, widths width + 8 down to width, alpha bytes
    /// trunc(k * alpha * 0.2) for k = 1..5, in the red, green and blue of color, antialiased.
    /// Callers end the sprite batch before and begin it again after.
    void draw(double alpha, int width, platform::Color color);

    int getCount() const { return count; }
    const std::vector<platform::Vec2>& getPoints() const { return corners; }
    /// The corners followed by the first corner again (empty without corners).
    const std::vector<platform::Vec2>& getOutline() const { return outline; }

    static constexpr int kRandomPointAttempts = 1000;

private:
    void computeBoundingRect();
    void attach();
    /// The line object for the wrapper's current device (made anew when the device changed).
    platform::gpu::Line* currentLine();

    platform::Rect boundingRect;
    std::vector<platform::Vec2> corners;
    std::vector<platform::Vec2> outline;
    int count = 0;
    std::unique_ptr<platform::gpu::Line> line;
    /// The device the line was made for.
    platform::gpu::Device* lineDevice = nullptr;
    Engine* hub = nullptr;
    bool registered = false;
};
