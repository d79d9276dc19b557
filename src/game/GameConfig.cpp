// The game screen's data: the texture parts of its windows, the tutorial file, the game
// configuration (map background, story dialogs, the level items' state pictures, the ambient and
// looping sounds, the level list) and the state picture records.
#include "game/Game.h"
#include "game/GameLog.h"

#include "core/Engine.h"
#include "core/Node.h"
#include "core/SearchPath.h"
#include "core/SoundManager.h"
#include "gfx/GameFiles.h"
#include "gfx/MyGlobals.h"
#include "gfx/Textur.h"
#include "ui/Background.h"
#include "ui/GameText.h"
#include "ui/TutorialManager.h"

namespace {

// Fills the game screen's picture slots from fixed tables and builds the rest of its data from
// node trees. Each table row gives the gameTextures index that receives one named part of a part
// list. loadTextures has to come before loadConfig, because CreateTexDetails returns null while
// there is no gameTextureManager. loadConfig empties the old data first and then fills it section
// by section, so a missing section leaves its data empty. The picture and sound pointers kept here
// are raw; the managers or texDetailsList must outlive their use.
struct PartSlot {
    int slot;
    const char* part;
    const char* list;
    const char* folder;
};

// The request order of the texture list; the loading screen steps once after "gold".
constexpr PartSlot kFirstParts[] = {
    {21, "buy_papyrus", "game.prt", "game\\"},
    {22, "buy_papyrus_a", "game.prt", "game\\"},
    {23, "buy_zuckerrohr", "game.prt", "game\\"},
    {24, "buy_zuckerrohr_a", "game.prt", "game\\"},
    {25, "buy_mais", "game.prt", "game\\"},
    {26, "buy_mais_a", "game.prt", "game\\"},
    {1, "shop_hg", "game.prt", "game"},
    {2, "shop_button", "game.prt", "game"},
    {3, "shop_elem", "game.prt", "game"},
    {5, "tabelle_stern", "game.prt", "game"},
    {4, "shop_panel", "game.prt", "game"},
    {6, "ingame_panel", "game.prt", "game"},
    {7, "Sell_Gold", "game.prt", "game"},
    {12, "KaestchenGold", "game.prt", "game"},
    {13, "KaestchenSilber", "game.prt", "game"},
    {14, "KaestchenGesamt", "game.prt", "game"},
    {15, "button_kurz", "menu.prt", "menu"},
    {16, "button_kurz", "menu.prt", "menu"},
    {17, "button_lang", "menu.prt", "menu"},
    {18, "button_lang", "menu.prt", "menu"},
    {8, "ZaunLinks", "game.prt", "game"},
    {9, "ZaunRechts", "game.prt", "game"},
    {10, "Menue", "game.prt", "game"},
    {19, "button", "game.prt", "game"},
    {20, "button", "game.prt", "game"},
    {30, "gold", "game.prt", "game\\"},
};
// Requested after the second loading step. Neither table names slots 0, 27, 28, 29 or 31, so
// loadTextures leaves those null.
constexpr PartSlot kLastParts[] = {
    {11, "Informationsfenster", "game.prt", "game"},
    {32, "item_bg", "game.prt", "game"},
};

// loadConfig uses one index for both this array and stateDetails, so the order here must match the
// levelPicture constants. A key in the wrong place would show, for example, the silver picture for
// gold.
constexpr const char* kStateKeys[levelPicture::kCount] = {"UNSOLVED", "SOLVED", "COPPER", "SILVER", "GOLD"};

} // namespace

void Game::loadTextures() {
    // The manager has to exist before createLoadingScreen, which fetches the splash picture
    // through it and otherwise gets none.
    gameTextureManager = std::make_unique<TexturenManager>();
    createLoadingScreen(5);
    // Sized before any request, since the slots are written by plain index without a bounds check.
    // The highest slot in the tables is 32, so kCount must be at least 33.
    gameTextures.assign(gameTex::kCount, nullptr);
    loadingStep(gameText("LOAD_TEX"), 1);
    GobArchive* archive = globals ? globals->archive.get() : nullptr;
    // The request takes the addresses of these locals, so they are named variables that live until
    // getTextur has returned.
    auto request = [&](const PartSlot& p) {
        const std::string file = p.list;
        const std::string part = p.part;
        const SearchPath folder(p.folder);
        const TexturRequest r(&file, &folder, &part, archive);
        gameTextures[std::size_t(p.slot)] = gameTextureManager->getTextur(&r, true);
    };
    for (const PartSlot& p : kFirstParts)
        request(p);
    loadingStep(gameText("LOAD_TEX"), 1);
    for (const PartSlot& p : kLastParts)
        request(p);
}

