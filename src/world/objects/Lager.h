#pragma once
// The storehouse: keeps the goods the player collected, up to the capacity of its stage. Goods
// clicked on the map go in; production buildings take their inputs and the market vehicle its
// cargo from it; the level's goals count what is in it. It shows every stored item shrunk into a
// box of a grid on its front; items glide into their boxes with a trail of glitter. It stands at
// a fixed place (0.38 W, 0.7096 H). Main thread only.
#include "world/objects/Objekte.h"

class Rohstoff;

class Lager : public Objekte {
public:
    explicit Lager(Level* level);
    /// Deletes every stored item.
    ~Lager() override;

    void load(Node* entry, int firstStage, int lastStage) override;
    void activate() override {}
    /// The scaled frame rectangle and an opaque pixel of the picture there.
    bool isHit(Mouse* mouse) override;
    std::string getTooltip() override;
    /// Steps every stored item and moves it towards its box.
    void update() override;
    void drawOverlay() override;

    /// The number of stored items has reached the capacity of the current stage.
    bool isFull() const;
    /// Stores the item (the storehouse owns it from then on); false when full.
    bool addRohstoff(Rohstoff* item);
    /// Takes the item out (the caller owns it again); nothing when it is not stored.
    void removeRohstoff(Rohstoff* item);
    int countRohstoff(const std::string& name) const;
    /// The storehouse's own list of stored items (not a copy).
    std::vector<Rohstoff*>* getRohstoffListe() { return &stored; }
    /// The stored items that cover the names, each at most once, with one new "Wasser" item (owned
    /// by the caller) per well load for the name "Wasser"; an empty list gives every stored item.
    std::vector<Rohstoff*> getRohstoffListe(const std::vector<std::string>& names);
    /// Whether the picture is opaque (alpha 16 or more) under the mouse.
    bool isOpaqueAt(Mouse* mouse);
    /// Moves every stored item towards its box of the grid.
    void arrangeRohstoffe();
    /// Capacity of the current stage (0 when the data has no entry for it).
    int getCapacity() const;

    Textur* box = nullptr;
    std::vector<int> capacity;

private:
    std::vector<Rohstoff*> stored;
};
