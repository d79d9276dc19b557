#pragma once
// The base of every map object of a level (fields, plants, goods, decorations, the well, the
// storehouse, production buildings and building sites, the market vehicle, animals and
// whirlwinds): a list of animations with a current one, up to four stages with three position
// slots, position and scale glides of one second, an alpha that fades back after a change of
// look, a rotation, an hourglass for busy objects, two particle managers, an own texture manager,
// the upgrade and rebuild buttons and the names and lists of the object's data entry.
//
// The Level owns the map objects: it calls step once per frame, draw and then drawSanduhr when
// drawing, and sorts its draw list by getAnchor's y. Subclasses load their entry (load), react
// to a click (activate), answer hit tests and tooltips, and add their per-frame logic (update)
// and drawing (drawOverlay). Main thread only.
#include "platform/base/Types.h"
#include "world/objects/ObjektButton.h"

#include <memory>
#include <string>
#include <vector>

class Animation;
class Engine;
class Level;
class Node;
class PartikelManager;
class Sound;
class Textur;
class TexturenManager;
struct Mouse;

/// The type number of a map object.
enum ObjektTyp : int {
    kTypDeko = 3,
    kTypFeld = 4,
    kTypBrunnen = 5,
    kTypLager = 6,
    kTypRoller = 7,
    kTypRohstoff = 8,
    kTypGebaeude = 9,
    kTypTier = 10,
    kTypOther = 11,
};

/// The building-site record of a map object: the building that can be built there (or the site
/// a building replaced), its two stage numbers and its price.
struct UmbauInfo {
    UmbauInfo() = default;
    /// name = the node's name, first and second its values 0 and 1 (0 when missing), price 0.
    explicit UmbauInfo(const Node* node);

    std::string name;
    int first = 0;
    int second = 0;
    int price = 0;
    /// The planned building's "Kosten" has no price for its first stage: it is not built.
    bool priceMissing = false;
};

class Objekte {
public:
    /// The base part: initial values, an own texture manager, a copy of the level's "Sanduhr"
    /// animation as hourglass and the first idle timer drawn in [1, 2] s.
    explicit Objekte(Level* level);
    virtual ~Objekte();
    Objekte(const Objekte&) = delete;
    Objekte& operator=(const Objekte&) = delete;

    // ---- virtual operations, in slot order
    virtual void draw();
    /// The base point: the position moved down by the scaled height of the current frame.
    virtual platform::Vec2 getAnchor();
    virtual void load(Node* entry, int firstStage, int lastStage) = 0;
    virtual void activate() = 0;
    virtual bool isHit(Mouse* mouse) = 0;
    virtual std::string getTooltip() = 0;
    /// Stage + 1 with the cross-fade, the upgrade effect, the creature and the build sound.
    /// Nothing (logged) when the stage cannot go up (canRaiseStage).
    virtual void upgrade();
    virtual void update() = 0;
    virtual void drawOverlay() = 0;

    // ---- per frame
    /// Idle re-timing, particles, alpha, glides, animation, sparkle, hourglass, then update().
    void step();
    /// The hourglass of a busy object.
    void drawSanduhr();

    // ---- queries
    Animation* getCurrentAnimation() const;
    std::string getName(bool display) const;
    std::vector<std::string> getRohstoffIn() const { return rohstoffIn; }
    std::string getRohstoffOut() const { return rohstoffOut; }
    std::string getUmbauName() const;
    double getFrameWidth() const;
    double getFrameHeight() const;
    int getObjektTyp() const { return objektTyp; }
    int getStage() const { return stage; }
    int getMaxStage() const { return maxStage; }
    bool isBusy() const { return busy; }
    /// The cost of upgrading from the given stage; 0 outside the list.
    int getCost(int atStage) const;
    /// Whether "Kosten" holds a price for the stage.
    bool hasCost(int atStage) const { return atStage >= 0 && std::size_t(atStage) < kosten.size(); }

    // ---- position, scale and glides
    void setPosition(float x, float y);
    void moveTo(float x, float y);
    platform::Vec2 getPosition(bool target) const;
    void setScaleNow(float x, float y);
    void setScale(float x, float y);
    platform::Vec2 getScale() const;
    /// The position slot of a stage: max(stage - 1, 0), at most 2.
    static int slotOf(int stage);

    // ---- data entries
    /// Appends a copy of the prototype; a null prototype logs and appends nothing.
    void AddAnimation(const Animation* prototype);
    void readScale(const Node* align);
    void readPositions(const Node* position, bool sameForAllStages, int slot);
    void readStagePosition(const Node* position, int slot);

    // ---- buttons and stages
    void createUpgradeButton(int maximumStage);
    void createUmbauButton();
    /// The Level's click test: a button under the mouse acts and answers false; otherwise the hit
    /// test.
    bool handleButtons(Mouse* mouse);
    /// Whether the mouse lies strictly inside the current frame's scaled rectangle at the position
    /// (false without a mouse): the box test every object's isHit starts from.
    bool isInsideFrame(const Mouse* mouse) const;
    /// Whether the current frame's pixel under the mouse is opaque (alpha 16 or more): the mouse
    /// offset from the position, divided by the scale, is the offset in the frame's own pixels.
    /// False without a mouse, a texture or a positive scale, and outside the frame.
    bool isFrameOpaqueAt(const Mouse* mouse) const;
    /// Stage and animation one up without cost, fade or effect; the stage's creature comes.
    /// Nothing (logged) at the maximum stage.
    void raiseStage();
    /// Whether the stage can go one up: it is below the maximum stage (which loading keeps within
    /// the stages the data defines).
    bool canRaiseStage() const;
    /// The outline of the current frame becomes the spawn area of the "Upgrade" event.
    void loadUpgrade();
    void playUpgradeEffect();
    void setUmbauInfo(std::unique_ptr<UmbauInfo> info);
    UmbauInfo* getUmbauInfo() const { return umbauInfo.get(); }
    ObjektButton* getUpgradeButton() const { return upgradeButton.get(); }
    ObjektButton* getUmbauButton() const { return umbauButton.get(); }
    void deleteUpgradeButton() { upgradeButton.reset(); }

