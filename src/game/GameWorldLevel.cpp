// The running level of the level world behind the game screen's level interface.
#include "game/Game.h"
#include "game/GameLevel.h"

#include "core/Node.h"
#include "gfx/Animation.h"
#include "world/Level.h"
#include "world/objects/Rohstoff.h"

namespace {

// Lets the game screen work with the GameLevel interface alone by passing its calls to the one
// Level held inside. What it adds is the handling of null goods, of a level without a goods
// manager, and of the answer to a pending question.
class WorldLevel final : public GameLevel {
public:
    WorldLevel(LevelItem* item, Game* game) : level(item, game) {}

    void update() override { level.update(); }
    void draw() override { level.draw(); }
    void drawFloatingTexts() override { level.drawFloatingTexts(); }
    void showLevelDialog() override { level.showLevelDialog(); }
    bool goalsReached() override { return level.goalsReached(); }
    bool canContinue() override { return level.canContinue(); }
    void mouseMove(Mouse* mouse, int* toolMode) override { level.MouseMove(mouse, toolMode); }
    void mouseLDown(Mouse* mouse, int* toolMode) override { level.MouseLDown(mouse, toolMode); }
    void resetHoverTimer() override { level.resetHoverTime(); }
    bool hasToolCursor() override { return level.hasToolCursor(); }
    void showInfoBox(Mouse* mouse) override { level.showInfoBox(mouse); }
    double getPlayedTime() override { return level.getPlayedTime(); }
    float getShownMoney() override { return level.getShownMoney(); }
    int getMoney() override { return level.getMoney(); }
    std::vector<std::string> getBuyMenu() override { return level.getBuyMenuNames(); }
    // Gives null both for an unknown name, if the manager reports it so, and when the level has no
    // manager at all.
    Rohstoff* findPrototype(const std::string& name) override {
        return level.getRohstoffManager() ? level.getRohstoffManager()->findRohstoff(name) : nullptr;
    }
    // A yes goes to the pending upgrade first; a pending rebuild is looked at only when there is
    // no upgrade.
    void answerQuestion(bool yes) override {
        if (yes) {
            if (Objekte* upgrade = level.getPendingUpgrade())
                level.askUpgrade(upgrade, true);
            else if (Objekte* site = level.getPendingRebuild())
                level.askRebuild(site, false, true);
        }
        // Runs for a no as well, and last, because the branches above still read the pending
        // objects.
        level.clearPending();
    }
    // Callers can loop over the result without a check: a missing manager gives an empty list.
    std::vector<Rohstoff*> getPrototypes() override {
        return level.getRohstoffManager() ? level.getRohstoffManager()->getPrototypes()
                                          : std::vector<Rohstoff*>{};
    }
    std::vector<Rohstoff*> getBuyGoods() override { return level.getBuyGoods(); }
    int getRollerCapacity(bool stacks) override { return level.getRollerCapacity(stacks); }
    void sendRoller(const std::vector<Rohstoff*>& load) override { level.sendRoller(load); }
    void buyItems(const std::vector<Rohstoff*>& order) override { level.buyItems(order); }
    // The mouse is part of the interface but not used here; the level gets only the text.
    void addFloatingText(const std::string& text, Mouse*) override { level.addFloatingText(text); }
    std::string goodsName(Rohstoff* item) override { return item ? item->getName(false) : std::string(); }
    int goodsValue(Rohstoff* item) override { return item ? item->value : 0; }
    int goodsCount(Rohstoff* item) override { return item ? item->count : 0; }
    void setGoodsCount(Rohstoff* item, int count) override {
        if (item)
            item->count = count;
    }
    // Follows item, animation and frame, and gives an empty icon as soon as one of them is
    // missing. The texture pointer is borrowed from the frame.
    GoodsIcon goodsIcon(Rohstoff* item) override {
        const Animation* a = item ? item->getCurrentAnimation() : nullptr;
        const AnimFrame* f = a ? a->getCurrentFrame() : nullptr;
        return f ? GoodsIcon{f->texture, f->rect} : GoodsIcon{};
    }
    platform::Vec2 goodsScale(Rohstoff* item) override {
        return item ? item->getScale() : platform::Vec2{1.f, 1.f};
    }
    // Points into this object, so it must not be kept beyond the life of the adapter.
    Level* worldLevel() override { return &level; }
    std::unique_ptr<Node> save() override { return level.save(); }
    void restore(const Node* active) override { level.restore(active); }

private:
    Level level;
};

} // namespace

// Each call of the returned function builds a new level, which then belongs to the caller. The
// default constructor of Game uses this factory.
GameLevelFactory worldLevelFactory() {
    return [](LevelItem* item, Game* game) -> std::unique_ptr<GameLevel> {
        return std::make_unique<WorldLevel>(item, game);
    };
}
