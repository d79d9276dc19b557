#pragma once
// The level-world tests: a headless device of 1024 x 768 (pictures load), the frame timer stepped
// on the manual clock, a recording canvas over the device's, trees parsed from text, animations
// with frames of a chosen size, and a recording owner for the Level.
#include "gfx/GfxTestSupport.h"
#include "support/RecordingCanvas.h"

#include "core/DInput.h"
#include "core/FrameTimer.h"
#include "core/Node.h"
#include "gfx/Animation.h"
#include "gfx/Textur.h"
#include "platform/base/CRuntime.h"
#include "platform/base/Clock.h"
#include "world/LevelOwner.h"

#include <memory>
#include <string>
#include <vector>

namespace worldtest {

/// A LevelOwner that records what the Level asks of it.
class RecordingOwner : public LevelOwner {
public:
    int getGameState() const override { return state; }
    void setGameState(int s) override { state = s; }
    GuiElement* getQuestionPanel() override { return questionPanel; }
    void showTutorialDialog(const std::string& name) override { tutorials.push_back(name); }
    void createLoadingScreen(int steps) override { loadingScreens.push_back(steps); }
    void loadingStep(const std::string& caption, int increment) override {
        captions.push_back(caption);
        stepsTaken += increment;
    }
    void openSaleDialog(std::vector<Rohstoff*>* stored) override {
        ++saleDialogs;
        saleList = stored;
    }
    bool hasOwnCursor() override { return ownCursor; }

    int state = 1;
    GuiElement* questionPanel = nullptr;
    std::vector<std::string> tutorials;
    std::vector<int> loadingScreens;
    std::vector<std::string> captions;
    int stepsTaken = 0;
    int saleDialogs = 0;
    std::vector<Rohstoff*>* saleList = nullptr;
    bool ownCursor = true;
};

class WorldTest : public gfxtest::GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        platform::crtSrand(1);
        startDevice(gfxtest::displayConfig("\"1024\" \"768\"", "\"60\" \"22\"", "\"0\""));
        canvas = std::make_unique<testsupport::RecordingCanvas>(1024, 768);
        timer()->tick();
        moveMouse(0, 0);
    }
    void TearDown() override {
        canvas.reset();
        GfxTest::TearDown();
    }

    /// A tree parsed from the text of one root node.
    static std::unique_ptr<Node> tree(const std::string& root) {
        std::unique_ptr<Node> node = Node::parse("<>\n \t</>\n" + root + "\n");
        EXPECT_NE(node, nullptr) << root;
        return node;
    }

    /// Stores an animation of frames frames of w x h (looping at speed fps) in the manager.
    Animation* addAnimation(AnimationManager& store, const std::string& name, int w, int h, int frames = 1,
                            double fps = 0.0, int type = playType::kLoop) {
        auto list = std::make_unique<AnimationFrames>(name + "_frames");
        for (int i = 0; i < frames; ++i)
            list->insertFrame(AnimFrame{&picture, platform::Rect{i * w, 0, (i + 1) * w, h}, i});
        AnimationFrames* stored = store.addFrames(std::move(list));
        auto a = std::make_unique<Animation>();
        a->name = name;
        a->frames = stored;
        for (int i = 0; i < frames; ++i)
            a->order.push_back(i);
        a->speed = fps;
        a->type = type;
        return store.addAnimation(std::move(a));
    }
    /// Stores an animation of one frame, the rectangle of the sheet, in the manager.
    static Animation* addAnimation(AnimationManager& store, const std::string& name, Textur* sheet,
                                   platform::Rect rect) {
        auto list = std::make_unique<AnimationFrames>(name + "_frames");
        list->insertFrame(AnimFrame{sheet, rect, 0});
        auto a = std::make_unique<Animation>();
        a->name = name;
        a->frames = store.addFrames(std::move(list));
        a->order = {0};
        return store.addAnimation(std::move(a));
    }

    std::vector<std::string> lines(const std::string& prefix) const { return canvas->linesStarting(prefix); }
    /// Checks that exactly one sprite was drawn and that its line holds the fragment (the note goes
    /// before the line in the failure message).
    void expectOneSprite(const std::string& fragment, const std::string& note = {}) const {
        const std::vector<std::string> sprites = lines("sprite");
        ASSERT_EQ(sprites.size(), 1u);
        EXPECT_NE(sprites[0].find(fragment), std::string::npos) << note << sprites[0];
    }
    std::string gameLog() const { return log("Game_Log.txt"); }

    /// A picture that stands for every frame (no texture behind it).
    Textur picture;
    std::unique_ptr<testsupport::RecordingCanvas> canvas;
};

} // namespace worldtest

