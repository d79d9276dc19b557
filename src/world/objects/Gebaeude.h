#pragma once
// A production building or a building site (type 9), from its child of the catalogue's
// "Gebäude" section. This holds what loading and the click routing need: names, the stage
// animations from the first to the last stage, the costs per stage and the frame hit test;
// processing goods is not built yet, so a click does nothing. A building loaded from no node
// keeps the base defaults. Main thread only.
#include "world/objects/Objekte.h"

class Gebaeude : public Objekte {
public:
    explicit Gebaeude(Level* level);
    ~Gebaeude() override;

    void load(Node* entry, int firstStage, int lastStage) override;
    void activate() override {}
    bool isHit(Mouse* mouse) override;
    std::string getTooltip() override { return ""; }
    void update() override {}
    void drawOverlay() override {}
};
