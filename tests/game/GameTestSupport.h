#pragma once
// The game-screen tests: a headless device of a chosen size with the text table, the tutorial
// overlay, sound and the global resources linked; the small game data of tests/fixtures/game
// copied into the working folder, with the texture sheets drawn at run time; an active profile;
// a recording canvas; and levels of the tests' own (FakeLevel) behind the game screen's level
// interface, with goods records (FakeGoods) standing for the level's goods items.
#include "../core/SoundTestSupport.h"
#include "gfx/GfxTestSupport.h"
#include "support/RecordingCanvas.h"
#include "support/ShellStart.h"

#include "core/DInput.h"
#include "core/DSound.h"
#include "core/FrameTimer.h"
#include "core/InputState.h"
#include "core/Node.h"
#include "core/Profil.h"
#include "core/ProfilManager.h"
#include "game/Game.h"
#include "platform/base/CRuntime.h"
#include "platform/base/Clock.h"
#include "ui/Textmanager.h"
#include "ui/TutorialManager.h"
#include "world/LevelItem.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace gametest {

/// A goods item of a FakeLevel; the game screen sees it as a Rohstoff pointer.
struct FakeGoods {
    std::string name;
    int value = 10;
    int count = 1;
    Textur* icon = nullptr;
};

inline Rohstoff* asRohstoff(FakeGoods* g) {
    return reinterpret_cast<Rohstoff*>(g);
}
inline FakeGoods* asGoods(Rohstoff* r) {
    return reinterpret_cast<FakeGoods*>(r);
}

/// What the fake levels of one test share and record.
struct LevelScript {
    bool goals = false;
    bool canContinue = true;
    double playedTime = 0.0;
    int money = 100;
    float shownMoney = 100.f;
    bool toolCursor = false;
    std::vector<std::string> buyMenu;
    std::vector<FakeGoods*> prototypes;
    std::vector<FakeGoods*> buyGoods;
    int perStack = 5;
    int stacks = 2;
    /// What happened, one line each ("update", "click", "answer yes", "sent 3", "bought 2", ...).
    std::vector<std::string> events;
    int built = 0;
    int alive = 0;
    std::vector<std::string> floating;
    /// What save() returns as "ACTIVE_LEVEL": its "NAME" (empty: null).
    std::string savedName;
    std::vector<std::string> restored;
};

class FakeLevel final : public GameLevel {
public:
    FakeLevel(LevelScript* s, LevelItem* item) : script(s), item(item) {
        ++script->built;
        ++script->alive;
    }
    ~FakeLevel() override { --script->alive; }

    void update() override { script->events.push_back("update"); }
    void draw() override { script->events.push_back("draw"); }
    void drawFloatingTexts() override {}
    void showLevelDialog() override { script->events.push_back("level dialog"); }
    bool goalsReached() override { return script->goals; }
    bool canContinue() override { return script->canContinue; }
    void mouseMove(Mouse*, int*) override { script->events.push_back("move"); }
    void mouseLDown(Mouse*, int* tool) override {
        script->events.push_back("click " + std::to_string(*tool));
    }
    void resetHoverTimer() override { script->events.push_back("hover reset"); }
    bool hasToolCursor() override { return script->toolCursor; }
    void showInfoBox(Mouse*) override { script->events.push_back("info box"); }
    double getPlayedTime() override { return script->playedTime; }
    float getShownMoney() override { return script->shownMoney; }
    int getMoney() override { return script->money; }
    std::vector<std::string> getBuyMenu() override { return script->buyMenu; }
    Rohstoff* findPrototype(const std::string& name) override {
        for (FakeGoods* g : script->prototypes)
            if (g->name == name)
                return asRohstoff(g);
        return nullptr;
    }
    void answerQuestion(bool yes) override { script->events.push_back(yes ? "answer yes" : "answer no"); }
    std::vector<Rohstoff*> getPrototypes() override { return convert(script->prototypes); }
    std::vector<Rohstoff*> getBuyGoods() override { return convert(script->buyGoods); }
    int getRollerCapacity(bool stacks) override { return stacks ? script->stacks : script->perStack; }
    void sendRoller(const std::vector<Rohstoff*>& load) override {
        script->events.push_back("sent " + std::to_string(load.size()));
    }
    void buyItems(const std::vector<Rohstoff*>& order) override {
        int n = 0;
        for (Rohstoff* r : order)
            n += asGoods(r)->count - 1;
        script->events.push_back("bought " + std::to_string(n));
    }
    void addFloatingText(const std::string& text, Mouse*) override { script->floating.push_back(text); }
    std::string goodsName(Rohstoff* r) override { return asGoods(r)->name; }
    int goodsValue(Rohstoff* r) override { return asGoods(r)->value; }
    int goodsCount(Rohstoff* r) override { return asGoods(r)->count; }
    void setGoodsCount(Rohstoff* r, int c) override { asGoods(r)->count = c; }
    GoodsIcon goodsIcon(Rohstoff* r) override { return {asGoods(r)->icon, {0, 0, 40, 40}}; }
    platform::Vec2 goodsScale(Rohstoff*) override { return {1.f, 1.f}; }
    std::unique_ptr<Node> save() override {
        if (script->savedName.empty())
            return nullptr;
        auto n = std::make_unique<Node>("ACTIVE_LEVEL");
        n->addChild(std::make_unique<Node>("NAME"))->addValue(std::make_unique<NodeValue>(script->savedName));
        return n;
    }
    void restore(const Node* active) override {
        const Node* name = active ? active->getChild(0, "NAME") : nullptr;
        script->restored.push_back(name ? name->getText(0, "") : "");
    }