    // ---- fields, as subclasses and the Level use them
    std::unique_ptr<UmbauInfo> umbauInfo;
    std::unique_ptr<ObjektButton> upgradeButton;
    std::unique_ptr<ObjektButton> umbauButton;
    Engine* engine = nullptr;
    Level* level = nullptr;
    /// Owned copies (a vehicle may swap in one of the store's for a moment, Roller).
    std::vector<Animation*> animations;
    unsigned int currentAnimation = 0;
    int previousAnimation = -1;
    int stage = 0;
    int maxStage = 0;
    std::vector<int> kosten;
    bool visible = true;
    bool busy = false;
    bool idleRetiming = false;
    bool removeOnArrival = false;
    bool hop = false;
    platform::Vec2 targetPositions[3]{};
    platform::Vec2 previousPositions[3]{};
    platform::Vec2 targetScale{1.f, 1.f};
    platform::Vec2 previousScale{1.f, 1.f};
    platform::Vec2 rotationCentre{};
    double positionGlide = 0.0;
    double scaleGlide = 0.0;
    double idleTimer = 0.0;
    int objektTyp = kTypOther;
    std::string name = "unnamed";
    std::string artikel;
    std::string rohstoffOut;
    std::string pet;
    std::string displayName;
    std::vector<std::string> rohstoffIn;
    std::unique_ptr<Animation> sanduhr;
    float busyCountdown = 0.f;
    float busyDuration = 0.f;
    float alpha = 255.f;
    float rotation = 0.f;
    float sparkleTimer = 0.f;
    std::unique_ptr<PartikelManager> particles;
    std::unique_ptr<PartikelManager> upgradeParticles;
    std::unique_ptr<TexturenManager> texturen;
    Sound* sound = nullptr;
    /// The normal animation while a stand-in (an idle or arriving one) takes its place, and the
    /// position it had then; the animation list still owns it.
    Animation* savedAnimation = nullptr;
    platform::Vec2 savedPosition{};

protected:
    /// Puts the saved normal animation back at frame 0 and the saved position (nothing without
    /// one).
    void restoreSavedAnimation();
    /// The bounding rectangle of the object's area (a field's polygon); empty for others.
    virtual platform::Rect getAreaBounds() const { return {}; }
    /// The scaled frame time of this frame.
    double frameTime() const;
    /// The back-buffer size.
    static float screenWidth();
    static float screenHeight();
    /// Draws one animation's current frame at p with the object's scale, rotation and alpha.
    void drawFrameOf(const Animation* animation, platform::Vec2 p, unsigned alphaByte) const;
    /// Restarts the hourglass (when there is one) to run once over duration seconds (a duration of
    /// 0 keeps its speed) and sparkles over its first frame at the position.
    void startSanduhr(float duration);
    /// The start of a busy time: busy, the hourglass over duration seconds and the object's sound.
    void startBusy(float duration);
    /// While busy, counts the busy time down by dt; true in the frame it runs out (the caller
    /// ends the busy time). Nothing and false while idle.
    bool busyTimeOver(double dt);
    /// Plays a sound through the engine's sound service (nothing without one or for null).
    void playSound(Sound* s) const;
    /// Makes the "Upgrade" particle manager over the current frame at the position (unscaled).
    void makeUpgradeParticles();
    /// A texture part of "game.prt" in "game" through the own texture manager.
    Textur* gamePart(const std::string& part);
    /// Appends the loaded "Animation" values from firstStage to lastStage of a building entry.
    void loadStageAnimations(const Node* entry, const std::string& file, int firstStage, int lastStage);
    /// Every value of the node as an int (empty for a null node).
    static std::vector<int> intValues(const Node* node);
    /// The highest stage the entry's "Animation" list defines, or -1 without one.
    static int highestDefinedStage(const Node* entry);
    /// Clamps a stage range to what the entry defines (first stays at most last).
    static void clampStages(const Node* entry, int& firstStage, int& lastStage);
    /// The "Sound" of an entry through the level's sound manager (null without one).
    Sound* loadEntrySound(const Node* entry) const;
    /// A sound file through the level's sound manager (null without one or for "").
    Sound* levelSound(const std::string& file) const;
    /// The entry's name and its "Name" as display name (nothing for a null entry).
    void loadNames(const Node* entry);
    /// The closing steps of a staged entry's load: "Kosten", the upgrade particles and the stage
    /// range.
    void finishStagedLoad(const Node* entry, int firstStage, int lastStage);
    /// The value of a per-stage list at index i; 0 outside the list.
    static int valueAt(const std::vector<int>& list, int i) {
        return i >= 0 && std::size_t(i) < list.size() ? list[std::size_t(i)] : 0;
    }
    /// The first value of the entry's child key as text ("" without).
    static std::string entryText(const Node* entry, const char* key);
};
