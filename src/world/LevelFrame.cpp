// The Level's construction and destruction, its frame update and drawing, its floating texts and
// its small queries.
#include "world/Level.h"

#include "core/DInput.h"
#include "core/DSound.h"
#include "core/Engine.h"
#include "core/FrameTimer.h"
#include "core/InputState.h"
#include "core/Node.h"
#include "core/Profil.h"
#include "core/ProfilManager.h"
#include "core/SoundManager.h"
#include "gfx/Animation.h"
#include "gfx/Canvas.h"
#include "gfx/GameFiles.h"
#include "gfx/ResourceArchive.h"
#include "gfx/Textur.h"
#include "ui/Background.h"
#include "ui/GameText.h"
#include "ui/TutorialManager.h"
#include "world/InfoBox.h"
#include "world/LevelItem.h"
#include "world/LevelOwner.h"
#include "world/objects/Brunnen.h"
#include "world/objects/Deko.h"
#include "world/objects/Feld.h"
#include "world/objects/Lager.h"
#include "world/objects/Pflanze.h"
#include "world/objects/Rohstoff.h"
#include "world/objects/Roller.h"
#include "world/objects/Tiere.h"
#include "world/objects/Windhose.h"

#include <algorithm>
#include <cmath>

namespace {

// The position of a name is the index its animation gets in toolCursors, and the other methods
// pick from that list with the kCursor constants. Reordering the names changes which picture each
// tool shows.
constexpr const char* kToolCursorNames[kToolCursorCount] = {"aussaehen", "Sense", "Spaten", "Giesskanne",
                                                            "Blasebalk"};
constexpr const char* kPreloadedNames[] = {"Sanduhr", "kaefig1", "kaefig2", "Pet_die", "bau_schild"};

// Frees what the list owns and empties it, so no freed pointer stays in this list. Copies of the
// pointers elsewhere, such as in drawList, are untouched.
template <class T> void deleteAll(std::vector<T*>& list) {
    for (T* t : list)
        delete t;
    list.clear();
}

/// Appends a map object to its own list and to the draw list (nothing for null).
template <class T> void addListed(std::vector<T*>& list, std::vector<Objekte*>& drawList, T* object) {
    if (!object)
        return;
    // The object's own list is the one that deleteAll frees later; drawList only borrows the same
    // pointer. An object deleted before the level ends therefore has to leave both lists.
    list.push_back(object);
    drawList.push_back(object);
}

} // namespace

// ---- construction -------------------------------------------------------------------------------

Level::Level(LevelItem* item, LevelOwner* gameOwner) {
    // The objects ask for the same part lists and animation files many times over while the
    // level is built: each is read once for the whole build.
    const SharedTreePass readOnce;
    hub = Engine::getInstance();
    soundManager = new SoundManager(5);
    owner = gameOwner;
    // The 10 matches the ten loadingStep calls of a full build: the one for LOAD_TEX below and
    // nine in load(). Adding or removing a step there means changing this number too.
    if (owner)
        owner->createLoadingScreen(10);
    levelItem = item;
    texturenManager = new TexturenManager();
    coinSound = requestSound("Sound\\pick_up_coin.wav");
    waterSound = requestSound("Sound\\water1.wav");
    buildSound = requestSound("Sound\\build2.wav");
    dropSound = requestSound("Sound\\drop.wav");
    storeSound = requestSound("Sound\\storeitem.wav");
    errorSound = requestSound("Sound\\karten_fehler.WAV");
    background = new Background();
    animationManager = new AnimationManager();
    // Each slot exists as null before the loop fills it, so indexing with a kCursor constant stays
    // within the list.
    toolCursors.assign(kToolCursorCount, nullptr);
    loadingStep(gameText("LOAD_TEX"));
    const std::string gameAni = "Game\\Game.ani";
    for (int i = 0; i < kToolCursorCount; ++i)
        toolCursors[std::size_t(i)] = animationManager->loadAnimation(kToolCursorNames[i], gameAni);
    // The returned animations are not kept here; the calls only get them loaded from Game.ani
    // during the build.
    for (const char* n : kPreloadedNames)
        animationManager->loadAnimation(n, gameAni);
    // Comes last because loading uses the animation store, the background and levelItem set up
    // above. A null item is logged and leaves the map empty.
    load(item);
}

