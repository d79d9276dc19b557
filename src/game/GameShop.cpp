// The card shop on the level selection map (window 6): built from "Game\Shop.cfg" when it opens,
// one card per upgrade with the price of its next level; points buy a card, and a right click
// demolishes an owned level for 80 % of its price.
//
//   building     Game::buildShop, Game::clearShop, Game::makeCard
//   clicks       Game::shopClick, Game::shopRightClick
//   drawing      Game::drawCard
//
// A card's descriptor: name = the upgrade, text key = the title ("NAME"), extra texture = its
// picture, values[2] (the shared value) = the price shown (0 when sold out), values[3] = 1 while
// the card can be bought at all (its level won and not sold out).
#include "game/Game.h"
#include "game/GameDraw.h"
#include "game/GameLog.h"
#include "game/ShopRules.h"

#include "core/DInput.h"
#include "core/DSound.h"
#include "core/Engine.h"
#include "core/FormerNames.h"
#include "core/InputState.h"
#include "core/Node.h"
#include "core/Profil.h"
#include "core/SearchPath.h"
#include "gfx/Animation.h"
#include "gfx/Canvas.h"
#include "gfx/GameFiles.h"
#include "gfx/Glitter.h"
#include "gfx/ResourceArchive.h"
#include "gfx/Textur.h"
#include "ui/GameText.h"
#include "ui/LoadingScreen.h"

#include <algorithm>

using gameDraw::argb;

namespace {

// Both trees are loaded afresh by each function that needs them and freed when it returns; the
// shop keeps none of their nodes, just the values copied into card descriptors.
constexpr const char* kShopFile = "Game\\Shop.cfg";
constexpr const char* kCatalogueFile = "Game\\LevelData\\Objekte.cfg";
// The literal is split after \xDC because a hex escape takes in every hex digit that follows:
// unsplit, the C of CK would become part of the escape. The u after \xE4 below is no hex digit, so
// that name needs no split.
constexpr const char* kBackKey = "ZUR\xDC"
                                 "CK_BUTTON";          // ZURÜCK_BUTTON
constexpr const char* kBuildingSection = "Geb\xE4ude"; // Gebäude
constexpr int kPrice = 2;
constexpr int kBuyable = 3;

/// The first value of a key, "" when the key is missing or has no value.
std::string firstText(const Node* entry, const char* key) {
    const Node* n = entry ? entry->getChild(0, key) : nullptr;
    return n && n->getValueCount() > 0 ? n->getText(0, "") : std::string();
}

/// The highest stage the level data defines for the well, the storehouse or the vehicle (the
/// last index of its "Animation" list); -1 for any other upgrade or without the data.
int highestStage(const Node* catalogue, const std::string& upgrade) {
    // The result is a last index, not a count: an "Animation" list of 4 values gives 3, and an
    // empty list gives -1 just as a missing one does.
    if (!catalogue || (upgrade != "Brunnen" && upgrade != "Lager" && upgrade != "Roller"))
        return -1;
    const Node* entry = catalogue->getChild(0, upgrade);
    const Node* list = entry ? entry->getChild(0, "Animation") : nullptr;
    return list ? list->getValueCount() - 1 : -1;
}

// The matches are gathered before anything is changed, so buildShop can replace elements while it
// walks the result. The root itself is left out even if it bears the name.
std::vector<GuiElement*> elementsNamed(GuiElement* root, const std::string& name) {
    std::vector<GuiElement*> out;
    for (GuiElement* e : root->collect())
        if (e != root && e->getDesc().name == name)
            out.push_back(e);
    return out;
}

// Both ends belong to the range: ids 1300 to 1400, room for 101 cards.
bool isCard(int id) {
    return id >= gameId::kFirstCard && id <= gameId::kLastCard;
}

// The place is passed as the x and y of the element, so the rectangle starts at 0, 0 and carries
// just the size. It reads the element's current rectangle, which is why shopClick calls it before
// the card is replaced.
void glitterOver(GuiElement* e) {
    Glittermanager* g = Engine::getInstance()->getGlittermanager();
    if (!g || !e)
        return;
    const GuiRect& r = e->getRect();
    g->addGlitter(float(r.x), float(r.y), platform::Rect{0, 0, r.width, r.height}, 100, 2, 1.f, 1.f);
}

} // namespace

