#pragma once
// A plant on a field: papyrus, sugar cane or maize, an entry of the object catalogue. It grows
// through its growth-stage pictures over its growth time, uses one unit of water per second of
// stepped time, is tinted towards a dry yellow as the water runs low and withers when the water
// falls below zero. Its position is its foot point (the middle of the picture's bottom edge).
//
// Plants belong to their field and stand in the Level's draw list. Main thread only.
#include "world/objects/Objekte.h"

class Pflanze : public Objekte {
public:
    /// Base part, invisible to the base drawing, and a random mirroring and scale.
    explicit Pflanze(Level* level);
    ~Pflanze() override;

    platform::Vec2 getAnchor() override;
    void load(Node* entry, int firstStage, int lastStage) override;
    void activate() override {}
    bool isHit(Mouse*) override { return false; }
    std::string getTooltip() override;
    void update() override;
    void drawOverlay() override;

    void addWater(double amount) { water = float(water + amount); }
    bool needsWater() const { return waterRatio() < 0.75; }
    bool needsAttention() const { return withered || waterRatio() < 0.3; }
    /// The growth time has passed (a growth time of 0 counts as grown).
    bool isFullGrown() const { return remainingGrowth < 0.f || growthTime <= 0.f; }
    bool isWithered() const { return withered; }
    /// Water over need; 1 for a need of 0.
    double waterRatio() const { return waterNeed > 0.f ? double(water) / double(waterNeed) : 1.0; }
    /// The plant's node for the saved game: "WASSER" and "WACHSTUM".
    std::unique_ptr<Node> save() const;

    std::unique_ptr<Animation> witheredLook;
    bool withered = false;
    /// Set while its field harvests it: it neither grows, dries nor withers any more.
    bool harvesting = false;
    float water = 0.f;
    float waterNeed = 0.f;
    float remainingGrowth = 0.f;
    float growthTime = 0.f;

private:
    /// The tint of the water state with the plant's alpha.
    platform::Color tint(unsigned alphaByte) const;
    void drawPlantFrame(const Animation* animation, platform::Color colour) const;
};