// The table is emptied together with the manager its pointers came from. Afterwards tex() finds
// size 0 and returns null for every slot.
void Game::releaseTextures() {
    loadingPicture = nullptr;
    gameTextureManager.reset();
    gameTextures.clear();
}

// The caller gets a borrowed pointer: texDetailsList owns the record, and because it holds each
// one by unique_ptr, later additions do not move it. A missing texture does not count as
// incomplete, so a returned record can have a null texture.
TexDetails* Game::CreateTexDetails(Node* node) {
    if (!node || !gameTextureManager)
        return nullptr;
    auto details = std::make_unique<TexDetails>();
    details->unused = 1;
    details->texture = gameTextureManager->getTexturFromNode(node->getChild(0, "TEXTUR"));
    bool complete = true;
    if (const Node* animation = node->getChild(0, "ANIMATION")) {
        const Node* rect = animation->getChild(0, "RECT");
        const Node* frames = animation->getChild(0, "FRAMES");
        if (!rect || !frames) {
            complete = false;
        } else {
            details->firstFrame = {rect->getInt(0, 0), rect->getInt(1, 0), rect->getInt(2, 0),
                                   rect->getInt(3, 0)};
            details->frameCount = frames->getInt(0, 0);
            // The level item takes its frame modulo the frame count: none is no picture at all.
            if (details->frameCount <= 0)
                complete = false;
        }
    } else {
        // Without an animation the picture is one frame over the whole part.
        details->frameCount = 1;
        // A texture of 64 by 48 gives the frame {0, 0, 64, 48}.
        if (details->texture)
            details->firstFrame = {0, 0, details->texture->getWidth(), details->texture->getHeight()};
    }
    // Returning here destroys the unfinished record; it never reaches texDetailsList.
    if (!complete) {
        logGame("Game::CreateTexDetails",
                "Details unvollst\xE4ndig__" +
                    (details->texture ? details->texture->getName() : std::string()));
        return nullptr;
    }
    logGame("Game::CreateTexDetails", node->getName() + " TexDetails erfolgreich erstellt!");
    texDetailsList.push_back(std::move(details));
    return texDetailsList.back().get();
}

void Game::loadConfig(std::string fileName) {
    engine->resetTutorialOverlay();
    tutorialManager = engine->getTutorialManager();
    if (tutorialManager)
        tutorialManager->loadAll(this, loadGameTree(kTutorialFile));
    background = std::make_unique<Background>();
    // This drops only the pointers; the records behind them stay in texDetailsList until the game
    // is destroyed.
    stateDetails = {};
    dialogNodes.clear();
    ambientSounds.clear();
    loopSounds.clear();

    std::unique_ptr<Node> root = loadGameTree(fileName);
    if (!root) {
        logGame("Game::loadConfig", "Keine Game_config Gefunden!");
        return;
    }
    if (Node* bg = root->getChild(0, "BG")) {
        background->load(bg);
        logGame("Game::loadConfig", "BACKGROUND geladen!");
    }
    // The values are file names, and a file that does not load is skipped. playDialog later finds
    // a tree by the name of its root node, not by its file name.
    if (const Node* dialogs = root->getChild(0, "Dialogs"))
        for (int i = 0; i < dialogs->getValueCount(); ++i)
            if (std::unique_ptr<Node> d = loadGameTree(dialogs->getValue(i)->getString()))
                dialogNodes.push_back(std::move(d));
    Node* levelNode = root->getChild(0, "LEVEL");
    if (!levelNode)
        return;
    // An entry stays null if its key is missing or its record is incomplete, so users of
    // stateDetails must expect null.
    for (int i = 0; i < levelPicture::kCount; ++i)
        if (Node* n = levelNode->getChild(0, kStateKeys[i]))
            stateDetails[std::size_t(i)] = CreateTexDetails(n);
    GobArchive* archive = globals ? globals->archive.get() : nullptr;
    // Sounds that cannot be found are left out, so the lists hold no null. A name listed twice is
    // added twice, which weights the random pick in update: with A, A, B, sound A has two chances
    // in three. soundManager must already exist when a list has entries.
    auto loadList = [&](const char* key, std::vector<Sound*>& into) {
        const Node* list = levelNode->getChild(0, key);
        if (!list)
            return;
        for (int i = 0; i < list->getValueCount(); ++i) {
            const std::string name = list->getValue(i)->getString();
            const SoundRequest request(&name, nullptr, archive);
            if (Sound* s = soundManager->getSound(&request))
                into.push_back(s);
        }
    };
    loadList("SOUND", ambientSounds);
    loadList("SOUND_LOOP", loopSounds);
    if (const Node* cfg = levelNode->getChild(0, "CFG"))
        loadLevelItems(loadGameTree(cfg->getText(0, "")));
}