// ---- building -----------------------------------------------------------------------------------

void Game::adoptRenamedUpgrades() {
    Profil* profil = activeProfile();
    // Without an active profile there is nothing to rename, so the catalogue is not even loaded.
    const std::unique_ptr<Node> catalogue = profil ? loadGameTree(kCatalogueFile) : nullptr;
    if (!catalogue)
        return;
    // The well, the storehouse and the vehicle stand at the top of the catalogue, the other
    // buildings in their own section; every card the shop sells is a present name too.
    FormerNames names(catalogue.get());
    names.add(catalogue->getChild(0, kBuildingSection));
    if (const std::unique_ptr<Node> shop = loadGameTree(kShopFile))
        names.add(shop->getChild(0, "Elements"));
    profil->adoptPresentNames(names);
}

// Turns one shop entry into a card, or returns null when it lacks a price list or an unlock level.
// The index gives both the element id and the grid place, so a refused entry leaves its place
// empty and the cards after it keep their ids and positions.
std::unique_ptr<GuiElement> Game::makeCard(int index, const Node* entry, const ShopGrid& grid,
                                           const Node* catalogue) {
    const std::string upgrade = entry->getName();
    const Node* kostenNode = entry->getChild(0, "KOSTEN");
    const Node* unlockNode = entry->getChild(0, "UNLOCK_AFTER_LEVEL");
    if (!kostenNode || kostenNode->getValueCount() == 0 || !unlockNode || unlockNode->getValueCount() == 0) {
        logGame("Game::buildShop", "Karte ohne KOSTEN oder UNLOCK_AFTER_LEVEL: " + upgrade);
        return nullptr;
    }
    std::vector<int> kosten;
    for (int k = 0; k < kostenNode->getValueCount(); ++k)
        kosten.push_back(kostenNode->getInt(k, 0));
    Profil* profil = activeProfile();
    // An upgrade the profile does not hold counts as level 0.
    const UpgradeEntry* held = profil ? profil->getUpgrade(upgrade) : nullptr;
    // UNLOCK_AFTER_LEVEL counts from 1 in the main level list: 3 asks for a best time in
    // levelItems[2], 0 is open from the start, and a number past the end of the list stays locked.
    const CardOffer offer = chooseOffer(kosten, held ? held->level : 0, highestStage(catalogue, upgrade),
                                        isLevelCompleted(unlockNode->getInt(0, 0)), points);

    Textur* picture = nullptr;
    const std::string animFile = firstText(entry, "ANIMFILE");
    const Node* anims = entry->getChild(0, "ANIM");
    // The offer's index picks the picture as well as the price; a list with too few pictures
    // leaves the card without one, which drawCard allows for.
    if (!animFile.empty() && anims && anims->getValueCount() > offer.index && shopTextureManager) {
        const std::string part = anims->getText(offer.index, "");
        const SearchPath paths("game");
        // The request is given the addresses of the three locals above, so they have to outlive
        // the getTextur call.
        const TexturRequest request(&animFile, &paths, &part, resourceArchive());
        picture = shopTextureManager->getTextur(&request, true);
    }

    const std::string title = firstText(entry, "NAME");
    Textur* face = tex(gameTex::kShopElem);
    GuiElementDesc desc(gameId::kFirstCard + index, upgrade.c_str(), title.c_str(), face, nullptr);
    desc.extraTexture = picture;
    // Price 0 is the mark for sold out: drawCard then shows no price, and the refresh in buildShop
    // passes the card over.
    desc.values[kPrice] = offer.soldOut ? 0 : offer.price;
    desc.values[kBuyable] = offer.buyable ? 1 : 0;
    const GuiRect rect(grid.cardX(index), grid.cardY(index), int(grid.cardWidth), int(grid.cardHeight),
                       false);
    const ScreenRect source = face ? ScreenRect(face->getRect()) : ScreenRect();
    const GuiBehaviour behaviour(this, &GUIDrawKlasse::drawElement2, true, true, 0.5, 0.5, offer.clickable);
    const GuiAnchor anchor{0, 0.5, 0.5};
    return std::make_unique<GuiElement>(&desc, &rect, &source, &behaviour, &anchor, "", GuiBorder{},
                                        GuiBorder{});
}

