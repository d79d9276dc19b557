#pragma once
// What the game screen needs of the running level, in one small interface: stepping and drawing
// it, its won and lost tests, the clicks and hovering it takes, the HUD's numbers, the goods of
// the market window, its question answers and its saved state. The game screen owns one while a
// level runs. WorldLevel (GameWorldLevel.cpp) puts it over the level world's Level; tests give
// the game screen levels of their own through Game::setLevelFactory.
//
// Goods items are the level's own objects: the game screen only keeps pointers to them and asks
// the level about them. Main thread only.
#include "platform/base/Types.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class Game;
class Level;
class LevelItem;
class Node;
class Rohstoff;
class Textur;
struct Mouse;

/// One picture of a goods item: its current animation frame, or none.
struct GoodsIcon {
    Textur* texture = nullptr;
    platform::Rect rect{};
};

class GameLevel {
public:
    virtual ~GameLevel() = default;

    // ---- frame
    virtual void update() = 0;
    virtual void draw() = 0;
    virtual void drawFloatingTexts() = 0;
    /// Starts the level's tutorial or story dialog once the level start is confirmed.
    virtual void showLevelDialog() = 0;

    // ---- outcome
    virtual bool goalsReached() = 0;
    virtual bool canContinue() = 0;

    // ---- input; toolMode is the game screen's chosen seed, which the level may change
    virtual void mouseMove(Mouse* mouse, int* toolMode) = 0;
    virtual void mouseLDown(Mouse* mouse, int* toolMode) = 0;
    /// The level's own hover timer back to 0 (the mouse is over the HUD's fences).
    virtual void resetHoverTimer() = 0;
    virtual bool hasToolCursor() = 0;
    /// A right click with no tool chosen: the info box of the plant or building under the mouse.
    virtual void showInfoBox(Mouse* mouse) = 0;

    // ---- HUD
    virtual double getPlayedTime() = 0;
    /// The money the HUD shows: it runs towards the real money.
    virtual float getShownMoney() = 0;
    virtual int getMoney() = 0;
    /// The plant names whose seeds the level does not sell.
    virtual std::vector<std::string> getBuyMenu() = 0;
    /// The goods prototype of a kind, or null.
    virtual Rohstoff* findPrototype(const std::string& name) = 0;

    // ---- the level's yes/no question; yes runs the pending upgrade or rebuild. Both forget it.
    virtual void answerQuestion(bool yes) = 0;

    // ---- market window
    /// The goods prototypes in the level's order.
    virtual std::vector<Rohstoff*> getPrototypes() = 0;
    /// The goods the level offers for purchase (their counts hold 1 + the number ordered).
    virtual std::vector<Rohstoff*> getBuyGoods() = 0;
    /// The vehicle's goods per stack (false) or number of stacks (true).
    virtual int getRollerCapacity(bool stacks) = 0;
    virtual void sendRoller(const std::vector<Rohstoff*>& load) = 0;
    virtual void buyItems(const std::vector<Rohstoff*>& order) = 0;
    virtual void addFloatingText(const std::string& text, Mouse* mouse) = 0;

    // ---- goods items
    virtual std::string goodsName(Rohstoff* item) = 0;
    virtual int goodsValue(Rohstoff* item) = 0;
    virtual int goodsCount(Rohstoff* item) = 0;
    virtual void setGoodsCount(Rohstoff* item, int count) = 0;
    virtual GoodsIcon goodsIcon(Rohstoff* item) = 0;
    virtual platform::Vec2 goodsScale(Rohstoff* item) = 0;

    /// The level world's Level behind this one, or null (a level of the tests' own).
    virtual Level* worldLevel() { return nullptr; }

    // ---- saved state
    /// The level's "ACTIVE_LEVEL" tree (the caller owns it), or null.
    virtual std::unique_ptr<Node> save() = 0;
    /// Applies a saved "ACTIVE_LEVEL" tree to the freshly started level.
    virtual void restore(const Node* activeLevel) = 0;
};

/// Builds the running level of an item for the game screen (null when it cannot be built).
using GameLevelFactory = std::function<std::unique_ptr<GameLevel>(LevelItem* item, Game* game)>;

/// The levels of the level world (the game screen's default).
GameLevelFactory worldLevelFactory();
