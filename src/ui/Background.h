#pragma once
// A layered background: the decorative, partly living backdrop of a screen, read from a
// configuration node named "BG". Every child of the node is one item (BackgroundItem), drawn and
// updated in the node's order:
//   - a still texture item without POSITION fills the 1024 x 768 screen, unmodulated;
//   - a placed texture item is drawn at its corner with its scale, and with STAY it shows for
//     that long and hides for a random time of its DISAPEAR or TIMER range;
//   - an ANIM_RANGE makes an item move through its AREA (SPEED) and re-enter it, or turn (TURN).
// An item whose UNLOCKED is 0 stays hidden until Background::unlock names it; an "UNLOCKABLE"
// background hands the unlocked names to the active profile when it is destroyed.
//
// The background owns its items, its texture manager (every texture part of the items) and
// its animation store. The owner updates it once per frame and draws it whole or in two ranges.
// Main thread only.
#include "ui/BackgroundItem.h"

#include <memory>
#include <string>
#include <vector>

class AnimationManager;
class Engine;
class PartikelManager;
class Node;
class TexturenManager;

class Background {
public:
    /// Empty: no items, not unlockable.
    Background();
    /// Stores the unlocks first when unlockable; then frees the items and the managers.
    ~Background();
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    /// Appends the items of a "BG" node (the node itself). Null loads nothing.
    void load(const Node* node);
    /// Reads the file (from the resource archive when one is open) and loads the root's first
    /// "BG" child. Nothing when the file cannot be read or has no such child.
    void loadFile(const std::string& fileName);
    /// Steps every item with the scaled frame time, then the particle manager when there is one.
    void update();
    /// Draws every item in order with the modulate colour, then the particles when there are any.
    void draw(platform::Color colour);
    /// from false: the items with index below n; from true: the items from n on. Opaque white.
    void drawRange(int n, bool from);
    /// Shows every item of that name; unless silent each gets 200 glints around it. A name
    /// unlocked before does nothing at all.
    void unlock(const std::string& name, bool silent);
    /// Adds every unlocked name to the active profile.
    void storeUnlocks();

    /// Gives the background its particle manager (none by default; null removes it).
    void setPartikelManager(std::unique_ptr<PartikelManager> manager);
    PartikelManager* getPartikelManager() const { return partikelManager.get(); }
    /// Stops the event when its template is itself running; otherwise, when the manager holds
    /// the template, gives it a spawn area of a 5-corner circle of radius 10 around (x, y) and
    /// starts the event. Nothing without a particle manager.
    void addEmitterArea(const std::string& eventName, float x, float y);

    /// The ALIGN and POSITION rules for an item.
    void readAlign(Node* node, BackgroundItem* item);
    void readPosition(Node* node, BackgroundItem* item);

    bool isUnlockable() const { return unlockable; }
    const std::vector<std::unique_ptr<BackgroundItem>>& getItems() const { return items; }
    const std::vector<std::string>& getUnlockedNames() const { return unlockedNames; }
    TexturenManager* getTexturenManager() const { return texturenManager.get(); }

private:
    Engine* engine = nullptr;
    std::unique_ptr<TexturenManager> texturenManager;
    // Declared between the two stores: destroyed after the animation store, before the textures.
    std::unique_ptr<PartikelManager> partikelManager;
    std::unique_ptr<AnimationManager> animationStore;
    std::vector<std::string> unlockedNames;
    bool unlockable = false;
    std::vector<std::unique_ptr<BackgroundItem>> items;
};
