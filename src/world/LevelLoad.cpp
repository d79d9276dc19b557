// Loading a level from the level data files and the level item's entry.
#include "world/Level.h"

#include "core/Logger.h"
#include "core/Node.h"
#include "core/Profil.h"
#include "core/ProfilManager.h"
#include "core/SearchPath.h"
#include "gfx/Animation.h"
#include "gfx/GameFiles.h"
#include "gfx/ResourceArchive.h"
#include "gfx/Textur.h"
#include "ui/Background.h"
#include "ui/GameText.h"
#include "world/LevelItem.h"
#include "world/objects/Brunnen.h"
#include "world/objects/Feld.h"
#include "world/objects/Gebaeude.h"
#include "world/objects/Lager.h"
#include "world/objects/Rohstoff.h"
#include "world/objects/Roller.h"

namespace {

// E4 is the single Latin-1 byte for the umlaut. In UTF-8 it would be two bytes and a different key
// for the lookup. The escape ends before "ude" because u is not a hex digit.
constexpr const char* kGebaeude = "Geb\xE4ude"; // Gebäude

void logLoad(const std::string& operation, const std::string& text) {
    logMethod(8, 0, "Level::" + operation, text);
}

/// The data file's tree, or null with a log line when it is missing. Every level reads the same
/// files: each is parsed once and kept while its bytes stay the same (loadSharedTree).
std::shared_ptr<const Node> readDataFile(const char* file) {
    std::shared_ptr<const Node> root = loadSharedTree(file, resourceArchive());
    if (!root)
        logLoad("load", std::string("Datei nicht gefunden: ") + file);
    return root;
}

/// The active profile's level of an upgrade; 1 (a new profile's level) without profile or entry.
int upgradeLevel(const std::string& name) {
    Profil* profil = ProfilManager::getInstance()->getActiveProfil();
    const UpgradeEntry* entry = profil ? profil->getUpgrade(name) : nullptr;
    return entry ? entry->level : 1;
}

} // namespace

// Runs in order of need: animations come before the objects, the catalogue before the buildings
// made from it, and the goods before loadEntry picks its buy lists from them. A missing file is
// logged and its part skipped; the rest still loads.
void Level::load(LevelItem* item) {
    if (!item) {
        logLoad("load", "KEINE Level-cfg gefunden!");
        return;
    }
    loadingStep(gameText("LOAD_ANIMS"));
    // The temporary shared pointer lives until the end of the statement, so the raw pointer stays
    // valid during the call.
    loadAnimations(readDataFile("Game\\LevelData\\animationen.ani").get());
    loadingStep(gameText("LOAD_PLANTS"));
    loadAnimations(readDataFile("Game\\LevelData\\Pflanzen.ani").get());
    loadingStep(gameText("LOAD_ICONS"));
    loadAnimations(readDataFile("Game\\Icons\\Icons.ani").get());
    loadingStep(gameText("LOAD_DEKO"));
    loadAnimations(readDataFile("Game\\LevelData\\Deko\\Deko.ani").get());
    loadDekos(readDataFile("Game\\LevelData\\Deko\\Deko.cfg").get());
    loadingStep(gameText("LOAD_OBJE"));
    // The level owns its catalogue and may change it: a copy of the kept tree.
    const std::shared_ptr<const Node> catalogue = readDataFile("Game\\LevelData\\Objekte.cfg");
    // The local variable hides the member of the same name; setCatalogue is what gives the member
    // its own copy.
    setCatalogue(catalogue ? catalogue->clone() : nullptr);
    loadingStep(gameText("LOAD_FELDER"));
    const std::shared_ptr<const Node> felderTree =
        loadSharedTree("Game\\LevelData\\Felder.cfg", resourceArchive());
    if (felderTree)
        loadFelder(felderTree.get());
    else
        logLoad("load", "Keine Felder config gefunden!!! ");
    loadingStep("Calculating environment");
    if (background)
        background->load(item->backgroundNode.get());
    loadingStep("Loading ressources");
    loadRohstoffe(readDataFile("Game\\LevelData\\Rohstoffe.cfg").get());
    loadingStep("Placing Buildings");
    loadEntry(item->levelNode.get());
}

void Level::loadAnimations(const Node* root) {
    if (root && animationManager)
        animationManager->load(root, resourceArchive());
}

// Takes over the tree and frees the former one. The two sections and the building names come out
// of this tree, so they are renewed in the same call and never refer to the old one.
void Level::setCatalogue(std::unique_ptr<Node> tree) {
    delete catalogue;
    catalogue = tree.release();
    buildingSection = catalogue ? catalogue->getChild(0, kGebaeude) : nullptr;
    buildingNames = FormerNames(buildingSection);
    animalSection = catalogue ? catalogue->getChild(0, "Tiere") : nullptr;
    if (catalogue && !buildingSection)
        logLoad("setCatalogue", "Kein Abschnitt Geb\xE4ude im Objektkatalog");
}

void Level::loadFelder(const Node* root) {
    if (!root)
        return;
    for (int i = 0; Node* child = root->getChild(i); ++i)
        addFeld(new Feld(child, this));
}