Level::~Level() {
    // Playback stops first, since the sounds are released with the sound manager at the very end.
    if (DSound* ds = hub->getDSound())
        ds->stopAll();
    // Map objects first: their animations share the frame lists of the animation store, and the
    // vehicle hands back any animation of the store it has borrowed.
    deleteAll(buildings);
    deleteAll(felder);
    deleteAll(animals);
    // buildingSection and animalSection point into this tree, so they become invalid with it and
    // are reset together with the names taken from it.
    delete catalogue;
    catalogue = nullptr;
    buildingSection = nullptr;
    buildingNames.clear();
    animalSection = nullptr;
    deleteAll(goods);
    deleteAll(dekos);
    deleteAll(buyGoods);
    delete infoBox;
    infoBox = nullptr;
    delete rohstoffManager;
    rohstoffManager = nullptr;
    delete background;
    background = nullptr;
    deleteAll(windhosen);
    deleteAll(floatingTexts);
    // By now the objects of the typed lists are freed, so their pointers here are only dropped,
    // not deleted again.
    drawList.clear();
    delete texturenManager;
    texturenManager = nullptr;
    delete animationManager;
    animationManager = nullptr;
    if (soundManager)
        soundManager->clear();
    delete soundManager;
    soundManager = nullptr;
}

// The request keeps the address of the name, so the string is a local that outlives the getSound
// call. soundManager must already exist, which is why the constructor creates it before asking for
// the first sound.
Sound* Level::requestSound(const char* file) {
    const std::string name = file;
    const SoundRequest request(&name, nullptr, resourceArchive());
    return soundManager->getSound(&request);
}

void Level::playSound(Sound* sound) const {
    if (DSound* ds = hub->getDSound())
        ds->playSound(sound);
}

void Level::loadingStep(const std::string& caption) {
    if (owner)
        owner->loadingStep(caption, 1);
}

// ---- map assembly -------------------------------------------------------------------------------

void Level::addFeld(Feld* feld) {
    addListed(felder, drawList, feld);
}

void Level::addBuilding(Objekte* building) {
    addListed(buildings, drawList, building);
}

void Level::addToDrawList(Objekte* object) {
    if (object)
        drawList.push_back(object);
}

void Level::addTier(Tiere* tier) {
    addListed(animals, drawList, tier);
}

void Level::addWindhose(Windhose* windhose) {
    addListed(windhosen, drawList, windhose);
}

// ---- frame update -------------------------------------------------------------------------------

void Level::updateShownMoney() {
    const double dt = hubFrameTime(hub);
    // Closes the fraction 2 * dt of the remaining gap each frame, so the counter runs fast at
    // first and then slows. With money 100, shown 0 and dt 0.1 it goes to 20, then to 36.
    shownMoney = float(shownMoney + 2.0 * dt * (double(money) - double(shownMoney)));
    // The approach alone would creep towards the target without a clear end, so it snaps once the
    // whole part is within 1. For money 100, a shown 98.7 (98) keeps gliding and 99.2 (99) becomes
    // 100.
    if (std::abs(int(shownMoney) - money) <= 1)
        shownMoney = float(money);
}

