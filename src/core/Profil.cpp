/*
 * Holds one player's progress and converts it to and from a node tree. The node constructor reads
 * the keys that save writes, so a key changed in one must change in the other. Names added through
 * the add methods stay unique, but lists read from a file are taken as they stand, so the upgrade
 * methods have to cope with one name held twice. Adopting present names works in two passes: it
 * first collects the renames, then applies them one by one.
 */
#include "core/Profil.h"

#include "core/FormerNames.h"
#include "core/Logger.h"
#include "core/Node.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace {

constexpr int kProfilChannel = 1;

bool contains(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

void appendUnique(std::vector<std::string>& list, std::string name) {
    if (!contains(list, name))
        list.push_back(std::move(name));
}

/// A node with one value per entry of the list (no values for an empty list).
std::unique_ptr<Node> listNode(const char* key, const std::vector<std::string>& list) {
    auto node = std::make_unique<Node>(key);
    for (const std::string& entry : list)
        node->addValue(std::make_unique<NodeValue>(entry));
    return node;
}

std::unique_ptr<Node> valueNode(const char* key, std::unique_ptr<NodeValue> value) {
    auto node = std::make_unique<Node>(key);
    node->addValue(std::move(value));
    return node;
}

// Appends without looking for duplicates. A missing key leaves the list as it was.
void readList(const Node* node, const char* key, std::vector<std::string>& list) {
    const Node* child = node->getChild(0, key);
    if (!child)
        return;
    for (int i = 0; i < child->getValueCount(); ++i)
        list.push_back(child->getValue(i)->getText());
}

} // namespace

UpgradeEntry::UpgradeEntry(std::string n, int l) : name(std::move(n)), level(l) {}

Profil::Profil() {
    upgrades.emplace_back("Roller", 1);
    upgrades.emplace_back("Lager", 1);
    upgrades.emplace_back("Brunnen", 1);
    logLine(kProfilChannel, 0, "Profil::Profil    Profil erstellt!");
}

Profil::Profil(const Node* node) {
    guthaben = 1;
    if (!node) {
        logLine(kProfilChannel, 1,
                "Profil::Profil    Profil sollte geladen werden, aber keine Node vorhanden!");
        return;
    }
    // A key present without a value (a hand-edited file) keeps the default.
    if (const Node* n = node->getChild(0, "NAME"))
        name = n->getText(0, name);
    if (const Node* n = node->getChild(0, "SCHWERE"))
        schwere = n->getInt(0, schwere);
    if (const Node* n = node->getChild(0, "GUTHABEN"))
        guthaben = n->getInt(0, guthaben);
    if (const Node* n = node->getChild(0, "TUTORIAL"))
        tutorial = n->getInt(0, tutorial ? 1 : 0) != 0;
    // The tree belongs to the caller, so the saved game is copied and outlives it.
    if (const Node* n = node->getChild(0, "SAVEGAME"))
        savegame = n->clone();
    readList(node, "TUTORIAL_DONE", tutorialDone);
    readList(node, "DIALOGS_DONE", dialogsDone);
    readList(node, "UNLOCKS", unlocks);
    // The child's name is the upgrade and its first value the level; a null child ends the loop.
    // The three starting upgrades are not added here, so a node without UPGRADES gives a profile
    // that holds none.
    if (const Node* n = node->getChild(0, "UPGRADES"))
        for (int i = 0; const Node* u = n->getChild(i); ++i)
            upgrades.emplace_back(u->getName(), u->getInt(0, 1));
    logLine(kProfilChannel, 0, "Profil::Profil    Profil geladen!");
}

Profil::~Profil() = default;

void Profil::save(Node* parent) const {
    if (!parent)
        return;
    // Quotes are taken out of a copy. The name in memory keeps them, so each save logs the line
    // again.
    std::string fileName = name;
    if (fileName.find('"') != std::string::npos) {
        std::erase(fileName, '"');
        logLine(kProfilChannel, 1, "Profil::save   double quote left out of the name " + fileName);
    }
    auto node = std::make_unique<Node>("PROFIL");
    node->addChild(valueNode("NAME", std::make_unique<NodeValue>(fileName)));
    node->addChild(valueNode("SCHWERE", std::make_unique<NodeValue>(schwere)));
    node->addChild(valueNode("GUTHABEN", std::make_unique<NodeValue>(guthaben)));
    node->addChild(valueNode("TUTORIAL", std::make_unique<NodeValue>(tutorial)));
    node->addChild(listNode("TUTORIAL_DONE", tutorialDone));
    node->addChild(listNode("DIALOGS_DONE", dialogsDone));
    node->addChild(listNode("UNLOCKS", unlocks));
    auto ups = std::make_unique<Node>("UPGRADES");
    // Mirrors the constructor's loop: an entry ("Roller", 2) becomes a child "Roller" with the
    // value 2, and the order is kept.
    for (const UpgradeEntry& u : upgrades)
        ups->addChild(valueNode(u.name.c_str(), std::make_unique<NodeValue>(u.level)));
    node->addChild(std::move(ups));
    // Written under the tree's own name; the game screen names its root "SAVEGAME".
    if (savegame)
        node->addChild(savegame->clone());
    parent->addChild(std::move(node));
}

