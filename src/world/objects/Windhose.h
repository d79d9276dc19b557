#pragma once
// A whirlwind crossing the map. This holds what the Level's click routing reads of it (clicks
// left, the "Bad" flag) and its area; its path and the drying of fields are not built yet.
// Main thread only.
#include "world/objects/Objekte.h"

class Windhose : public Objekte {
public:
    explicit Windhose(Level* level);
    ~Windhose() override;

    /// "Clicks" and "Bad" of the catalogue's "Windhose" entry.
    void load(Node* entry, int firstStage, int lastStage) override;
    void activate() override;
    bool isHit(Mouse* mouse) override;
    std::string getTooltip() override;
    void update() override {}
    void drawOverlay() override {}

    void click() { --clicksLeft; }
    void setArea(int left, int top, int right, int bottom) { area = {left, top, right, bottom}; }
    int getClicksLeft() const { return clicksLeft; }
    bool isBad() const { return bad; }

    int clicksLeft = 1;
    bool bad = false;
    platform::Rect area;
};
