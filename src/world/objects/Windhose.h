#pragma once
// The whirlwind: a funnel of sand particles (WindhoseDebris) that wanders over the fields in the
// eight directions of world/objects/Richtung.h and dries the plants of the first field it stands
// on. Each click makes it slower and thinner (up to 100 particles times clicks left / clicks
// total); when no click is left it stands still, its particles fade, and one more click inside
// them removes it. The position is the foot of the funnel; it has no animations.
//
// The Level constructs, loads (the catalogue's "Windhose" entry), gives the area, activates,
// steps, draws, clicks and removes it. Main thread only.
#include "world/objects/Objekte.h"
#include "world/objects/WindhoseDebris.h"

#include <memory>
#include <vector>

class Windhose : public Objekte {
public:
    explicit Windhose(Level* level);
    ~Windhose() override;

    /// Every particle texture and its ten trail points.
    void draw() override;
    /// "TEXTUR", "Clicks", "Speed", "Bad" and "Sound" (the stage numbers are ignored). A "Clicks"
    /// total of 0 or less counts as 1 (logged): speed and particle limit divide by it.
    void load(Node* entry, int firstStage, int lastStage) override;
    /// A random direction, point of the area and speed; the first particle and the sound.
    void activate() override;
    /// The mouse strictly inside the bounding rectangle of the particles' points.
    bool isHit(Mouse* mouse) override;
    /// The text of "WINDHOSE".
    std::string getTooltip() override;
    /// Particles, new particles, moving, drying the field under it.
    void update() override;
    void drawOverlay() override {}

    // ---- the steps of update
    /// Moves by the direction's step (clamped to the area) and turns at a border.
    void move();
    void spawnDebris();
    bool isAtBorder() const;
    int getRichtung();

    /// One click less.
    void click() { clicksLeft -= 1.f; }
    void setArea(int left, int top, int right, int bottom) { area = {left, top, right, bottom}; }
    const platform::Rect& getArea() const { return area; }
    float getClicksLeft() const { return clicksLeft; }
    float getClicksTotal() const { return clicksTotal; }
    bool isBad() const { return bad; }
    int getRichtungIndex() const { return richtungIndex; }
    double getSpeed() const { return speed; }
    const std::vector<std::unique_ptr<WindhoseDebris>>& getDebris() const { return debris; }

    Textur* texture = nullptr;
    platform::Rect area;
    int richtungIndex = 0;
    bool bad = true;
    double debrisTimer = 0.0;
    double speed = 0.0;
    double speedTo = 0.0;
    double speedFrom = 0.0;
    float clicksLeft = 0.f;
    float clicksTotal = 0.f;
    std::vector<std::unique_ptr<WindhoseDebris>> debris;
};
