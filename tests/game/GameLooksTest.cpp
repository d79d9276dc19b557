// How each text, halo and frame of the game screen looks, one row per element: its font, its
// DrawText format and its colour with alpha, as the map, the card shop, the level start, the HUD,
// the market window and the won and lost windows draw them. Readability comes from the art behind
// them, never from a colour, halo, font or format of its own.
#include "GameTestSupport.h"
#include "support/LooksTable.h"

#include <functional>

namespace {

using namespace gametest;

// One test walks through the whole screen. This class supplies the texts and shop cards the walk
// needs, and two ways to record a scene: one element, or all that a call draws.
class GameLooksTest : public GameTest {
protected:
    void SetUp() override {
        // The texts go in before the base SetUp, so the screen is built with them.
        texts.insert(texts.end(), {{"TO_MENU", "Back to the menu?"},
                                   {"ABFRAGE", "Play the tutorial first?"},
                                   {"VERF_GUTHABEN", "Points"},
                                   {"GRAS_POPUP", "Papyrus seeds"},
                                   {"NOTPOSSIBLE", "Not possible"},
                                   {"VERLOREN", "Lost"},
                                   {"LADEFLAECHE", "Load"},
                                   {"GESAMTBETRAG", "Total"},
                                   {"ABBRECHEN_BUTTON", "Cancel"},
                                   {"SHOP_BUTTON", "Cards"},
                                   {"ZUR\xDC"
                                    "CK_BUTTON",
                                    "Back"}});
        GameTest::SetUp();
        startOnTheMap();
        testsupport::writeFile(work.file("Game/Shop.cfg"),
                               "<>\n \t</>\n<SHOP> <Size> \"3\" \"3\" </Size> <Elements> "
                               "<A> <NAME> \"Store\" </> <KOSTEN> \"100\" </> <UNLOCK_AFTER_LEVEL> \"0\" </> "
                               "</A> <Presse> <NAME> \"Press\" </> <KOSTEN> \"50\" </> "
                               "<UNLOCK_AFTER_LEVEL> \"2\" </> </Presse> </Elements> </SHOP>\n");
        // The shop's cards were written to the config file only now, after startOnTheMap, so a new
        // game is made to pick them up.
        makeGame();
        frames(25);
    }
    /// What the element's draw callback draws, at full alpha.
    std::vector<std::string> draw(int id) {
        // An element at alpha 0 draws nothing, and recorded colours carry the alpha, so full alpha
        // keeps the rows independent of how far a fade has run.
        if (GuiElement* e = find(id))
            e->getDesc().alpha = 255.f;
        return drawElement(id);
    }
    // The canvas is cleared first and its lines are returned as a copy, so later draws do not
    // alter a scene already taken.
    std::vector<std::string> drawn(const std::function<void()>& f) {
        canvas->lines.clear();
        f();
        return canvas->lines;
    }
    void runLevel1() {
        game->startLevel(item("Level 1"));
        game->setSelectedItem(item("Level 1"));
        clickId(gameId::kLevelStartOk);
        frames(25);
    }
};

// The order of the steps matters: points, hover and played time carry over from scene to scene.
// Nothing is compared until all scenes are recorded.
TEST_F(GameLooksTest, EveryElementDrawsInItsOwnFontFormatAndColour) {
    testsupport::Scenes scenes;

    // The map: the back question, the tutorial-first notice, a greyed button, a level's tooltip.
    scenes["back question"] = draw(gameId::kBackQuestion);
    scenes["notice"] = draw(gameId::kNoticeRoot);
    find(gameId::kMapShop)->getBehaviour().clickable = false;
    game->mouseHit(0.f, 0.f);
    scenes["greyed"] = draw(gameId::kMapShop);
    // Put back at once, because the walk opens the shop through this button further down.
    find(gameId::kMapShop)->getBehaviour().clickable = true;
    LevelItem* one = item("Level 1");
    // Five pixels in from the item's position, so that the moves below find the item under the
    // pointer.
    moveMouse(one->position.x + 5, one->position.y + 5);
    game->mouseMove(input());
    game->mouseMove(input());
    frames(25);
    scenes["tooltip"] = drawn([&] { game->drawLevelTooltip(); });

    // The card shop: a card for sale, a locked one and the points panel.
    game->setPoints(1000);
    // The 1000 points cover the Store card at 100, whose price is green. They would cover Press at
    // 50 too, but it unlocks only after level 2 and is drawn in black.
    clickId(gameId::kMapShop);
    frames(2);
    scenes["shop"] = drawn([&] { game->drawGui(false); });
    clickId(gameId::kShopClose);
    frames(25);

    // The level start, then the running level's HUD, a hovered button, a question and the seed help.
    game->startLevel(one);
    game->setSelectedItem(one);
    // Taken before the OK click, which leaves this window for the running level.
    scenes["level start"] = draw(gameId::kLevelStartPanel);
    clickId(gameId::kLevelStartOk);
    frames(25);
    // 65 s prints as 1:05, on the left fence here and in the won window at the end.
    script.playedTime = 65.0;
    // One entry for the level's one goods goal, of 3: 0/3 is open and red, while the money goal of
    // 50 is met by 100 and black.
    one->goalProgress = {0};
    scenes["hud root"] = draw(gameId::kHudRoot);
    scenes["left fence"] = draw(gameId::kFenceLeft);
    scenes["right fence"] = draw(gameId::kFenceRight);
    scenes["menu button"] = draw(gameId::kPauseButton);
    hoverAt(find(gameId::kPauseButton), 1.0);
    scenes["menu button hovered"] = draw(gameId::kPauseButton);
    // Halfway along the fade the halo has half its alpha, 08 instead of 10, and the caption is the
    // mean of 4C1900 and 13CB00, 2F7200.
    hoverAt(find(gameId::kPauseButton), 0.5);
    scenes["menu button half"] = draw(gameId::kPauseButton);
    // The panel draws its text from extra1, so setting it stands in for a real question.
    game->getQuestionPanel()->getDesc().extra1 = "Build here?";
    scenes["question"] = draw(gameId::kQuestionPanel);
    hoverAt(find(gameId::kSeedPapyrus), 0.0);
    moveMouse(300.f, 300.f);
    scenes["seed help"] = drawn([&] { game->drawHelpPopups(input()); });

    // The market window with one stack loaded, and a row's label.
    game->mouseHit(0.f, 0.f);
    // script.prototypes and the stored list hold the addresses of these two locals, so both must
    // outlive the market scenes.
    FakeGoods papyrus{"Papyrus", 10, 1, nullptr};
    FakeGoods proto{"Papyrus", 10, 1, nullptr};
    script.prototypes = {&proto};
    std::vector<Rohstoff*> stored{asRohstoff(&papyrus)};
    game->openSaleDialog(&stored);
    frames(25);
    scenes["market"] = drawn([&] { game->drawGui(false); });
    const GuiRect& row = find(gameId::kStoreRow)->getRect();
    moveMouse(float(row.x + 5), float(row.y + 5));
    // The move makes the row under the pointer the hovered one, whose label drawSlotTexts then
    // draws.
    game->mouseMove(input());
    scenes["market label"] = drawn([&] { game->drawSlotTexts(input()); });

    // The won and the lost window.
    scenes["won"] = draw(gameId::kWonPanel);
    // Neither end window is reached by play: no goals are set, and both draw callbacks are called
    // directly.
    scenes["lost"] = draw(gameId::kLostPanel);

    // A row names a scene, the start of a recorded line, and the format or colour it must have.
    // Formats are DrawText flags: 1 centres, 2 aligns right, 4 centres vertically, so 5 is 1 + 4.
    // A halo may differ from its text in format: 5 against 15 for the back question, but 15 for
    // both in the notice.
    const std::vector<testsupport::LooksRow> rows = {
        {"back question", "halo Normal [Back to the menu?]", "fmt 5 3F000000"},
        {"back question", "text Normal [Back to the menu?]", "fmt 15 FFFFC000"},
        {"notice", "halo Normal [Play the tutorial first?]", "fmt 15 3F000000"},
        {"notice", "text Normal [Play the tutorial first?]", "fmt 15 FFFFC000"},
        {"greyed", "inrect", "colour FF808080"},
        {"greyed", "text Ingame_Buttons [Cards]", "fmt 5 FF7F7F7F"},
        {"tooltip", "frame", "corner 20 7FFFFFFF FFFFFFFF"},
        {"tooltip", "halo Normal [Level 1]", "fmt 1 20000000"},
        {"tooltip", "text Normal [Level 1]", "fmt 1 FFFF8C34"},
        {"tooltip", "text Mini [Best: not played]", "fmt 5 FF000000"},
        {"shop", "text Shop [Store]", "fmt 5 FF350501"},
        {"shop", "text Normal [100 coins]", "fmt 15 FF439212"},
        {"shop", "text Shop [Press]", "fmt 5 FF000000"},
        {"shop", "text Normal [50 coins]", "fmt 15 FF000000"},
        {"shop", "text Normal [Points]", "fmt 15 FF000000"},
        {"shop", "text Normal [1000 $]", "fmt 15 FF439212"},
        {"level start", "halo Header [Level 1]", "fmt 1 20FFFFFF"},
        {"level start", "text Header [Level 1]", "fmt 1 FF4C1900"},
        {"level start", "text Normal [Grow papyrus]", "fmt 15 FF000000"},
        {"level start", "text Mini [x3]", "fmt 5 FF000000"},
        {"level start", "text Mini [x50]", "fmt 5 FF000000"},
        {"hud root", "halo Normal [Level 1]", "fmt 15 3F000000"},
        {"hud root", "text Normal [Level 1]", "fmt 15 FFFFC000"},
        {"left fence", "text Ingame [Time:\n 1:05 min]", "fmt 5 FF000000"},
        {"left fence", "text Ingame [Money:\n100]", "fmt 5 FF000000"},
        {"right fence", "text Ingame [0/3]", "fmt 5 FFA90101"},
        {"right fence", "text Ingame [50]", "fmt 5 FF000000"},
        {"menu button", "text Ingame_Buttons [Menu]", "fmt 5 FF4C1900"},
        {"menu button hovered", "halo Ingame_Buttons [Menu]", "fmt 5 10000000"},
        {"menu button hovered", "text Ingame_Buttons [Menu]", "fmt 5 FF13CB00"},
        {"menu button half", "halo Ingame_Buttons [Menu]", "fmt 5 08000000"},
        {"menu button half", "text Ingame_Buttons [Menu]", "fmt 5 FF2F7200"},
        {"question", "halo Tutorial [Build here?]", "fmt 15 3F000000"},
        {"question", "text Tutorial [Build here?]", "fmt 15 FFFFC000"},
        {"seed help", "frame", "corner 20 C4FFFFFF FFFFFFFF"},
        {"seed help", "text Hilfe [Papyrus seeds]", "fmt 15 FF000000"},
        {"market", "text Dialog [1x]", "fmt 2 FF000000"},
        {"market", "text Normal [10]", "fmt 4 FF000000"},
        {"market", "text Normal [Load]", "fmt 1 FF4C1900"},
        {"market", "text Ingame_Buttons [Total]", "fmt 1 FF4C1900"},
        {"market", "text Ingame_riesig [0 ]", "fmt 5 FF4C1900"},
        {"market", "text Ingame_Buttons [Cancel]", "fmt 5 FF4C1900"},
        {"market label", "frame", "corner 20 7FFFFFFF FFFFFFFF"},
        {"market label", "text Normal [Papyrus]", "fmt 5 FF000000"},
        {"won", "halo Header [Won!]", "fmt 1 20FFFFFF"},
        {"won", "text Header [Won!]", "fmt 1 FF4C1900"},
        {"won", "text Normal [Time 1:05]", "fmt 15 FF000000"},
        {"lost", "text Header [Lost]", "fmt 1 FF4C1900"},
        {"lost", "text Normal [Not possible]", "fmt 15 FF000000"},
    };
    testsupport::expectLooks(scenes, rows);
}

} // namespace