    LevelScript* script;
    LevelItem* item;

private:
    static std::vector<Rohstoff*> convert(const std::vector<FakeGoods*>& list) {
        std::vector<Rohstoff*> out;
        for (FakeGoods* g : list)
            out.push_back(asRohstoff(g));
        return out;
    }
};

/// A language file of the given entries (key, text), English only.
inline std::string languageFile(const std::vector<std::pair<std::string, std::string>>& texts) {
    std::string s = "<>\n \t</>\n<Sprache>\n<SPRACHEN> \"ENGLISCH\" </SPRACHEN>\n<TEXTE>\n";
    for (const auto& [k, v] : texts)
        s += "<" + k + "> \"" + v + "\" </" + k + ">\n";
    return s + "</TEXTE>\n</Sprache>\n";
}

class GameTest : public gfxtest::GfxTest {
protected:
    /// Device and services of w x h, the fixture data, a profile named profileName.
    void start(int w = 1024, int h = 768, const std::string& profileName = "Anna") {
        platform::crtSrand(1);
        copyFixtures();
        drawSheets();
        if (!postEffectsFile.empty())
            testsupport::writeFile(work.file("Effekte/PostEffects.efx"), postEffectsFile);
        testsupport::writeFile(
            appData.file("Dunewick/config.cfg"),
            gfxtest::displayConfig("\"" + std::to_string(w) + "\" \"" + std::to_string(h) + "\"",
                                   "\"60\" \"22\"", "\"0\""));
        ASSERT_EQ(testsupport::startShellWithTexts(), S_OK);
        Engine* hub = Engine::getInstance();
        DSound::getInstance()->initDSound();
        hub->resetTutorialOverlay();
        hub->getTextmanager()->loadTexteFromNode(Node::parse(languageFile(texts)).get(), 0);
        canvas = std::make_unique<testsupport::RecordingCanvas>(w, h);
        profile = ProfilManager::getInstance()->addProfil(std::make_unique<Profil>(), true);
        profile->name = profileName;
        profile->guthaben = 500;
        timer()->tick();
        moveMouse(0, 0);
    }
    /// start() at the design size with a profile that has seen the opening story and plays without
    /// the tutorial, so a game made next opens on the level map.
    void startOnTheMap() {
        start();
        if (HasFatalFailure())
            return;
        profile->addDialogDone("Dialog1");
        profile->Tutorial(false);
    }
    /// startOnTheMap(), then a game made and 25 frames run: the level map, its fades done.
    void openTheMap() {
        startOnTheMap();
        makeGame();
        frames(25);
    }
    void TearDown() override {
        if (game)
            game->detach();
        game.reset();
        canvas.reset();
        GfxTest::TearDown();
    }

    /// The game screen, its levels built as FakeLevels over script.
    Game* makeGame() {
        game = std::make_unique<Game>([this](LevelItem* item, Game*) -> std::unique_ptr<GameLevel> {
            if (refuseLevels)
                return nullptr;
            auto level = std::make_unique<FakeLevel>(&script, item);
            lastLevel = level.get();
            return level;
        });
        return game.get();
    }

