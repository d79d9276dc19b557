#pragma once
// A field of the level's map: an area given as a polygon ("Punkte" of its entry in
// "Felder.cfg") on which one kind of plant is sown, watered and harvested. It draws a red glow
// along its outline while the mouse is over it, water drops after watering and a hint picture
// above it when its plants need attention or are ready; harvesting a grown field (2 s) leaves one
// goods item in its middle, plowing a withered one (5 s) leaves nothing.
//
// The Level owns its fields (in file order: the index in the saved game); a field owns its
// plants, which also stand in the Level's draw list. Main thread only.
#include "world/objects/Objekte.h"

class Pflanze;
class Poly;

/// One falling water drop.
struct Tropfen {
    float alpha = 255.f;
    Textur* picture = nullptr;
    float x = 0.f;
    float y = 0.f;
    float vx = 0.f;
    float vy = 0.f;

    /// Moves by the velocity and fades by 128 per second.
    void update(double dt);
};

class Feld : public Objekte {
public:
    /// Builds the field from its entry (the node name is its name), loads its pictures and puts it
    /// at the top-left corner of its polygon's bounds. An entry with fewer than three points is
    /// logged and leaves a field without area.
    Feld(Node* entry, Level* level);
    ~Feld() override;

    platform::Vec2 getAnchor() override;
    void load(Node* entry, int firstStage, int lastStage) override;
    void activate() override {}
    bool isHit(Mouse* mouse) override;
    std::string getTooltip() override;
    void update() override;
    void drawOverlay() override;

    Pflanze* getFirstPflanze() const { return plants.empty() ? nullptr : plants.front(); }
    std::vector<Pflanze*> getPflanzen() const { return plants; }
    bool isHarvestable() const;
    bool needsWater() const;
    /// Most plants one field holds: more are not told apart on the map, and each costs a step and
    /// a draw every frame.
    static constexpr int kMaxPflanzen = 1000;

    /// Sows "Anzahl" plants (50 without; clamped to 0 ... kMaxPflanzen, logged) of the entry at
    /// random points; false on a field that has plants or no area.
    bool sow(Node* plantEntry);
    /// Puts an existing plant (the field owns it from then on) at a random point. False, and the
    /// caller keeps the plant, when the field already holds kMaxPflanzen.
    bool addPflanze(Pflanze* plant);
    /// Waters every plant and starts 20 drops.
    void water(double amount);
    /// Takes the amount of water from every plant (an animal eating, a whirlwind drying), without
    /// drops.
    void drain(double amount);
    /// Whether the point lies inside the field's area (never for a field without area).
    bool covers(platform::Vec2 p) const;
    void startHarvest();
    void finishHarvest();

    Poly* getPoly() const { return poly.get(); }
    const std::vector<Tropfen*>& getDrops() const { return drops; }
    int getDropsToCome() const { return dropsToCome; }

    bool hovered = false;

protected:
    platform::Rect getAreaBounds() const override;

private:
    std::unique_ptr<Poly> poly;
    std::vector<Pflanze*> plants;
    Textur* dropPictures[3] = {nullptr, nullptr, nullptr};
    Textur* hintTut = nullptr;
    Textur* hintTut2 = nullptr;
    std::vector<Tropfen*> drops;
    float dropTimer = 0.f;
    int dropsToCome = 0;
};
