#pragma once
// The running level: its map objects (fields and their plants, the well, the storehouse, the
// market vehicle, production buildings and building sites, decorations, animals, whirlwinds and
// goods items), its goods prototypes, sounds, animations, textures and background, the info box
// and the floating texts; the money and the played time.
//
// The game screen reaches a Level only through its GameLevel interface: WorldLevel
// (game/GameWorldLevel.cpp) holds one Level built from the chosen LevelItem and forwards to it.
// Once per frame it calls update (not while a tutorial step holds the level still) and draw, and
// drawFloatingTexts from its interface pass; it hands the Level mouse moves, left clicks and right clicks
// (showInfoBox) over the map, asks goalsReached and canContinue every frame, answers the pending question
// through askUpgrade or askRebuild and then clearPending, sends the market vehicle through sendRoller and
// buyItems, and deletes the WorldLevel, and with it the Level, when the level ends. The Level reaches its
// owner only through LevelOwner.
//
// The Level is split by concern over several files: LevelFrame.cpp (construction, frame update,
// drawing, queries), LevelLoad.cpp (loading the level data), LevelInput.cpp (clicks and hover),
// LevelStock.cpp (goals, money, stock, lookups), LevelCreatures.cpp (animals, whirlwinds,
// decorations), LevelTrips.cpp (market trips),
// LevelQuestions.cpp (upgrade and rebuild questions), LevelSave.cpp (the saved-game tree),
// LevelRestore.cpp (reading it back).
//
// Ownership: the lists of fields, buildings, goods, purchasable goods, floating texts,
// decorations, animals and whirlwinds own their objects; the draw list only points at map
// objects (plants belong to their field). Main thread only.
#include "core/FormerNames.h"
#include "platform/base/Types.h"
#include "world/SeedType.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class Animation;
class AnimationManager;
class Background;
class Brunnen;
class Deko;
class Engine;
class Feld;
class FloatingText;
class InfoBox;
class Lager;
class LevelItem;
class LevelOwner;
class Node;
class Objekte;
class Roller;
class Rohstoff;
class RohstoffManager;
class Sound;
class SoundManager;
class TexturenManager;
class Textur;
class Tiere;
class Windhose;
struct Mouse;

class Level {
public:
    /// Builds the level for the item (may be null: an empty level) and loads it, showing a
    /// loading screen of 10 steps through the owner (may be null in tests).
    Level(LevelItem* item, LevelOwner* owner);
    /// Stops the sounds, then destroys everything the Level owns: map objects before the
    /// animations they use.
    ~Level();
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;

    // ---- loading (LevelLoad.cpp)
    /// Loads the level data files and the item's entry (nine loading steps). Logs and loads
    /// nothing without an item.
    void load(LevelItem* item);
    /// Creates, loads and registers one building: 5 well, 6 storehouse, 7 market vehicle, 9
    /// production building or building site (the "Gebäude" child named name). Null for any other
    /// type.
    Objekte* createBuilding(int type, int first, int last, const std::string& name);
    /// Loading steps on their own, for each file's tree (tests assemble levels with them).
    void loadAnimations(const Node* root);
    void loadDekos(const Node* root);
    /// Takes the object catalogue; its "Gebäude" and "Tiere" children become the sections.
    void setCatalogue(std::unique_ptr<Node> catalogue);
    void loadFelder(const Node* root);
    void loadRohstoffe(const Node* root);
    /// "BUILDINGS", "BUY", "TO_BUY", "MONEY" and "Buy_menu" of a level entry.
    void loadEntry(const Node* entry);

    // ---- frame cycle (LevelFrame.cpp)
    void update();
    /// The HUD's money display, one frame closer to the money (also part of update).
    void updateShownMoney();
    void draw();
    /// Counts down, fades and draws every floating text; the game screen calls it after the map.
    void drawFloatingTexts();
    /// Sort timer back to 3 s, then a stable sort of the draw list by base-point y.
    void sortObjects();
    static bool compareDrawOrder(Objekte* a, Objekte* b);

    // ---- mouse (LevelInput.cpp)
    /// A mouse move over the running level; seed may be null.
    void MouseMove(Mouse* mouse, SeedType* seed);
    /// A left click on the map.
    void MouseLDown(Mouse* mouse, SeedType* seed);
    /// A tool cursor is set, a field is hovered or the cursor is the bellows, and the game state
    /// is 1.
    bool hasToolCursor() const;
    /// The current tool cursor centred on the mouse, when the owner draws its own cursor.
    void drawToolCursor();
    /// The right-click info box: the hovered field's plant, else the first building hit.
    void showInfoBox(Mouse* mouse);
    /// Sets the hover time back to 0 (the game screen does it over some of its own elements).
    void resetHoverTime() { hoverTime = 0.f; }

