#pragma once
// An animal of the level: a pest that eats the crops and can be caged with clicks, or livestock
// of a production building. This holds what the Level's click routing and frame step read of it
// (clicks left, the pest flag, death and fade-out); walking, eating and starving are not built
// yet: an animal stands where it was put. Main thread only.
#include "world/objects/Objekte.h"

class Tiere : public Objekte {
public:
    explicit Tiere(Level* level);
    ~Tiere() override;

    /// Name, display name, "Clicks" and "Bad" of the animal's entry.
    void load(Node* entry, int firstStage, int lastStage) override;
    /// Puts the animal at a random point of its walking area.
    void activate() override;
    bool isHit(Mouse* mouse) override;
    std::string getTooltip() override { return ""; }
    void update() override;
    void drawOverlay() override {}

    /// One click less.
    void click() { --clicksLeft; }
    /// Kills a living animal (it fades out); false when it was dead already.
    bool kill();
    bool isDead() const { return dead; }
    bool isBad() const { return bad; }
    int getClicksLeft() const { return clicksLeft; }
    void setArea(int left, int top, int right, int bottom) { area = {left, top, right, bottom}; }
    const platform::Rect& getArea() const { return area; }

    int clicksLeft = 1;
    bool bad = false;
    bool dead = false;
    platform::Rect area;
};