// Looks a part up once per pair of part list and name. A null result is stored as well, so a part
// that could not be had is not requested again on each call.
Textur* Level::getSharedPart(const std::string& partList, const std::string& part) {
    const auto key = std::make_pair(partList, part);
    if (const auto it = sharedParts.find(key); it != sharedParts.end())
        return it->second;
    Textur* made = nullptr;
    if (texturenManager) {
        const SearchPath paths("game");
        const TexturRequest request(&partList, &paths, &part, resourceArchive());
        made = texturenManager->getTextur(&request, true);
    }
    sharedParts.emplace(key, made);
    return made;
}

void Level::loadRohstoffe(const Node* root) {
    // Created on the first call and kept, so a further load goes into the same manager.
    if (!rohstoffManager)
        rohstoffManager = new RohstoffManager(this);
    rohstoffManager->load(root);
}

// Places the level's buildings, then collects the goods on offer, the starting money and the buy
// menu. Each section is optional, and a missing one leaves its member unchanged.
void Level::loadEntry(const Node* entry) {
    if (!entry)
        return;
    if (const Node* list = entry->getChild(0, "BUILDINGS"))
        for (int i = 0; const Node* b = list->getChild(i); ++i) {
            const std::string buildingName = b->getName();
            const int first = b->getInt(0, 0);
            const int last = b->getInt(1, 0);
            Objekte* made = nullptr;
            // For these three the stage comes from the player's upgrades, not from the entry:
            // level 3 is passed as both first and last stage. Other buildings use the entry's two
            // numbers.
            if (buildingName == "Roller" || buildingName == "Lager" || buildingName == "Brunnen") {
                const int type = buildingName == "Roller"
                                     ? kTypRoller
                                     : (buildingName == "Lager" ? kTypLager : kTypBrunnen);
                const int stage = upgradeLevel(buildingName);
                made = createBuilding(type, stage, stage, buildingName);
            } else {
                made = createBuilding(kTypGebaeude, first, last, buildingName);
            }
            // A child node marks a building site: the building is made as usual and then gets the
            // conversion and its button.
            const Node* site = b->getChild(0);
            if (!site || !made)
                continue;
            auto info = std::make_unique<UmbauInfo>(site);
            const Node* planned = buildingSection ? buildingSection->getChild(0, info->name) : nullptr;
            const Node* kosten = planned ? planned->getChild(0, "Kosten") : nullptr;
            // The stage number indexes the price list, so it is checked against both ends. With
            // three prices, first 2 takes the last one and first 3 counts as missing.
            if (kosten && info->first >= 0 && info->first < kosten->getValueCount()) {
                info->price = kosten->getInt(info->first, 0);
            } else {
                // The site is still set up without a price, and the flag tells this case apart
                // from a real price of 0.
                info->priceMissing = true;
                logLoad("loadEntry", "Kein Preis f\xFCr Bauplatz " + info->name + " (Kosten " +
                                         std::to_string(info->first) + ")");
            }
            // Has to follow the price lookup, since info is empty after the move.
            made->setUmbauInfo(std::move(info));
            made->createUmbauButton();
        }
    // Both keys feed the same list. Names that give no goods item are skipped, and the items are
    // freed by the level's destructor.
    if (rohstoffManager)
        for (const char* key : {"BUY", "TO_BUY"})
            if (const Node* list = entry->getChild(0, key))
                for (int i = 0; i < list->getValueCount(); ++i)
                    if (Rohstoff* r = rohstoffManager->getRohstoff(list->getText(i, "")))
                        buyGoods.push_back(r);
    if (const Node* m = entry->getChild(0, "MONEY"))
        money = m->getInt(0, 0);
    if (const Node* list = entry->getChild(0, "Buy_menu"))
        for (int i = 0; i < list->getValueCount(); ++i)
            buyMenuNames.push_back(list->getText(i, ""));
}

// Makes the object for a type, finds its catalogue entry, loads it and adds it to the map. The
// returned pointer is only borrowed, as the buildings list owns the object. Null is returned just
// for an unknown type.
Objekte* Level::createBuilding(int type, int first, int last, const std::string& buildingName) {
    Objekte* made = nullptr;
    Node* entry = nullptr;
    switch (type) {
    case kTypBrunnen:
        made = new Brunnen(this);
        entry = catalogue ? catalogue->getChild(0, "Brunnen") : nullptr;
        break;
    case kTypLager:
        made = new Lager(this);
        entry = catalogue ? catalogue->getChild(0, "Lager") : nullptr;
        break;
    case kTypRoller:
        made = new Roller(this);
        entry = catalogue ? catalogue->getChild(0, "Roller") : nullptr;
        break;
    // Ordinary buildings are found by name within the building section, while the three special
    // ones have their own entry at the top of the catalogue.
    case kTypGebaeude:
        made = new Gebaeude(this);
        entry = buildingSection ? buildingSection->getChild(0, buildingName) : nullptr;
        if (!entry)
            logLoad("createBuilding", "Geb\xE4ude nicht im Katalog: " + buildingName);
        break;
    default:
        return nullptr;
    }
    if (!entry && type != kTypGebaeude)
        logLoad("createBuilding", "Kein Eintrag im Katalog: " + buildingName);
    // Called even when no entry was found, so load() has to cope with null; the building is added
    // to the map either way.
    made->load(entry, first, last);
    addBuilding(made);
    // This one level starts its well with a single load, set after load() so that it is the value
    // that remains.
    if (type == kTypBrunnen && levelItem && levelItem->name == "Tutorial Part 1")
        static_cast<Brunnen*>(made)->setLoads(1);
    return made;
}
