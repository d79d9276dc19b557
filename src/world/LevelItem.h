#pragma once
// One level of the game: its kept level entry and background node, its goals, its creature
// schedule, medal times, best time and finish count, and its picture on the level selection map
// (medal state, lock, tutorial marker, hover and finish animation).
//
// The game screen builds one item per entry of the level list and owns it; a running Level keeps
// a pointer to it, reads its entry, goals and working creature lists and changes the collected
// counts and the working lists. Main thread only.
#include "platform/base/Types.h"

#include <memory>
#include <string>
#include <vector>

class Engine;
class Node;
class Textur;
struct Mouse;
struct TexDetails;

class LevelItem {
public:
    /// An item at (x, y) with the defaults: playable 3, scale 1, no goals, no schedule, first frame
    /// (0, 0, 50, 50) of 10 frames a row. Loads the lock icon "schloss" through the global texture
    /// cache (none without a device).
    LevelItem(float x, float y);
    ~LevelItem();
    LevelItem(const LevelItem&) = delete;
    LevelItem& operator=(const LevelItem&) = delete;

    /// Reads a level entry of the level list: the name, "ZIEL" (text, "Geld", "Rohstoffe"),
    /// "TIME" (raised by 10 s each for difficulty 0), "TUTORIAL", "ENEMY" (also into the working
    /// lists), "UNLOCK" and "DIALOG"; keeps a deep copy of the entry and shares background, the
    /// map's background node that every item of one level list holds (either may be null).
    /// Missing keys keep their defaults; missing values count as 0 or "".
    void readEntry(const Node* entry, std::shared_ptr<const Node> background, int schwere);

    /// Takes the picture, its first-frame rectangle and frame count; the frame stays.
    void setState(const TexDetails* details);
    /// The source rectangle of the current frame (row 1 while finishing, else row 0).
    platform::Rect getFrameRect() const;
    /// The mouse strictly inside the drawn item.
    bool isHit(const Mouse* mouse) const;
    /// One frame of the hover or finish animation on the scaled frame time.
    void update();
    /// The state picture (half bright when locked), the lock icon and the tutorial marker.
    void draw();
    /// Collected counts to 0, working creature lists back to the loaded ones.
    void reset();

    std::unique_ptr<Node> levelNode;
    std::shared_ptr<const Node> backgroundNode;
    std::string name;
    std::string goalText;
    std::string tutorialDialogName;
    std::string storyDialogName;
    std::vector<std::string> unlocks;
    std::vector<std::string> enemyNames;
    std::vector<double> enemyTimes;
    std::vector<std::string> enemyNamesLeft;
    std::vector<double> enemyTimesLeft;
    int goalMoney = 0;
    std::vector<std::string> goalGoods;
    std::vector<int> goalCounts;
    std::vector<int> goalProgress;
    bool inTutorialList = false;
    double goldTime = 0.0;
    double silverTime = 0.0;
    double bestTime = -1.0;
    int finishCount = 0;
    Textur* stateTexture = nullptr;
    Textur* lockTexture = nullptr;
    platform::Rect firstFrame{0, 0, 50, 50};
    int playable = 3;
    platform::Vec2 position;
    platform::Vec2 scale{1.f, 1.f};
    Engine* engine = nullptr;
    bool hovered = false;
    bool finishing = false;
    bool visible = true;
    float frame = 0.f;
    int frameCount = 10;
};