// Works in three modes. An empty name builds the whole window anew; a name replaces that one card
// in the open shop, after its level or the points changed; refreshOnly ignores the name and lights
// the cards that have become affordable. The last two do nothing while no shop is open.
void Game::buildShop(const std::string& card, bool refreshOnly) {
    if (refreshOnly) {
        if (!shopWindow)
            return;
        // Only cards that can be bought at all: a locked or sold-out card stays dark.
        for (int i = 0; GuiElement* c = shopWindow->getChild(i); ++i) {
            const GuiElementDesc& d = c->getDesc();
            // This pass just switches cards on. With 500 points a buyable card at 400 becomes
            // clickable and one at 600 is left as it is; switching off happens at the end of a
            // single-card rebuild.
            if (d.values[kPrice] > 0 && d.values[kPrice] <= points && d.values[kBuyable] == 1)
                c->getBehaviour().clickable = true;
        }
        return;
    }
    const bool full = card.empty();
    if (!full && !shopWindow)
        return;
    std::unique_ptr<Node> root = loadGameTree(kShopFile);
    const Node* size = root ? root->getChild(0, "Size") : nullptr;
    const int columns = size ? size->getInt(0, 0) : 0;
    const int rows = size ? size->getInt(1, 0) : 0;
    // A missing file ends up here too, as 0 columns and 0 rows, so root is not null from this
    // point on. Nothing of the open shop has been touched yet.
    if (columns < 1 || rows < 1) {
        // Without a grid there is no shop: the map (or the shop as it is) stays.
        logGame("Game::buildShop", root ? "Shop.cfg: Size fehlt oder ist 0" : "Shop.cfg nicht gefunden");
        return;
    }
    if (full) {
        // The old window goes before the new texture manager comes, as its cards still point to
        // pictures of the old one. A single-card rebuild keeps the manager and takes its picture
        // from it.
        clearShop();
        shopTextureManager = std::make_unique<TexturenManager>();
    }
    // Buying or demolishing the missing building rebuilds its card, and that ends the glitter
    // drawCard puts over it.
    if (!card.empty() && card == missingBuilding)
        missingBuilding.clear();
    const std::unique_ptr<Node> catalogue = loadGameTree(kCatalogueFile);
    const Node* elements = root->getChild(0, "Elements");
    const int W = canvasWidth();
    const int H = canvasHeight();
    Textur* elem = tex(gameTex::kShopElem);
    const ShopGrid grid(columns, rows, W, H, elem ? elem->getWidth() : 0, elem ? elem->getHeight() : 0);

    auto make = [&](int id, const char* key, Textur* face, Textur* hover, const ScreenRect& source,
                    GuiRect rect, GuiAnchor anchor) {
        GuiElementDesc desc(id, nullptr, key, face, hover);
        const GuiBehaviour behaviour(this, &GUIDrawKlasse::drawElement2, true, true, 0.5, 0.5, true);
        return std::make_unique<GuiElement>(&desc, &rect, &source, &behaviour, &anchor, "", GuiBorder{},
                                            GuiBorder{});
    };
    // These three let a texture that failed to load count as an empty picture of size 0, so the
    // window is still built.
    auto sourceOf = [](const Textur* t) { return t ? ScreenRect(t->getRect()) : ScreenRect(); };
    auto w = [](const Textur* t) { return t ? t->getWidth() : 0; };
    auto h = [](const Textur* t) { return t ? t->getHeight() : 0; };

    std::unique_ptr<GuiElement> question;
    if (full) {
        Textur* hg = tex(gameTex::kShopHg);
        ScreenRect inset = sourceOf(hg);
        if (hg) {
            const platform::Rect r = hg->getRect();
            // Cuts a border of 10 pixels off the background's source: a picture of 800 x 600 is
            // taken from 10, 10 to 790, 590.
            inset = ScreenRect(platform::Rect{r.left + 10, r.top + 10, r.right - 10, r.bottom - 10});
        }
        shopWindow = setWindow(gameWindow::kShop, make(gameId::kShopRoot, nullptr, hg, nullptr, inset,
                                                       GuiRect(0, 0, W, H, false), {8, 0.5, 0.5}));
        Textur* lang = tex(gameTex::kButtonLang);
        shopWindow->addChild(make(gameId::kShopClose, kBackKey, lang, tex(gameTex::kButtonLang2),
                                  sourceOf(lang), GuiRect(1, -1, w(lang), h(lang), false), {0, 0.5, 0.5}));
        Textur* panel = tex(gameTex::kIngamePanel);
        // Built here but added after the card loop, so the question follows the cards in the
        // window's child order.
        question = make(gameId::kDemolishQuestion, "ABRISS_ABFRAGE", panel, nullptr, sourceOf(panel),
                        GuiRect(0, 0, w(panel), h(panel), false), {8, 0.5, 0.5});
        Textur* kurz = tex(gameTex::kButtonKurz);
        const GuiRect buttonRect(0, 0, int(1.3 * w(kurz)), h(kurz), false);
        question->addChild(
            make(gameId::kDemolishYes, "JA_BUTTON", kurz, kurz, sourceOf(kurz), buttonRect, {8, 0.3, 0.8}));
        question->addChild(
            make(gameId::kDemolishNo, "NEIN_BUTTON", kurz, kurz, sourceOf(kurz), buttonRect, {8, 0.7, 0.8}));
        // The question starts out invisible; shopRightClick fades it in, and either answer fades
        // it out again.
        question->setMinAlpha(0.f);
        question->setAlpha(0.f);
        question->fadeOut();
        Textur* pointsPanel = tex(gameTex::kShopPanel);
        shopWindow->addChild(
            make(gameId::kShopPoints, "SHOP_BUTTON", pointsPanel, nullptr, sourceOf(pointsPanel),
                 GuiRect(grid.pointsX(), grid.pointsY(), int(grid.cardWidth), int(grid.cardHeight), false),
                 {0, 0.5, 0.5}));
        // One step per entry: the loop below reports a step for a refused entry as well, so the
        // count still adds up.
        createLoadingScreen(elements ? elements->countChildren() : 0);
    }

    for (int i = 0; const Node* entry = elements ? elements->getChild(i) : nullptr; ++i) {
        if (!full && entry->getName() != card)
            continue;
        // Entry 101 would get id 1401, which is kNoticeRoot, and its clicks would no longer count
        // as card clicks.
        if (gameId::kFirstCard + i > gameId::kLastCard) {
            logGame("Game::buildShop", "Zu viele Karten: " + entry->getName());
            break;
        }
        std::unique_ptr<GuiElement> made = makeCard(i, entry, grid, catalogue.get());
        if (full) {
            const std::string title = firstText(entry, "NAME");
            loadingStep("Load element: " + (title.empty() ? entry->getName() : title), 1);
        }
        if (!made)
            continue;
        if (full) {
            shopWindow->addChild(std::move(made));
            continue;
        }
        for (GuiElement* old : elementsNamed(shopWindow, card)) {
            GuiElement* parent = old->getParent();
            if (!parent)
                continue;
            // The first match takes the card already made. The move leaves made null, so a further
            // element of the same name gets a card of its own.
            std::unique_ptr<GuiElement> replacement =
                made ? std::move(made) : makeCard(i, entry, grid, catalogue.get());
            GuiElement* placed = replacement.get();
            // Compared before replaceChild, since the old element may be gone afterwards. If the
            // demolish question is open for this card, its target moves on to the replacement.
            const bool wasDemolishCard = old == demolishCard;
            parent->replaceChild(old, std::move(replacement));
            if (wasDemolishCard)
                demolishCard = placed;
        }
        // Either pointer may refer to the element just replaced, so both are dropped.
        hovered = nullptr;
        hoverRecord = nullptr;
    }

    if (full) {
        demolishQuestion = shopWindow->addChild(std::move(question));
    } else {
        // Switches off what the points no longer cover: with 500 points, buying at 300 leaves 200,
        // and a card at 250 goes dark. It counts with the points at the time of the call, so
        // shopClick takes the price off first.
        for (int i = 0; GuiElement* c = shopWindow->getChild(i); ++i)
            if (c->getDesc().values[kPrice] > points)
                c->getBehaviour().clickable = false;
    }
    loadingScreen.reset();
    loadingDone();
}