// Advances the level by one frame: money counter, draw order, background, map objects, goods,
// texts, info box, tool cursor, then the creatures. Without an input device mouse is null and the
// hover and info box steps are skipped.
void Level::update() {
    const double dt = hubFrameTime(hub);
    Mouse* mouse = hub->getDInput() ? hub->getDInput()->getMouse() : nullptr;

    playedTime += dt;

    updateShownMoney();

    sortTimer = float(sortTimer - dt);
    // sortObjects sets the timer back to 3 seconds, so the draw order is refreshed at that
    // interval and may lag behind moving objects in between.
    if (sortTimer < 0.f)
        sortObjects();

    if (background)
        background->update();

    // A step may take objects out of the draw list (a finished harvest removes and deletes its
    // plants) or append to it, so the list is read afresh after every step and the walk goes on
    // behind the object just stepped, wherever it now stands.
    for (std::size_t i = 0; i < drawList.size(); ++i) {
        Objekte* object = drawList[i];
        object->step();
        if (i < drawList.size() && drawList[i] == object)
            continue;
        const auto at = std::find(drawList.begin(), drawList.end(), object);
        if (at != drawList.end())
            i = std::size_t(at - drawList.begin());
        else
            --i; // the object left the list: what followed it is now at i (0 - 1 wraps back to 0)
    }

    // The header has no increment because erasing moves the next item into slot i; only an item
    // that stays advances the index.
    for (std::size_t i = 0; i < goods.size();) {
        Rohstoff* item = goods[i];
        item->step();
        // Goods leave in two ways: an input gliding into a building goes when its glide reaches 1,
        // and a vanishing item goes when its stay time drops below 0. Other goods remain until
        // something else takes them.
        const bool arrived = item->removeOnArrival && item->positionGlide >= 1.0;
        const bool expired = item->vanishing && item->stayTime < 0.f;
        if (arrived || expired) {
            delete item;
            goods.erase(goods.begin() + std::ptrdiff_t(i));
        } else {
            ++i;
        }
    }

    // The texts are advanced in drawFloatingTexts; this loop only frees those whose alpha has run
    // down to 0.
    for (auto it = floatingTexts.begin(); it != floatingTexts.end();) {
        if ((*it)->alpha <= 0.f) {
            delete *it;
            it = floatingTexts.erase(it);
        } else {
            ++it;
        }
    }

    // MouseMove sets this back to 0 once the mouse has moved more than 5 pixels from hoverAnchor,
    // so the info box needs over a second of near rest. After that it is rebuilt every frame until
    // the mouse moves on.
    hoverTime = float(hoverTime + dt);
    if (hoverTime > 1.f && mouse)
        updateHover(mouse);

    // The box stays while the mouse is within 50 pixels of its anchor, measured in a straight
    // line. An offset of (30, 40) is exactly 50 and keeps it; (30, 41) closes it.
    if (infoBox && mouse) {
        const platform::Vec2 m = mouse->getPosition();
        const platform::Vec2 a = infoBox->getAnchor();
        if (std::hypot(double(m.x - a.x), double(m.y - a.y)) > 50.0)
            infoBox->closing = true;
        if (infoBox->closing)
            closeInfoBox();
    }

    // Refines the cursor chosen by MouseMove while a field is hovered: plowing a withered plant
    // comes before harvesting, and harvesting before watering. If none applies, the cursor stays
    // as it was. A whirlwind's bellows are not overridden, as MouseMove clears hoveredFeld for
    // them.
    if (hoveredFeld) {
        Pflanze* first = hoveredFeld->getFirstPflanze();
        if (first && first->isWithered())
            currentToolCursor = toolCursors[kCursorPlow];
        else if (hoveredFeld->isHarvestable())
            currentToolCursor = toolCursors[kCursorHarvest];
        else if (first && getBrunnenLoads() > 0) {
            // Difficulty 1 offers water for any plant, difficulty 0 only for one that needs it,
            // and other values not at all. MouseLDown uses the same rule, so cursor and click
            // agree.
            const int schwere = getSchwere();
            if (schwere == 1 || (schwere == 0 && first->needsWater()))
                currentToolCursor = toolCursors[kCursorWater];
        }
    }

    if (currentToolCursor)
        currentToolCursor->update(dt);

    spawnDueEnemies();
    removeFadedTiere();
}