#include "core/Profil.h"
#include "core/ProfilManager.h"
#include "world/Level.h"
#include "world/LevelItem.h"
#include "world/objects/Rohstoff.h"

namespace worldtest {

/// A Level built from an item without entry (no data files are found in the test's folder), a
/// recording owner, and helpers to put a map together from small trees.
class LevelTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        item = std::make_unique<LevelItem>(0.f, 0.f);
        item->name = "Test Level";
    }
    void TearDown() override {
        level.reset();
        item.reset();
        WorldTest::TearDown();
    }

    /// Builds the level; the well, storehouse and vehicle animations are stored first so that the
    /// catalogue's entries find them.
    Level& build() {
        level = std::make_unique<Level>(item.get(), &owner);
        AnimationManager& store = *level->getAnimationManager();
        addAnimation(store, "Sanduhr", 20, 30, 5);
        addAnimation(store, "aussaehen", 40, 40);
        for (int s = 0; s < 4; ++s) {
            addAnimation(store, "brunnen" + std::to_string(s), 80, 60);
            addAnimation(store, "lager" + std::to_string(s), 200, 100);
            addAnimation(store, "roller" + std::to_string(s), 100, 50, 4, 0.0, playType::kTimer);
            addAnimation(store, "kommt" + std::to_string(s), 120, 50, 3, 0.0, playType::kOnce);
            addAnimation(store, "idle" + std::to_string(s), 100, 50, 3, 0.0, playType::kOnce);
        }
        addAnimation(store, "icon_papyrus", 40, 40);
        addAnimation(store, "icon_mais", 40, 40);
        for (const char* p : {"pap", "mais"})
            for (int s = 0; s < 4; ++s)
                addAnimation(store, std::string(p) + std::to_string(s), 20, 40);
        addAnimation(store, "welk", 20, 40);
        return *level;
    }

    /// The catalogue used by most tests: three plants, the well, storehouse and vehicle.
    static std::string catalogueText() {
        return "<Objekte>"
               "<Papyrus> <Name> \"Papyrus\" </> <Wachstumszeit> \"40\" </> <Wasserbedarf> \"30\" </>"
               "<Animation> \"pap0\" \"pap1\" \"pap2\" \"pap3\" </> <Rohstoff_Out> \"Papyrus\" </>"
               "<Verwelkt> \"welk\" </> <Anzahl> \"3\" </> </Papyrus>"
               "<Mais> <Name> \"Maize\" </> <Wachstumszeit> \"20\" </> <Wasserbedarf> \"30\" </>"
               "<Animation> \"mais0\" \"mais1\" </> <Rohstoff_Out> \"Mais\" </> <Verwelkt> \"welk\" </> "
               "</Mais>"
               "<Zuckerrohr> <Name> \"Cane\" </> <Wachstumszeit> \"20\" </> <Wasserbedarf> \"30\" </>"
               "<Animation> \"mais0\" </> <Rohstoff_Out> \"Mais\" </> <Anzahl> \"2\" </> </Zuckerrohr>"
               "<Brunnen> <Name> \"Well\" </> <Nachf\xFCllzeit> \"4\" </> <Speicher> \"3\" \"5\" \"8\" "
               "\"10\" </>"
               "<Effekt> \"10\" \"15\" \"20\" \"25\" </> <Position> \"0.1\" \"0.2\" </>"
               "<Animation> \"brunnen0\" \"brunnen1\" \"brunnen2\" \"brunnen3\" </>"
               "<Kosten> \"100\" \"200\" \"300\" \"400\" </> </Brunnen>"
               "<Lager> <Name> \"Store\" </> <Speicher> \"9\" \"9\" \"12\" \"20\" </>"
               "<Animation> \"lager0\" \"lager1\" \"lager2\" \"lager3\" </> <Kosten> \"1\" \"2\" \"3\" \"4\" "
               "</> </Lager>"
               "<Roller> <Name> \"Cart\" </> <Animation> \"roller0\" \"roller1\" \"roller2\" \"roller3\" </>"
               "<AnimationKommt> \"kommt0\" \"kommt1\" \"kommt2\" \"kommt3\" </>"
               "<IdleAnim> \"idle0\" \"idle1\" \"idle2\" \"idle3\" </> <Position> \"0.6\" \"0.5\" </>"
               "<Dauer> \"20\" </> <Speicher> \"5\" \"6\" \"7\" \"8\" </> <Stacks> \"2\" \"3\" \"4\" \"5\" "
               "</>"
               "<Kosten> \"0\" \"0\" \"0\" \"0\" </> </Roller>"
               "<Geb\xE4ude> <Baeckerei> <Kosten> \"50\" \"60\" \"70\" </> </Baeckerei> </Geb\xE4ude>"
               "<Tiere> </Tiere>"
               "</Objekte>";
    }
    static std::string goodsText() {
        return "<Rohstoffe> <Papyrus> <Wert> \"10\" </> <Animation> \"icon_papyrus\" </> </Papyrus>"
               "<Mais> <Wert> \"15\" </> <Animation> \"icon_mais\" </> <Stays> \"30\" </> </Mais>"
               "<Wasser> <Wert> \"0\" </> </Wasser> </Rohstoffe>";
    }
    /// A square field of side size at (x, y).
    static std::string fieldText(const std::string& name, int x, int y, int size) {
        auto pt = [](int px, int py) {
            return "<P> \"" + std::to_string(px) + "\" \"" + std::to_string(py) + "\" </P>";
        };
        return "<" + name + "> <Punkte> " + pt(x, y) + pt(x + size, y) + pt(x + size, y + size) +
               pt(x, y + size) + " </Punkte> </" + name + ">";
    }

    /// Builds the level with the catalogue, goods, the given fields and the standard buildings.
    Level& buildMap(const std::string& fields = fieldText("Feld1", 100, 100, 200), bool well = true,
                    bool lager = true, bool roller = true) {
        build();
        level->setCatalogue(tree(catalogueText()));
        level->loadRohstoffe(tree(goodsText()).get());
        level->loadFelder(tree("<Felder> " + fields + " </Felder>").get());
        if (well)
            level->createBuilding(5, 1, 1, "Brunnen");
        if (lager)
            level->createBuilding(6, 1, 1, "Lager");
        if (roller)
            level->createBuilding(7, 1, 1, "Roller");
        return *level;
    }

    /// Makes an active profile with the difficulty.
    static Profil* activeProfile(int schwere) {
        auto p = std::make_unique<Profil>();
        p->setSchwere(schwere);
        return ProfilManager::getInstance()->addProfil(std::move(p), true);
    }

    /// Steps the level for seconds of frame time in frames of dt.
    void run(double seconds, double dt = 0.1) {
        for (double t = 0.0; t < seconds - 1e-9; t += dt) {
            setFrameTime(dt);
            level->update();
        }
    }

    /// A new goods item of the kind, from the level's goods catalogue (the caller owns it).
    Rohstoff* goods(const std::string& kind) { return level->getRohstoffManager()->getRohstoff(kind); }
    /// Puts count new goods of the kind into the storehouse; each must fit.
    void store(const std::string& kind, int count) {
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(level->storeItem(goods(kind))) << kind;
    }

    std::unique_ptr<LevelItem> item;
    std::unique_ptr<Level> level;
    RecordingOwner owner;
};

} // namespace worldtest