    void copyFixtures() {
        namespace fs = std::filesystem;
        fs::copy(testsupport::fixture("game"), work.path(),
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
    /// The sheets of the part lists: every part is a grey rectangle of its own size.
    void drawSheets() {
        gfxtest::writePng(work.file("Game/game.png"), 1024, 1024, [](int, int) { return 0xFF808080u; });
        gfxtest::writePng(work.file("Menu/menu.png"), 512, 256, [](int, int) { return 0xFF606060u; });
        gfxtest::writePng(work.file("Game/state.png"), 200, 100, [](int, int) { return 0xFFFFFFFFu; });
        gfxtest::writePng(work.file("Menu/splash.png"), 64, 64, [](int, int) { return 0xFF000000u; });
        for (const char* s : {"shop.wav", "levelitem2.wav", "endround.wav", "karten_fehler.WAV", "build2.wav",
                              "wind.wav", "loop.wav"})
            testsupport::writeFile(work.file(std::string("Sound/") + s),
                                   soundtest::wav(std::string(64, '\x80')));
    }

    /// A left press at the centre of the element of that id (in any window).
    void clickId(int id) {
        GuiElement* e = find(id);
        ASSERT_NE(e, nullptr) << "no element " << id;
        const GuiRect& r = e->getRect();
        clickAt(float(r.x + r.width / 2), float(r.y + r.height / 2));
    }
    void clickAt(float x, float y) {
        moveMouse(x, y);
        game->mouseLDown(input());
    }
    void pressKey(std::uint8_t code) {
        input()->keyState.pressed = {code};
        game->keyDown(input());
        input()->keyState.pressed.clear();
    }
    GuiElement* find(int id) const { return game->findElement(id); }
    /// Runs frames of dt seconds.
    void frames(int n, double dt = 0.05) {
        for (int i = 0; i < n; ++i) {
            setFrameTime(dt);
            game->update();
        }
    }
    LevelItem* item(const std::string& name) const {
        for (const auto& i : game->getLevelItems())
            if (i->name == name)
                return i.get();
        for (const auto& i : game->getTutorialItems())
            if (i->name == name)
                return i.get();
        return nullptr;
    }
    /// What the element of that id draws through its draw callback (the panels' or the in-game
    /// menu's); nothing when there is no such element.
    std::vector<std::string> drawElement(int id) {
        GuiElement* e = find(id);
        if (!e)
            return {};
        canvas->lines.clear();
        GuiRect r = e->getRect();
        ScreenRect src = e->getSource();
        if (e->getBehaviour().callback == &GUIDrawKlasse::drawElement3)
            game->drawIngameMenu(e, &r, &src);
        else
            game->drawPanels(e, &r, &src);
        return canvas->lines;
    }
    /// Puts the element's hover record at fade t (and makes it the hovered element).
    void hoverAt(GuiElement* e, double t) {
        const GuiRect& r = e->getRect();
        game->mouseHit(float(r.x + r.width / 2), float(r.y + r.height / 2));
        for (const auto& h : game->getHovers())
            if (h->element == e)
                h->fade = t;
    }
    std::vector<std::string> lines(const std::string& prefix) const { return canvas->linesStarting(prefix); }
    std::string gameLog() const { return log("Game_Log.txt"); }

    std::vector<std::pair<std::string, std::string>> texts = {
        {"VORRAUSSETZUNG", "You need %s at level %d (100% sure)"},
        {"BEST_ERG", "Time %d:%.2d"},
        {"BESTE_ZEIT", "Best:"},
        {"NOT_PLAYED", " not played"},
        {"KOSTEN", "%d coins"},
        {"GEHT_NICHT", "Not enough money"},
        {"NO_MONEY", "No money"},
        {"OK_BUTTON", "OK"},
        {"MENU", "Menu"},
        {"GEWONNEN", "Won!"},
    };
    /// Replaces the fixture's post effects when set before start().
    std::string postEffectsFile;
    std::unique_ptr<testsupport::RecordingCanvas> canvas;
    Profil* profile = nullptr;
    LevelScript script;
    FakeLevel* lastLevel = nullptr;
    bool refuseLevels = false;
    std::unique_ptr<Game> game;
};

} // namespace gametest