// Looks for the first building hit and then for the plant of the hovered field, which wins when
// both are under the mouse.
void Level::updateHover(Mouse* mouse) {
    closeInfoBox();
    for (Objekte* b : buildings)
        if (b->isHit(mouse)) {
            infoBox = new InfoBox(b->getCurrentAnimation(), b->getName(true), b->getTooltip());
            break;
        }
    if (hoveredFeld && hoveredFeld->isHit(mouse))
        if (Pflanze* first = hoveredFeld->getFirstPflanze()) {
            // Frees a building's box made just above; overwriting the pointer would leak it.
            closeInfoBox();
            infoBox = new InfoBox(first->getCurrentAnimation(), first->getName(true), first->getTooltip());
        }
    keepInfoBoxClearOfHud();
}

void Level::keepInfoBoxClearOfHud() {
    if (infoBox && owner)
        infoBox->keepClearOf(owner->hudAreas());
}

// Resetting the pointer matters as much as the delete: update() and draw() take a non-null infoBox
// as an open one.
void Level::closeInfoBox() {
    delete infoBox;
    infoBox = nullptr;
}

void Level::sortObjects() {
    sortTimer = 3.f;
    // A stable sort keeps objects with equal y in their present order, so they do not swap places
    // from one sort to the next.
    std::stable_sort(drawList.begin(), drawList.end(), compareDrawOrder);
}

bool Level::compareDrawOrder(Objekte* a, Objekte* b) {
    // A smaller y is drawn earlier, so an object standing lower on the screen covers those behind
    // it.
    return a->getAnchor().y < b->getAnchor().y;
}

// ---- drawing ------------------------------------------------------------------------------------

void Level::draw() {
    if (background)
        background->draw(0xFFFFFFFFu);
    for (Objekte* o : drawList)
        o->draw();
    for (Rohstoff* r : goods)
        r->draw();
    // A second pass over the whole list puts the hourglasses above all map objects and goods
    // instead of letting a later object cover them.
    for (Objekte* o : drawList)
        o->drawSanduhr();
    if (infoBox)
        infoBox->draw();
    drawToolCursor();
}

// Stepping only, nothing is removed here: the faded texts are freed by the next update().
void Level::drawFloatingTexts() {
    for (FloatingText* t : floatingTexts)
        t->update();
}

void Level::addFloatingTextAt(const std::string& text, int x, int y) {
    floatingTexts.push_back(new FloatingText(text, x, y));
}

void Level::addFloatingText(const std::string& text) {
    floatingTexts.push_back(new FloatingText(text));
    playSound(errorSound);
}

void Level::showTutorialDialog(const std::string& dialog) {
    if (!owner)
        return;
    const int state = owner->getGameState();
    // In any other game state the request is dropped, not kept for later.
    if (state == gameState::kRunning || state == gameState::kQuestion)
        owner->showTutorialDialog(dialog);
}

void Level::showLevelDialog() {
    if (TutorialManager* tutorial = hub->getTutorialManager(); tutorial && levelItem)
        tutorial->showDialog(levelItem->tutorialDialogName);
}

// ---- queries ------------------------------------------------------------------------------------

int Level::getSchwere() const {
    const Profil* profil = ProfilManager::getInstance()->getActiveProfil();
    // Without an active profile the difficulty counts as 1, for which watering does not depend on
    // the plant's need.
    return profil ? profil->schwere : 1;
}

int Level::getBrunnenLoads() const {
    // The cast relies on kTypBrunnen belonging to Brunnen objects alone, as createBuilding sets
    // up; a level without a well has 0 loads.
    const auto* well = static_cast<Brunnen*>(getObjectByType(kTypBrunnen));
    return well ? well->getLoads() : 0;
}

int Level::getRollerCapacity(bool stacks) const {
    const auto* roller = static_cast<Roller*>(getObjectByType(kTypRoller));
    return roller ? roller->getCapacity(stacks) : 0;
}

Animation* Level::getToolCursor(int i) const {
    // The sign is tested before the conversion, because a negative index would turn into a huge
    // unsigned one.
    return i >= 0 && std::size_t(i) < toolCursors.size() ? toolCursors[std::size_t(i)] : nullptr;
}
