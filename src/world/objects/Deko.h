#pragma once
// A decoration of the map (object type 3): a palm, a reed, a banner. It shows its first animation
// and now and then sways: after a random pause ("Timer") it turns slowly to a random angle
// ("Rotation") and back to upright, about the middle of its foot. It takes no clicks and has no
// tooltip. The Level makes one per child of "Deko.cfg" and steps and draws it through the base.
// Main thread only.
#include "world/objects/Objekte.h"

class Deko : public Objekte {
public:
    explicit Deko(Level* level);

    /// "Animation", "Position", "Timer", "Rotation" and "Align"; then the rotation centre at the
    /// middle of the frame's bottom edge.
    void load(Node* entry, int firstStage, int lastStage) override;
    void activate() override {}
    bool isHit(Mouse*) override { return false; }
    std::string getTooltip() override { return ""; }
    /// The sway: pause, out to the target angle, back to exactly upright.
    void update() override;
    void drawOverlay() override {}

    bool isSwaying() const { return swaying; }
    float getTargetAngle() const { return targetAngle; }
    float getTurnSpeed() const { return turnSpeed; }

    float pauseMin = 0.f;
    float pauseMax = 0.f;
    float pauseLeft = 0.f;
    float angleMin = 0.f;
    float angleMax = 0.f;
    float targetAngle = 0.f;
    /// Degrees per second.
    float turnSpeed = 0.f;
    bool swaying = false;
};