    // ---- goals, money and stock (LevelStock.cpp)
    bool goalsReached() const;
    bool canContinue() const;
    /// A floating text with the amount (and the coin sound for a gain), then money += amount.
    void addMoney(int amount);
    bool storeItem(Rohstoff* item);
    int countStored(const std::string& name) const;
    /// The stored items that cover the names (Lager::getRohstoffListe; new "Wasser" items belong
    /// to the caller); empty without a storehouse.
    std::vector<Rohstoff*> getLagerRohstoffe(std::vector<std::string> names);
    /// Puts an item on the map (the Level owns it from then on).
    void dropRohstoff(Rohstoff* item);
    /// An item glides into a building; a "Wasser" item uses a well load; fromStore takes it out of
    /// the storehouse.
    void takeRohstoff(Rohstoff* item, bool fromStore);
    Objekte* getObjectByType(int type) const;
    Objekte* getObjectByName(const std::string& name) const;
    Objekte* getObjectByRecordName(const std::string& name) const;
    /// Takes the object out of the buildings and the draw list (does not delete it).
    void removeObject(Objekte* object);
    bool killTier(Tiere* tier);

    // ---- questions (LevelQuestions.cpp)
    void askUpgrade(Objekte* object, bool confirmed);
    void askRebuild(Objekte* site, bool free, bool confirmed);
    Objekte* getPendingUpgrade() const { return pendingUpgrade; }
    Objekte* getPendingRebuild() const { return pendingRebuild; }
    /// Forgets both pending questions (the game screen does it after every answer).
    void clearPending() {
        pendingUpgrade = nullptr;
        pendingRebuild = nullptr;
    }

    // ---- creatures and market trips (LevelTrips.cpp)
    void spawnTier(const std::string& name);
    void spawnWindhose();
    bool killTierByName(const std::string& name);
    std::vector<Tiere*> getTiere(const std::string& name) const;
    Tiere* getTierByName(const std::string& name) const;
    /// Sends stored goods to the market: their value is the vehicle's sale money.
    void sendRoller(std::vector<Rohstoff*> items);
    /// Pays for the ordered goods (count - 1 of each) and puts them on the vehicle.
    void buyItems(std::vector<Rohstoff*> items);
    /// The bounding rectangle of every field's outline (a whirlwind's area).
    platform::Rect getSpawnArea() const;
    /// The spawning area less its margins: where animals walk.
    platform::Rect getTierArea() const;

    // ---- saved game (LevelSave.cpp)
    /// A new "ACTIVE_LEVEL" tree of the level's state, owned by the caller.
    std::unique_ptr<Node> save() const;
    /// Applies a saved "ACTIVE_LEVEL" tree (see save) to this freshly loaded level: money, played
    /// time, stored goods with their goal counts, the saved goal counts, building stages (a built
    /// building site is built again free of charge) and the plants of the fields. "NAME" is not
    /// read here: the game screen chose the level by it. A null tree changes nothing.
    void restore(const Node* activeLevel);

    // ---- floating texts and dialogs
    void addFloatingTextAt(const std::string& text, int x, int y);
    /// At the mouse, with the error sound.
    void addFloatingText(const std::string& text);
    /// In game state 1 or 9, the owner's tutorial dialog of that name.
    void showTutorialDialog(const std::string& name);
    /// The tutorial overlay's dialog named by the level item.
    void showLevelDialog();

    // ---- queries
    int getMoney() const { return money; }
    void setMoney(int m) { money = m; }
    float getShownMoney() const { return shownMoney; }
    double getPlayedTime() const { return playedTime; }
    void setPlayedTime(double t) { playedTime = t; }
    std::vector<Rohstoff*> getBuyGoods() const { return buyGoods; }
    std::vector<Feld*> getFelder() const { return felder; }
    const std::vector<std::string>& getBuyMenuNames() const { return buyMenuNames; }
    /// The active profile's difficulty (1 without a profile).
    int getSchwere() const;
    /// The well's loads for its current stage; 0 without a well.
    int getBrunnenLoads() const;
    /// The vehicle's stacks (true) or items per stack (false); 0 without a vehicle.
    int getRollerCapacity(bool stacks) const;

