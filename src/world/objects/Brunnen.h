#pragma once
// The well: the water the player pours on the fields. Each click-watering and each water input of
// a building uses one load; an empty well is refilled for 20 money (busy for its refill time). Its
// stage (from the player's upgrade cards) sets the loads it holds and the water one load gives; at
// stage 3 it waters every thirsty field and buys its own refills while the money lasts. It shows
// its loads as a stack of cans beside it. Main thread only.
#include "world/objects/Objekte.h"

class Brunnen : public Objekte {
public:
    explicit Brunnen(Level* level);
    ~Brunnen() override;

    void load(Node* entry, int firstStage, int lastStage) override;
    /// Buys a refill for 20 when empty.
    void activate() override;
    bool isHit(Mouse* mouse) override;
    std::string getTooltip() override;
    void update() override;
    void drawOverlay() override;

    void setLoads(int n);
    /// One load less; the water one load of the current stage gives.
    double useLoad();
    /// Loads left, full capacity and water per load of the current stage (0 when the data has no
    /// entry for it).
    int getLoads() const { return valueAt(loads, stage); }
    int getCapacity() const { return valueAt(capacity, stage); }
    int getWaterPerLoad() const { return valueAt(waterPerLoad, stage); }

    bool autoRefill = true;
    std::vector<int> loads;
    std::vector<int> capacity;
    std::vector<int> waterPerLoad;
    Textur* can = nullptr;
};
