#pragma once
// Goods: one unit of a raw material or product (Rohstoff), and the level's prototypes of every
// kind from "Rohstoffe.cfg" that hand out new items by kind name (RohstoffManager). An item lies
// on the map until it is clicked into the storehouse or its stay time runs out (it blinks for
// its last 10 seconds), glides into a building, rides on the market vehicle or is offered for
// purchase. The kind "Wasser" stands for one load of the well.
//
// A kind renamed in the goods file keeps its former names in an "Alte_Namen" list of its entry
// (ignored by the prototype itself), so that a running level saved under a former name is
// restored under the present one (presentName).
//
// An item belongs to whoever holds it: the Level's goods list, the storehouse, the vehicle or the
// purchasable goods. Main thread only.
#include "core/FormerNames.h"
#include "world/objects/Objekte.h"

class Rohstoff : public Objekte {
public:
    /// A prototype with the defaults: count 1, stay time 20 s, value 10, hop on.
    explicit Rohstoff(Level* level);
    /// A new item of the prototype's kind: its count, value, stay time, animations and scale.
    Rohstoff(const Rohstoff& prototype, Level* level);
    ~Rohstoff() override;

    void load(Node* entry, int firstStage, int lastStage) override;
    void activate() override {}
    /// The mouse strictly inside the item's scaled frame.
    bool isHit(Mouse* mouse) override;
    std::string getTooltip() override { return ""; }
    void update() override;
    void drawOverlay() override {}

    /// The item's rectangle touches or overlaps the given one.
    bool hitRect(int left, int top, int right, int bottom) const;
    Rohstoff* clone() const;

    int count = 1;
    float stayTime = 20.f;
    float blinkPhase = 1.f;
    bool vanishing = false;
    int value = 10;
};

class RohstoffManager {
public:
    explicit RohstoffManager(Level* level);
    ~RohstoffManager();
    RohstoffManager(const RohstoffManager&) = delete;
    RohstoffManager& operator=(const RohstoffManager&) = delete;

    /// One prototype per child of the root, in file order (nothing for a null root).
    void load(const Node* root);
    /// The first prototype of that name (exact), still the manager's; null when none.
    Rohstoff* findRohstoff(const std::string& name) const;
    /// A new item copied from the last prototype of that name (a later entry of the goods file
    /// stands for the kind's new items), owned by the caller; null (and logged) when none.
    Rohstoff* getRohstoff(const std::string& name) const;
    /// The present name of the kind a saved level names: the name itself when a prototype has
    /// it, otherwise the first kind whose "Alte_Namen" lists it, otherwise the name unchanged (so
    /// that getRohstoff reports it as it reports any unknown kind).
    std::string presentName(const std::string& savedName) const;
    std::vector<Rohstoff*> getPrototypes() const;
    void clear();

private:
    Engine* engine = nullptr;
    Level* level = nullptr;
    std::vector<std::unique_ptr<Rohstoff>> prototypes;
    /// The kinds' present names and the former names their entries list, the first claim kept.
    FormerNames names;
};