    LevelItem* getLevelItem() const { return levelItem; }
    LevelOwner* getOwner() const { return owner; }
    RohstoffManager* getRohstoffManager() const { return rohstoffManager; }
    AnimationManager* getAnimationManager() const { return animationManager; }
    SoundManager* getSoundManager() const { return soundManager; }
    TexturenManager* getTexturenManager() const { return texturenManager; }
    /// A part of a part list in the search path "game", made once for the level and kept by its
    /// texture manager: the pictures every field shows alike, so that a level of thousands of
    /// fields holds one copy. Null when the part list does not have it.
    Textur* getSharedPart(const std::string& partList, const std::string& part);
    Background* getBackground() const { return background; }
    Node* getCatalogue() const { return catalogue; }
    Node* getBuildingSection() const { return buildingSection; }
    Node* getAnimalSection() const { return animalSection; }
    InfoBox* getInfoBox() const { return infoBox; }
    Feld* getHoveredFeld() const { return hoveredFeld; }
    Animation* getCurrentToolCursor() const { return currentToolCursor; }
    Animation* getToolCursor(int i) const;
    const std::vector<Objekte*>& getDrawList() const { return drawList; }
    const std::vector<Objekte*>& getBuildings() const { return buildings; }
    const std::vector<Rohstoff*>& getGoods() const { return goods; }
    const std::vector<FloatingText*>& getFloatingTexts() const { return floatingTexts; }
    const std::vector<Deko*>& getDekos() const { return dekos; }
    const std::vector<Tiere*>& getAnimals() const { return animals; }
    const std::vector<Windhose*>& getWindhosen() const { return windhosen; }
    float getHoverTime() const { return hoverTime; }
    float getSortTimer() const { return sortTimer; }

    Sound* getCoinSound() const { return coinSound; }
    Sound* getWaterSound() const { return waterSound; }
    Sound* getBuildSound() const { return buildSound; }
    Sound* getDropSound() const { return dropSound; }
    Sound* getStoreSound() const { return storeSound; }
    Sound* getErrorSound() const { return errorSound; }

    // ---- map assembly (loading and tests)
    /// Appends a field (the Level owns it) to the fields and the draw list.
    void addFeld(Feld* feld);
    /// Appends a building (the Level owns it) to the buildings and the draw list.
    void addBuilding(Objekte* building);
    /// Appends any map object to the draw list (plants; the caller keeps ownership).
    void addToDrawList(Objekte* object);
    /// Appends an animal or whirlwind the Level then owns.
    void addTier(Tiere* tier);
    void addWindhose(Windhose* windhose);

private:
    void playSound(Sound* sound) const;
    Sound* requestSound(const char* file);
    void loadingStep(const std::string& caption);
    /// The first plant of the hovered field when the mouse is over that field.
    void updateHover(Mouse* mouse);
    void closeInfoBox();
    /// Moves a new info box clear of the owner's HUD.
    void keepInfoBoxClearOfHud();
    /// Spawns every "ENEMY" entry due within a second of the played time (LevelCreatures.cpp).
    void spawnDueEnemies();
    /// Deletes the dead animals that have faded out (LevelCreatures.cpp).
    void removeFadedTiere();
    void deleteGoodsWhere(bool (*test)(Rohstoff*));

    RohstoffManager* rohstoffManager = nullptr;
    std::vector<Objekte*> drawList;
    std::vector<std::string> buyMenuNames;
    Node* catalogue = nullptr;
    Node* buildingSection = nullptr;
    /// The building section's present names and former names, for saved levels (setCatalogue).
    FormerNames buildingNames;
    Node* animalSection = nullptr;
    Sound* coinSound = nullptr;
    Sound* waterSound = nullptr;
    Sound* buildSound = nullptr;
    Sound* dropSound = nullptr;
    Sound* storeSound = nullptr;
    Sound* errorSound = nullptr;
    AnimationManager* animationManager = nullptr;
    SoundManager* soundManager = nullptr;
    Objekte* pendingUpgrade = nullptr;
    Objekte* pendingRebuild = nullptr;
    float hoverTime = 0.f;
    std::vector<Animation*> toolCursors;
    std::vector<Feld*> felder;
    Background* background = nullptr;
    LevelItem* levelItem = nullptr;
    Feld* hoveredFeld = nullptr;
    Animation* currentToolCursor = nullptr;
    InfoBox* infoBox = nullptr;
    Engine* hub = nullptr;
    LevelOwner* owner = nullptr;
    TexturenManager* texturenManager = nullptr;
    /// getSharedPart's answers by part list and part name (the pictures belong to texturenManager).
    std::map<std::pair<std::string, std::string>, Textur*> sharedParts;
    int money = 0;
    float shownMoney = 0.f;
    float sortTimer = 0.f;
    std::vector<Objekte*> buildings;
    std::vector<Rohstoff*> goods;
    std::vector<Rohstoff*> buyGoods;
    std::vector<FloatingText*> floatingTexts;
    std::vector<Deko*> dekos;
    std::vector<Tiere*> animals;
    std::vector<Windhose*> windhosen;
    double playedTime = 0.0;
    platform::Vec2 hoverAnchor;
    /// What the market window lists as stored goods in a level without a storehouse.
    std::vector<Rohstoff*> noStoredGoods;
};
