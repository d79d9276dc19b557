#pragma once
// The market vehicle. A click on it while idle opens the market window; the Level then puts the
// sale on board (sendRoller) and the purchase (buyItems) and activates it: it is away for its
// trip time ("Dauer"), its animation driving off and back. When the time is over it plays its
// arriving animation from the left edge, the sale money is credited and the bought goods are
// dropped beside it. While idle it plays an idle animation every 4 to 8 seconds.
//
// The arriving and idle animations belong to the Level's animation store; while one stands in for
// the normal animation the vehicle keeps the normal one aside and always puts it back, also when
// it is destroyed. Bought goods belong to the vehicle until they are dropped. Main thread only.
#include "world/objects/Objekte.h"

class Rohstoff;

class Roller : public Objekte {
public:
    explicit Roller(Level* level);
    /// Puts a borrowed animation back and deletes the goods still on board.
    ~Roller() override;

    void load(Node* entry, int firstStage, int lastStage) override;
    /// Starts (or restarts) a trip.
    void activate() override;
    bool isHit(Mouse* mouse) override;
    std::string getTooltip() override;
    void update() override;
    void drawOverlay() override {}

    /// Swaps the idle animation in.
    void startIdle();
    /// Puts count - 1 new items of the purchasable item's kind on board; always true.
    bool addBought(const Rohstoff* item);
    /// "Stacks" (true) or "Speicher" (false) of the current stage; 0 where the data has none.
    int getCapacity(bool stacks) const;
    void setCargoNames(std::vector<std::string> names) { cargoNames = std::move(names); }
    std::vector<std::string> getCargoNames() const { return cargoNames; }
    /// The goods bought and not yet delivered (still the vehicle's).
    const std::vector<Rohstoff*>& getBoughtGoods() const { return bought; }
    /// Whether an arriving or idle animation stands in for the normal one.
    bool isSwapped() const { return savedAnimation != nullptr; }

    std::vector<Animation*> arriving;
    std::vector<Animation*> idle;
    std::vector<int> stacks;
    std::vector<int> capacity;
    std::vector<std::string> cargoNames;
    double idleCountdown = 0.0;
    int saleMoney = 0;
    float dauer = 0.f;

private:
    /// Swaps the store's animation in for the normal one, remembering it and the position.
    void swapIn(Animation* stand);

    std::vector<Rohstoff*> bought;
};
