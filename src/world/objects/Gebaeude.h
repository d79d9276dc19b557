#pragma once
// A production building, or an empty building site while it stands at stage 0 (type 9), from its
// child of the catalogue's "Gebäude" section.
//
// A click on an idle building fills it from the storehouse (and, for "Wasser", from the well's
// loads): one batch of its input goods per processing unit of its stage; the inputs glide into
// the building and after its processing time ("Dauer") one product per batch lies beside it on
// the map. A building may keep animals of one kind ("Pet"): a fill feeds them; when the feeding
// time runs out at a difficulty above 0 they starve one by one, and a building left without them
// is out of order (sleep letters rise, fills fail) until new animals come 60 seconds later.
//
// Lists indexed by stage ("Verarbeitung", "Gimmick", "Futteranim") are read with bounds checks:
// a stage the data does not reach takes the last value given (nothing for the pictures).
//
// Ownership: the building owns its idle and gimmick animation copies, its feeding pictures (in
// its own texture manager) and its sleep letters; the candidate list of a fill and the new
// "Wasser" items that were not taken are released when the click has been handled. Main thread
// only.
#include "world/objects/Objekte.h"

#include <memory>
#include <string>
#include <vector>

class Rohstoff;

/// One letter rising over a building whose animals all starved.
struct SleepLetter {
    std::string text;
    float x = 0.f;
    float y = 0.f;
    float vx = 0.f;
    float vy = 0.f;
    double alpha = 255.0;
};

class Gebaeude : public Objekte {
public:
    explicit Gebaeude(Level* level);
    /// Puts a swapped-in idle animation back first, so that the base releases what it owns.
    ~Gebaeude() override;

    /// Reads the entry from the first to the last stage (both clamped to the stages the entry's
    /// "Animation" list defines); a null entry keeps the defaults.
    void load(Node* entry, int firstStage, int lastStage) override;
    /// The click: fills the building and starts processing when the fill succeeds.
    void activate() override;
    /// The mouse over an opaque pixel of the current frame.
    bool isHit(Mouse* mouse) override;
    std::string getTooltip() override;
    /// Puts the normal animation back, then the base upgrade.
    void upgrade() override;
    /// Processing and products, the idle animation, feeding, starving and the respawn.
    void update() override;
    /// Gimmick, feeding indicator, prices, rebuild button and sleep letters.
    void drawOverlay() override;

    /// Takes the batches from the candidates; true when processing is to start.
    bool fill(std::vector<Rohstoff*>* candidates);
    /// Takes one batch: the first candidate of each input name in order (removed from the
    /// candidates); true only when every name found one.
    bool takeInputs(std::vector<Rohstoff*>& candidates, std::vector<Rohstoff*>& batch);
    /// Swaps the stage's idle animation in (when it has one).
    void startIdle();
    /// Places the building at once on every stage slot ("Position": fractions, pixels, or counted
    /// from the far edge when negative).
    void readPosition(const Node* position);
    /// The pixel under the mouse has an alpha of 16 or more (a texel of the frame's own part).
    bool isOpaqueAt(Mouse* mouse);

    /// The batch limit of the current stage (also the number of animals the stage needs).
    int getBatchLimit() const;
    /// "4x Mais and 2x Wasser": the input names with their counts at the current stage. shown:
    /// each goods kind as the player reads it in a sentence (its display name from the goods
    /// file, with a capital first letter of a word made small), "2x flour and water".
    std::string getInputListText(bool shown = false) const;
    /// A goods kind's name as the player reads it inside a sentence.
    std::string shownGoodsName(const std::string& kind) const;
    bool hasAnimals() const { return animalsPresent; }
    int getBatchCount() const { return batchCount; }
    const std::vector<SleepLetter>& getSleepLetters() const { return sleepLetters; }

    /// Draws a price climbing like a staircase from (left, top), every digit of it, then the
    /// level's coin icon.
    void drawPrice(int price, int left, int top);

    int batchCount = 0;
    std::vector<int> batchLimits;
    std::vector<std::unique_ptr<Animation>> gimmicks;
    std::vector<std::unique_ptr<Animation>> idleAnimations;
    std::vector<platform::Vec2> gimmickOffsets;
    std::vector<platform::Vec2> feedingOffsets;
    std::vector<Textur*> feedingImages;
    std::vector<SleepLetter> sleepLetters;
    std::string particleEvent;
    double idleCountdown = 0.0;
    double feedingCountdown = 0.0;
    double feedingInterval = 0.0;
    double starveCountdown = 5.0;
    double respawnCountdown = 60.0;
    double letterCountdown = 0.0;
    bool animalsPresent = true;

private:
    /// The gimmick animation of the current stage, or null.
    Animation* stageGimmick() const;
    /// Processing ended: the products in rows beside the building, then idle.
    void finishProcessing();
    /// Feeding, starving, the sleep letters and the respawn.
    void updateAnimals(double dt);
    int countAnimals() const;
    void spawnAnimals(int count);
    void drawRebuildButton();
    /// The "gold" part of "game.prt" from the level's texture manager, looked up once.
    Textur* coinIcon();

    Textur* coin = nullptr;
    bool coinLooked = false;
};
