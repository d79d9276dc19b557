#pragma once
// One item of a layered background: a texture part (still, moving through an area, turning, or
// shown on a timer) or an animation, placed in back-buffer pixels. Items are made and owned by
// their Background; the texture part belongs to the background's texture manager.
// Main thread only.
#include "platform/base/Types.h"

#include <memory>
#include <string>

class Animation;
class Textur;

class BackgroundItem {
public:
    /// A texture item (the texture may be null: it draws nothing).
    explicit BackgroundItem(Textur* texture);
    /// An animation item; it owns the animation (a copy from the background's store).
    explicit BackgroundItem(std::unique_ptr<Animation> animation);
    ~BackgroundItem();
    BackgroundItem(const BackgroundItem&) = delete;
    BackgroundItem& operator=(const BackgroundItem&) = delete;

    /// One frame with the scaled frame time dt: timers, turning, moving and re-entering.
    void update(double dt);
    /// Draws the item with the modulate colour (see the item kinds in Background.h).
    void draw(platform::Color colour);
    /// Stores the speed bounds, draws the velocities, sets mode 1 and puts the item at the edge
    /// of its area that it enters from.
    void startMove(float xLow, float yLow, float xHigh, float yHigh);
    /// The entry rule: x at the area's left edge for a rightward velocity, else its right edge;
    /// y at the top for a downward (or zero) velocity, else the bottom.
    void enterArea(float vx, float vy);
    /// (trunc x, trunc y, trunc(x + w * scale x), trunc(y + h * scale y)) with the image's size.
    platform::Rect getRect() const;
    /// The size of what is drawn: the texture part's, or the current frame's source rectangle
    /// for an animation item (0 x 0 with neither).
    platform::Vec2 imageSize() const;

    Textur* texture = nullptr;
    std::unique_ptr<Animation> animation;
    /// 0 still, 1 moving, 2 turning.
    int mode = 0;
    float x = 0.f;
    float y = 0.f;
    float scaleX = 1.f;
    float scaleY = 1.f;
    bool placed = false;
    bool turning = false;
    bool visible = true;
    /// Degrees per second (mode 2) and the angle in degrees.
    double turnSpeed = 0.0;
    double angle = 0.0;
    platform::Rect area{};
    /// Seconds; counts down. The range the timer is drawn from.
    float timer = 0.f;
    float timerHigh = 0.f;
    float timerLow = 0.f;
    /// Showing time in seconds; 0 shows the item at all times.
    float stay = 0.f;
    /// Pixels per second (mode 1) and the bounds they are drawn from.
    float velocityX = 0.f;
    float velocityY = 0.f;
    float xSpeedHigh = 0.f;
    float ySpeedHigh = 0.f;
    float xSpeedLow = 0.f;
    float ySpeedLow = 0.f;
    /// The name of the item's node: the unlock name.
    std::string name;
};
