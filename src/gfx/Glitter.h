#pragma once
// Glitter: short-lived glints that appear along the edges of a rectangle or at a point, spin,
// drift, fall back a little and vanish after their 8 frames. One Glittermanager serves every
// screen; the hub owns it, the front end updates it once per frame and draws it over the screens.
//
// Random numbers come from the game's rand() in a fixed order (see each function), so a run
// draws the same glitter every time. Times are the hub's scaled frame time: paused, glitter stands
// still. Main thread only.
#include "platform/base/Types.h"

#include <cstdint>
#include <memory>
#include <vector>

class Engine;
class Textur;

/// low + rand() * (high - low) / 32767: from low to high inclusive.
double randomBetween(double low, double high);

/// One sparkle.
class Glint {
public:
    /// At (x, y), drawing random numbers in this order: size (0 to 0.5), rotation speed (-2 to 2),
    /// frame speed (0.5 to 1.5), then the colour (white, yellow or green); the frame's centre
    /// comes to lie on (x, y).
    Glint(Textur* texture, float x, float y);

    /// Advances the frame (10 frames per second at frame speed 1), the angle and the position;
    /// the glint falls back at 40 pixels per second squared and finishes once its frame passes 8.
    void update();
    void draw() const;
    bool isFinished() const { return finished; }
    /// Moves the glint to a random point on the border of the scaled rectangle.
    void placeOnBorder(float offsetX, float offsetY, int left, int top, int right, int bottom, float scaleX,
                       float scaleY, bool above);

    Engine* engine = nullptr;
    Textur* texture = nullptr;
    float scaleX = 0.f, scaleY = 0.f;
    float x = 0.f, y = 0.f;
    float velocityX = 0.f, velocityY = 0.f;
    platform::Color color = 0xFFFFFFFFu;
    platform::Rect source{0, 0, 80, 75};
    double frame = 0.0;
    double angle = 0.0;
    double rotationSpeed = 0.0;
    double frameSpeed = 1.0;
    bool finished = false;
};

/// A group of glints with its spawning rule.
class GlitterArea {
public:
    /// Mode 1: refilled after every update; mode 2: filled once, then drains; other modes create
    /// no glint.
    static constexpr int kContinuous = 1;
    static constexpr int kBurst = 2;

    /// Updates every glint and removes the finished ones; then refills in mode 1.
    void update();
    /// Adds glints evenly along the scaled rectangle's perimeter until it holds count.
    void spawn();
    void draw() const;
    bool isEmpty() const { return glints.empty(); }

    std::vector<std::unique_ptr<Glint>> glints;
    platform::Rect rect;
    float offsetX = 0.f, offsetY = 0.f;
    float scaleX = 1.f, scaleY = 1.f;
    Textur* texture = nullptr;
    std::uint32_t count = 0;
    bool rising = false;
    int mode = 0;
};

class Glittermanager {
public:
    /// Reads "Glanzpunkt.png" from the folder "Misc" through the global texture cache (kept);
    /// logs on channel 9 when there is none and goes on (glints are then drawn as nothing).
    Glittermanager();
    ~Glittermanager();
    Glittermanager(const Glittermanager&) = delete;
    Glittermanager& operator=(const Glittermanager&) = delete;

    /// An area of count glints along the rectangle (its size times the scales) placed at the
    /// offset; mode 2 creates the glints at once.
    void addGlitter(float offsetX, float offsetY, platform::Rect rect, std::uint32_t count, int mode,
                    float scaleX, float scaleY);
    /// A rising area on the 1 x 1 rectangle at (x, y); the flag has no effect.
    void addGlitterAt(float x, float y, std::uint32_t count, int mode, std::int32_t flag);
    /// A continuous area of 100 glints; they appear at the next update.
    void addContinuousGlitter(float offsetX, float offsetY, platform::Rect rect);
    /// Updates every area in order and removes those left without glints.
    void update();
    /// Draws every glint of every area, in order.
    void draw() const;

    Textur* getTexture() const { return texture; }
    const std::vector<GlitterArea>& getAreas() const { return areas; }

private:
    /// An area with this manager's picture, its glints not made yet.
    GlitterArea newArea(platform::Rect rect, float offsetX, float offsetY, std::uint32_t count,
                        int mode) const;
    /// Keeps the area last in the list; a mode 2 area makes its glints here, once.
    void keep(GlitterArea area);

    Textur* texture = nullptr;
    Engine* engine = nullptr;
    std::vector<GlitterArea> areas;
};
