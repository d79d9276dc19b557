#pragma once
// One player profile: the name, the difficulty, the points balance, the tutorial switch, the
// dialogs already seen, the unlocked items, the bought upgrades and the saved game.
//
// A plain record: the game screen writes guthaben and savegame directly, the level reads schwere
// and the upgrades. Its place in the profile file is one "PROFIL" node (read by the node
// constructor, written by save). Lines go to the profile log (channel 1). Main thread only.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class FormerNames;
class Node;

/// A bought upgrade and its level (1 is the level every profile starts with).
struct UpgradeEntry {
    UpgradeEntry(std::string name, int level);

    std::string name;
    int level = 1;
};

class Profil {
public:
    /// The longest name the front end lets a player type.
    static constexpr std::size_t kMaxNameLength = 9;

    /// A new profile: no name, difficulty 1, balance 0, tutorial on, the upgrades "Roller",
    /// "Lager" and "Brunnen" at level 1. Logs " Profil erstellt!".
    Profil();
    /// A profile read from a "PROFIL" node (not kept): difficulty 1, balance 1, tutorial on and
    /// nothing else, then each key found in the node. A null node logs the fact and leaves those
    /// defaults. A key without a value keeps the default (an upgrade without one has level 1).
    explicit Profil(const Node* node);
    ~Profil();
    Profil(const Profil&) = delete;
    Profil& operator=(const Profil&) = delete;

    /// Appends this profile as a "PROFIL" node to parent (null: nothing). The file format has no
    /// escape for a double quote, so one in the name is left out of the file and logged.
    void save(Node* parent) const;

    /// Switches the tutorial overlay on or off and logs which.
    void Tutorial(bool on);
    void setSchwere(int s) { schwere = s; }

    /// Whether the name is in the list (exact comparison, case counts).
    bool isTutorialDone(std::string dialog) const;
    bool isDialogDone(std::string dialog) const;
    bool isUnlocked(std::string item) const;
    /// Appends the name unless it is already in the list.
    void addTutorialDone(std::string dialog);
    void addDialogDone(std::string dialog);
    void addUnlock(std::string item);

    /// Some entry of that name has at least that level.
    bool hasUpgrade(std::string upgrade, int level) const;
    /// Some entry of that name has a level above 1.
    bool isUpgraded(std::string upgrade) const;
    /// Raises every entry of that name by 1; appends (name, 1) when there is none.
    void addUpgrade(std::string upgrade);
    /// Lowers the first entry of that name whose level is above 1. False when there is none.
    bool lowerUpgrade(std::string upgrade);
    /// The first entry whose name equals the given one exactly, or null.
    UpgradeEntry* getUpgrade(const std::string& upgrade);
    /// Gives the entries of a building's former name its present one (the data renamed it), so a
    /// card bought under the old name is still held. Where the present name has an entry already,
    /// that entry keeps the higher level and the former one goes. Logs each renamed entry.
    void renameUpgrade(const std::string& former, const std::string& present);
    /// Gives every entry the present name its name stands for in names (renameUpgrade): an entry
    /// under a name that is present stays as it is, one under a former name moves to the entry
    /// that lists it. Each held name is looked up once, so renamed entries are not renamed again.
    void adoptPresentNames(const FormerNames& names);

    /// Whether a player may type the character into a name: an ASCII letter, a digit or a blank.
    /// (A double quote in particular could not be stored.)
    static bool isNameCharacter(char c);

    std::string name;
    std::vector<UpgradeEntry> upgrades;
    /// The saved game (its root is named "SAVEGAME"), or null. The game screen replaces it.
    std::unique_ptr<Node> savegame;
    bool tutorial = true;
    std::vector<std::string> tutorialDone;
    std::vector<std::string> dialogsDone;
    std::vector<std::string> unlocks;
    int schwere = 1;
    int guthaben = 0;
};