void Profil::Tutorial(bool on) {
    tutorial = on;
    logLine(kProfilChannel, 0,
            on ? "Profil::Tutorial   Tutorial enabled!" : "Profil::Tutorial   Tutorial disabled");
}

bool Profil::isTutorialDone(std::string dialog) const {
    return contains(tutorialDone, dialog);
}

bool Profil::isDialogDone(std::string dialog) const {
    return contains(dialogsDone, dialog);
}

bool Profil::isUnlocked(std::string item) const {
    return contains(unlocks, item);
}

void Profil::addTutorialDone(std::string dialog) {
    appendUnique(tutorialDone, std::move(dialog));
}

void Profil::addDialogDone(std::string dialog) {
    appendUnique(dialogsDone, std::move(dialog));
}

void Profil::addUnlock(std::string item) {
    appendUnique(unlocks, std::move(item));
}

bool Profil::hasUpgrade(std::string upgrade, int level) const {
    // A name the profile does not hold counts as level 0, so level 0 is held by everyone (a level
    // that asks for a building site at level 0 must be playable).
    if (level <= 0)
        return true;
    // One sufficient entry is enough: with levels 1 and 3 under the same name, level 3 is held and
    // level 4 is not.
    return std::any_of(upgrades.begin(), upgrades.end(),
                       [&](const UpgradeEntry& u) { return u.name == upgrade && u.level >= level; });
}

bool Profil::isUpgraded(std::string upgrade) const {
    // A newly added entry has level 1, so 2 is the first level that shows a raise.
    return hasUpgrade(std::move(upgrade), 2);
}

void Profil::addUpgrade(std::string upgrade) {
    bool found = false;
    for (UpgradeEntry& u : upgrades) {
        if (u.name == upgrade) {
            // At the largest int the level stays put, since signed overflow is undefined. The loop
            // goes on after a match so that duplicates rise together.
            if (u.level < std::numeric_limits<int>::max()) // a level read from a file may be anything
                ++u.level;
            found = true;
        }
    }
    if (!found)
        upgrades.emplace_back(std::move(upgrade), 1);
}

bool Profil::lowerUpgrade(std::string upgrade) {
    for (UpgradeEntry& u : upgrades) {
        // Level 1 is the floor, and entries at it are passed over: duplicates at 1 and 3 become 1
        // and 2.
        if (u.name == upgrade && u.level > 1) {
            --u.level;
            return true;
        }
    }
    return false;
}

void Profil::renameUpgrade(const std::string& former, const std::string& present) {
    // Needed for more than speed: with equal names getUpgrade below could return the very entry
    // being visited, and the erase would then drop the upgrade.
    if (former == present)
        return;
    for (auto it = upgrades.begin(); it != upgrades.end();) {
        if (it->name != former) {
            ++it;
            continue;
        }
        logLine(kProfilChannel, 0, "Profil::renameUpgrade   " + former + " -> " + present);
        // A former entry at 3 and a present one at 1 leave a single entry at 3. Two former entries
        // at 2 and 4 with no present one also end as one: the first is renamed, then the second
        // merges into it at level 4. The level is copied before the erase, which invalidates both
        // the pointer and the iterator if they lie at or behind the erased entry.
        if (UpgradeEntry* kept = getUpgrade(present)) {
            kept->level = std::max(kept->level, it->level);
            it = upgrades.erase(it);
        } else {
            it->name = present;
            ++it;
        }
    }
}

void Profil::adoptPresentNames(const FormerNames& names) {
    // Collected first because renameUpgrade may erase from the list, which would break a loop over
    // it. A name held twice is collected twice; the second call normally finds nothing left to
    // rename.
    std::vector<std::pair<std::string, std::string>> moves;
    for (const UpgradeEntry& u : upgrades)
        if (std::string present = names.presentName(u.name); present != u.name)
            moves.emplace_back(u.name, std::move(present));
    for (const auto& [former, present] : moves)
        renameUpgrade(former, present);
}

// The pointer leads into the vector, so adding or removing an upgrade can invalidate it.
UpgradeEntry* Profil::getUpgrade(const std::string& upgrade) {
    for (UpgradeEntry& u : upgrades)
        if (u.name == upgrade)
            return &u;
    return nullptr;
}

bool Profil::isNameCharacter(char c) {
    // Explicit ranges make the answer independent of the locale; accented letters are refused.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ';
}