// Leaves no pointer into the shop behind and can be called when none is open. The order matters:
// the element pointers first, then the tree, and last the textures its cards draw.
void Game::clearShop() {
    demolishQuestion = nullptr;
    demolishCard = nullptr;
    shopWindow = nullptr;
    // Deleting the tree makes the screen base forget a hovered element of the shop.
    setWindow(gameWindow::kShop, nullptr);
    shopTextureManager.reset();
}

// ---- clicks -------------------------------------------------------------------------------------

bool Game::shopClick(int id) {
    // Returns true when the id belonged to the shop, even if the click had no effect, and false to
    // let other handlers have it. Opening and closing are dealt with before the check for an open
    // shop, the rest after it.
    Profil* profil = activeProfile();
    DSound* sound = engine ? engine->getDSound() : nullptr;
    if (id == gameId::kMapShop) {
        buildShop("", false);
        // buildShop leaves shopWindow null when the shop file gives no usable grid; the map then
        // stays on view.
        if (shopWindow)
            showWindow(gameWindow::kShop);
        if (profil && profil->tutorial)
            showTutorialDialog("Shop_Menu");
        return true;
    }
    if (id == gameId::kShopClose) {
        clearShop();
        showWindow(gameWindow::kMap);
        mapOpened();
        return true;
    }
    if (!shopWindow)
        return false;
    if (id == gameId::kDemolishNo) {
        if (demolishQuestion)
            demolishQuestion->fadeOut();
        return true;
    }
    if (id == gameId::kDemolishYes) {
        if (demolishQuestion)
            demolishQuestion->fadeOut();
        GuiElement* card = demolishCard;
        // The target is taken out before anything else happens, so a second yes finds no card and
        // demolishes nothing.
        demolishCard = nullptr;
        if (!card || !profil || !profil->lowerUpgrade(card->getDesc().name))
            return true;
        // Copied, because buildShop replaces the card and its descriptor goes with it; the id is
        // kept to find the successor.
        const std::string upgrade = card->getDesc().name;
        const int cardId = card->getDesc().id;
        if (sound)
            sound->playSound(buildSound);
        glitterOver(card);
        buildShop(upgrade, false);
        // The level has already been lowered, so the rebuilt card offers the level just demolished
        // and its price is the base of the refund: a price of 400 gives back 320.
        if (GuiElement* rebuilt = shopWindow->findById(cardId))
            points = saturatedPoints(points + 0.8 * rebuilt->getDesc().values[kPrice]);
        // The rebuild above still counted with the points before the refund; this pass lights the
        // cards the refund has made affordable.
        buildShop("", true);
        return true;
    }
    if (!isCard(id))
        return false;
    GuiElement* card = shopWindow->findById(id);
    if (!card)
        return true;
    const GuiElementDesc& d = card->getDesc();
    // Checked again here rather than relying on the clickable flag, so a purchase cannot take the
    // points below zero.
    if (d.values[kBuyable] != 1 || points < d.values[kPrice])
        return true;
    if (d.hoverAnimation)
        d.hoverAnimation->setSpeed(0.0);
    // A copy again, as d refers to the card that buildShop replaces.
    const std::string upgrade = d.name;
    // Points and upgrade change before buildShop, because makeCard reads both to choose the next
    // offer.
    points -= d.values[kPrice];
    if (profil)
        profil->addUpgrade(upgrade);
    glitterOver(card);
    buildShop(upgrade, false);
    if (sound)
        sound->playSound(shopSound);
    return true;
}

