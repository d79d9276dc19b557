#pragma once
// A decoration of the map. The level keeps "Deko.cfg" but makes no decorations from it yet; the
// class stands for the kind of map object the Level lists and deletes. Main thread only.
#include "world/objects/Objekte.h"

class Deko : public Objekte {
public:
    explicit Deko(Level* level) : Objekte(level) { objektTyp = kTypDeko; }
    void load(Node*, int, int) override {}
    void activate() override {}
    bool isHit(Mouse*) override { return false; }
    std::string getTooltip() override { return ""; }
    void update() override {}
    void drawOverlay() override {}
};