// Asks before demolishing: it just remembers the card and shows the question, and the yes in
// shopClick does the work. A click on anything but an owned card plays the error sound and forgets
// the target, so a yes after it has no effect; a click that hits no element changes nothing.
void Game::shopRightClick(InputState* input) {
    if (state != kLevelSelection || !shopWindow || !input)
        return;
    const platform::Vec2 m = input->getPosition();
    GuiElement* e = shopWindow->hitTest(int(m.x), int(m.y), true);
    if (!e)
        return;
    Profil* profil = activeProfile();
    if (isCard(e->getDesc().id) && profil && profil->isUpgraded(e->getDesc().name)) {
        demolishCard = e;
        if (demolishQuestion)
            demolishQuestion->fadeIn();
        return;
    }
    if (DSound* sound = engine ? engine->getDSound() : nullptr)
        sound->playSound(errorSound);
    demolishCard = nullptr;
}

// ---- drawing ------------------------------------------------------------------------------------

void Game::drawCard(GuiElement* e, const ScreenRect& R, double hover) {
    // The card is split at 60 % of its width and 64 % of its height: picture at the upper left,
    // stars at the upper right, title below the picture and price below the stars. Whatever is not
    // clickable is drawn dark.
    const GuiElementDesc& d = e->getDesc();
    const GuiRect& rect = e->getRect();
    const double x = rect.x;
    const double y = rect.y;
    const int w = rect.width;
    const int h = rect.height;
    const bool clickable = e->getBehaviour().clickable;
    const platform::Color C = clickable ? 0xFFFFFFFFu : 0xFF404040u;
    // A card of 200 x 100 at 0, 0 has its picture from 5, 5 to 115, 59.
    const platform::Rect P{int(x + 5), int(y + 5), int(x + 0.6 * w - 5), int(y + 0.64 * h - 5)};

    // Added anew at each drawing, so the card keeps glittering until buildShop clears the name.
    if (!missingBuilding.empty() && d.name == missingBuilding)
        if (Glittermanager* g = engine ? engine->getGlittermanager() : nullptr)
            g->addGlitter(float(x), float(y), platform::Rect{0, 0, w, h}, 1, 2, 1.f, 1.f);
    if (d.extraTexture)
        gameDraw::inRect(d.extraTexture, nullptr, P, C, 8);

    // The size check guards the two divisions below.
    if (Textur* star = tex(gameTex::kTabelleStern);
        star && d.texture && d.texture->getWidth() > 0 && d.texture->getHeight() > 0) {
        const float sx = float(0.5 * w / d.texture->getWidth());
        const float sy = float(0.5 * h / d.texture->getHeight());
        Profil* profil = activeProfile();
        for (int L = 1; L <= 3; ++L) {
            const bool held = profil && profil->hasUpgrade(d.name, L);
            // The star texture holds frames of 50 x 50: the one at x 250 stands for a level held,
            // the one at x 0 for a level still to buy.
            const platform::Rect source =
                held ? platform::Rect{250, 0, 300, 50} : platform::Rect{0, 0, 50, 50};
            // The stars stand 8 % of the card's width apart, 16 pixels on a card 200 wide, and the
            // middle one is raised by the height of one star.
            const float sxPos = float(P.right + 20 + (L - 1) * 0.08 * w);
            const float syPos = float(P.top + 0.4 * h - 50.0 * sy - (L == 2 ? 50.0 * sy : 0.0));
            gameDraw::sprite(star, &source, {sx, sy}, {sxPos, syPos}, C);
        }
    }

    const std::string title = d.textKey.empty() ? d.name : d.textKey;
    const platform::Rect titleArea{R.left, int(R.top + 0.64 * h), int(R.left + 0.6 * w), R.bottom};
    constexpr std::uint32_t kCentred = textFormat::kCenter | textFormat::kVCenter;
    constexpr std::uint32_t kWrapped = kCentred | textFormat::kWordBreak;
    // A negative hover means no halo; from 0 up its strength grows with the value, reaching 32 at
    // 1.0.
    if (hover >= 0.0)
        gameDraw::halo("Shop", title, titleArea, 2.0, 10, 1, kCentred, argb(int(hover * 32), 0xFFFFFFu));
    gameDraw::text("Shop", title, titleArea, kCentred, clickable ? 0xFF350501u : 0xFF000000u);

    // A sold-out card has price 0 and shows none; a card that is merely locked or too dear still
    // shows its price, in black.
    if (d.values[kPrice] != 0) {
        const std::string price = formatText(costLabel, {d.values[kPrice]});
        const platform::Rect priceArea{int(R.left + 0.6 * w), int(R.top + 0.64 * h), R.right, R.bottom};
        if (hover >= 0.0)
            gameDraw::halo("Normal", price, priceArea, 2.0, 10, 1, kWrapped,
                           argb(int(hover * 32), 0xFFFFFFu));
        gameDraw::text("Normal", price, priceArea, kWrapped, clickable ? 0xFF439212u : 0xFF000000u);
    }
}
