// Player profiles: the file read and written byte for byte, the defaults of new and read profiles,
// the active index after removals, upgrades and lists, the saved game taken from the file, and
// the file surviving a restart, a second spelling and a crash while it is replaced.
#include "core/Profil.h"
#include "TreeDump.h"
#include "core/Engine.h"
#include "core/Node.h"
#include "core/ProfilManager.h"
#include "core/SingleInstances.h"
#include "platform/backend/Backend.h"
#include "platform/base/Files.h"
#include "platform/window/WindowSystem.h"
#include "support/GlobalStateTest.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

// Tests that compare a whole saved file depend on these exact bytes, CRLF line ends included, and
// the texts given to Node::parse here start with them as well.
const char kHead[] = "<>\r\n \t</>\r\n";

/// A profile file of the given body (the root's children), in the writer's head and layout.
std::string profileFile(const std::string& body) {
    // The body goes in unchanged, so a caller that compares bytes has to bring the tabs and line
    // ends itself. No line end follows the closing tag. The std::string around the second literal
    // is needed because two character arrays cannot be added.
    return kHead + std::string("<PROFILE>\r\n") + body + "</PROFILE>";
}

// Entries are joined in stored order with nothing merged, so a comparison also catches a changed
// order or a doubled name: levels 2 and 4 of one name give "Roller=2 Roller=4".
std::string upgradesOf(const Profil& p) {
    std::string out;
    for (const UpgradeEntry& u : p.upgrades)
        out += (out.empty() ? "" : " ") + u.name + "=" + std::to_string(u.level);
    return out;
}

// Names follow the index order, so a string such as "A,C" shows both who is left after a removal
// and at which index. An empty manager gives an empty string.
std::string namesOf(const ProfilManager* m) {
    std::string out;
    for (int i = 0; i < m->getProfilCount(); ++i)
        out += (i ? "," : "") + m->getProfil(i)->name;
    return out;
}

/// A saved-game tree of the shape the game screen builds: a root with nested children.
std::unique_ptr<Node> savegameTree(const std::string& rootName, const std::string& level) {
    auto root = std::make_unique<Node>(rootName);
    auto node = std::make_unique<Node>("LEVEL");
    // The level is stored as text, while the time below is stored as a double, which the file
    // shows with six decimals: 12.5 becomes "12.500000".
    node->addValue(std::make_unique<NodeValue>(level));
    auto time = std::make_unique<Node>("ZEIT");
    time->addValue(std::make_unique<NodeValue>(12.5));
    // Moving hands the child to its parent and leaves the local pointer empty, so each node has to
    // be filled before it is moved.
    node->addChild(std::move(time));
    root->addChild(std::move(node));
    return root;
}

// Fixture that gives each test scratch folders and a running engine. SetUp does not ask for the
// ProfilManager, so a test can put a profile file in place before its first getInstance(), which
// is when the file is read.
class ProfilTest : public testsupport::GlobalStateTest, protected testsupport::ScratchFolders {
protected:
    void SetUp() override {
        GlobalStateTest::SetUp();
        // This has to come before the engine is created, because the engine opens its logs in this
        // folder.
        ASSERT_TRUE(platform::createDirectories(work.file("Logs")));
        // The hub makes the settings folder and opens the logs.
        Engine::getInstance();
        // Tests write straight into this folder. A fatal failure here keeps the test body from
        // running against a folder that does not exist.
        ASSERT_TRUE(platform::directoryExists(settings()));
    }
    void TearDown() override {
        // The switch belongs to the class and not to one writer, so it would stay on for later
        // tests if a failed ASSERT left a test before it switched it off itself.
        platform::AtomicWriter::simulateCrashBeforeRename(false);
        GlobalStateTest::TearDown();
    }

    std::string settings() const { return appData.path() + "/Dunewick"; }
    // The spelling is the caller's: where case counts in file names, "Profil.prf" and "profil.prf"
    // are two different files, and several tests rely on that.
    std::string inSettings(const std::string& name) const { return settings() + "/" + name; }
    // The log is read afresh at each call, so a test has to call this after the step whose entry
    // it looks for.
    std::string profileLog() const { return readFile(work.file("Logs/Profil_Log.txt")); }
    /// The names of the files in the settings folder, sorted.
    std::vector<std::string> settingsFiles() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(settings()))
            out.push_back(e.path().filename().string());
        // A directory iterator gives no fixed order, so the names are sorted before they are
        // compared with a list.
        std::sort(out.begin(), out.end());
        return out;
    }
    /// Ends the run of the single instances and starts a new one: the manager reads the file again.
    ProfilManager* restart() {
        // Every manager or profile pointer taken earlier is dead after this, so callers go on with
        // the returned one. Nothing is saved on the way: only what an earlier save() put into the
        // file comes back.
        singleInstances::destroyAll();
        Engine::getInstance();
        return ProfilManager::getInstance();
    }
};

// Checks each field after reading, then saves without a change and expects the same bytes, which
// pins the order of the nodes, the layout and the number format together.
TEST_F(ProfilTest, FileIsReadAndWrittenBackByteForByte) {
    const std::string original = readFile(testsupport::fixture("core/profiles/Profil.prf"));
    // The file must be there before the first getInstance() below, or the manager would start with
    // no profiles.
    writeFile(inSettings("Profil.prf"), original);

    ProfilManager* m = ProfilManager::getInstance();
    ASSERT_EQ(m->getProfilCount(), 2);
    EXPECT_EQ(m->getActiveIndex(), 1);
    const Profil* anna = m->getProfil(0);
    EXPECT_EQ(anna->name, "Anna");
    EXPECT_EQ(anna->schwere, 0);
    EXPECT_EQ(anna->guthaben, 1250);
    EXPECT_FALSE(anna->tutorial);
    EXPECT_EQ(anna->tutorialDone, (std::vector<std::string>{"MENU_START", "SHOP"}));
    EXPECT_EQ(anna->dialogsDone, (std::vector<std::string>{"INTRO"}));
    // The literal is split after \xE4 because a hex escape takes in all hex digits that follow it,
    // and the "c" of "chshaus" is one. The umlaut is a single byte in the file.
    EXPECT_EQ(anna->unlocks, (std::vector<std::string>{"LEVEL2", "Gew\xE4"
                                                                 "chshaus"})); // Gewächshaus
    EXPECT_EQ(upgradesOf(*anna), "Roller=3 Lager=1 Brunnen=2 Feld=1");
    EXPECT_EQ(describe(anna->savegame.get()),
              "SAVEGAME{LEVEL[\"Level1\",\"2\"]{ZEIT[\"93.500000\"]},LEVEL[\"Level2\"]}");
    // A profile without a saved game has a null pointer, not an empty node, so users of the field
    // have to test it.
    EXPECT_EQ(m->getProfil(1)->savegame, nullptr);

    ASSERT_TRUE(m->save());
    EXPECT_EQ(readFile(inSettings("Profil.prf")), original);
    // One name in the list proves two things: the save kept the spelling "Profil.prf" it found,
    // and no temporary file stayed behind.
    EXPECT_EQ(settingsFiles(), std::vector<std::string>{"Profil.prf"});
    EXPECT_NE(profileLog().find("ProfilManager::save   Profile gespeichert!"), std::string::npos);
}

// With no profile the active index is -1, and it is written as such instead of being left out.
TEST_F(ProfilTest, EmptyManagerWritesOnlyTheActiveIndex) {
    ProfilManager* m = ProfilManager::getInstance();
    EXPECT_EQ(m->getProfilCount(), 0);
    EXPECT_EQ(m->getActiveProfil(), nullptr);
    ASSERT_TRUE(m->save());
    EXPECT_EQ(readFile(inSettings("profil.prf")), profileFile("\t<LASTACTIVE> \"-1\" </LASTACTIVE>\r\n"));
}

TEST_F(ProfilTest, NewAndReadProfilesStartFromDifferentDefaults) {
    // A new profile starts with 0 in guthaben and three upgrades at level 1. One read from a node
    // starts with 1 and no upgrades, so the cases below expect 1 wherever the key or its value is
    // absent.
    const Profil fresh;
    EXPECT_EQ(fresh.name, "");
    EXPECT_EQ(fresh.schwere, 1);
    EXPECT_EQ(fresh.guthaben, 0);
    EXPECT_TRUE(fresh.tutorial);
    EXPECT_EQ(upgradesOf(fresh), "Roller=1 Lager=1 Brunnen=1");
    EXPECT_EQ(fresh.savegame, nullptr);

    struct Case {
        const char* profil; // the children of one "PROFIL" node
        const char* name;
        int schwere;
        int guthaben;
        bool tutorial;
        const char* upgrades;
        const char* unlocks;
    } cases[] = {
        {"<NAME> \"Cleo\" </NAME>", "Cleo", 1, 1, true, "", ""},
        // Keys present without a value keep the defaults instead of reading past the values.
        {"<NAME> </NAME><SCHWERE> </SCHWERE><GUTHABEN> </GUTHABEN><TUTORIAL> </TUTORIAL>", "", 1, 1, true, "",
         ""},
        {"<UPGRADES><Roller> </Roller><Lager> \"4\" </Lager></UPGRADES>", "", 1, 1, true, "Roller=1 Lager=4",
         ""},
        // Numbers are read by their leading digits; the first node of a key counts.
        {"<SCHWERE> \"0\" </SCHWERE><GUTHABEN> \"12abc\" </GUTHABEN><GUTHABEN> \"7\" </GUTHABEN>"
         "<TUTORIAL> \"0\" </TUTORIAL>",
         "", 0, 12, false, "", ""},
        {"<TUTORIAL> \"2\" </TUTORIAL>", "", 1, 1, true, "", ""},
        // A name listed twice in the file is kept twice.
        {"<UNLOCKS> \"A\" \"B\" \"A\" </UNLOCKS>", "", 1, 1, true, "", "A,B,A"},
    };
    // Upgrades come from the node alone: Roller without a value and Lager with "4" give "Roller=1
    // Lager=4", with no Brunnen added. For tutorial, "0" is false and "2" is true.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profil);
        // The parsed root is the PROFIL node itself, without the PROFILE node around it, since
        // that is what the constructor takes.
        const auto root = Node::parse(std::string(kHead) + "<PROFIL>" + c.profil + "</PROFIL>");
        ASSERT_NE(root, nullptr);
        const Profil p(root.get());
        EXPECT_EQ(p.name, c.name);
        EXPECT_EQ(p.schwere, c.schwere);
        EXPECT_EQ(p.guthaben, c.guthaben);
        EXPECT_EQ(p.tutorial, c.tutorial);
        EXPECT_EQ(upgradesOf(p), c.upgrades);
        std::string unlocks;
        for (const std::string& u : p.unlocks)
            unlocks += (unlocks.empty() ? "" : ",") + u;
        EXPECT_EQ(unlocks, c.unlocks);
    }

    // A null node is allowed: the object gets the defaults of a read profile, hence 1 and not 0,
    // and the log records it.
    const Profil none(nullptr);
    EXPECT_EQ(none.guthaben, 1);
    EXPECT_NE(profileLog().find("Profil::Profil    Profil sollte geladen werden, aber keine Node vorhanden!"),
              std::string::npos);
}

// The active index has to keep pointing at the same profile when the list closes up. With A, B, C
// and C active at 2, removing B moves C to place 1, so the index becomes 1.
TEST_F(ProfilTest, ActiveIndexFollowsRemovals) {
    struct Case {
        int active;
        int removed;
        const char* namesAfter;
        int activeAfter;
    } cases[] = {
        {2, 1, "A,C", 1},                        // the active profile stood behind: it moves down
        {1, 1, "A,C", -1},                       // the active profile goes: none is active
        {0, 2, "A,B", 0},                        // in front of the removed one: unchanged
        {-1, 0, "B,C", -1},  {1, 3, "A,B,C", 1}, // outside the list: nothing
        {1, -1, "A,B,C", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "active " << c.active << ", removed " << c.removed);
        // No case saves, so there is no file to read and each restart gives an empty manager.
        ProfilManager* m = restart();
        for (const char* n : {"A", "B", "C"}) {
            auto p = std::make_unique<Profil>();
            p->name = n;
            m->addProfil(std::move(p), false);
        }
        // setActive refuses -1, so the case with no active profile relies on the new manager's own
        // state, which adding with false leaves alone.
        if (c.active >= 0) {
            ASSERT_TRUE(m->setActive(c.active));
        }
        m->removeProfil(c.removed);
        EXPECT_EQ(namesOf(m), c.namesAfter);
        EXPECT_EQ(m->getActiveIndex(), c.activeAfter);
    }

    // By pointer: A, B, C with C active; B goes, then C.
    ProfilManager* m = restart();
    // Each profile is made active as it is added, so the last one, C at index 2, ends up active.
    for (const char* n : {"A", "B", "C"}) {
        auto p = std::make_unique<Profil>();
        p->name = n;
        m->addProfil(std::move(p), true);
    }
    EXPECT_EQ(m->getActiveIndex(), 2);
    // Removing B shifts C from 2 to 1. The check by name shows that the active profile is still
    // the same one and not merely the same number.
    m->deleteProfil(m->getProfil(1));
    EXPECT_EQ(namesOf(m), "A,C");
    EXPECT_EQ(m->getActiveProfil()->name, "C");
    m->deleteProfil(m->getActiveProfil());
    EXPECT_EQ(m->getActiveIndex(), -1);
    EXPECT_EQ(m->getActiveProfil(), nullptr);
    // A profile the manager does not hold stays its owner's.
    Profil stranger;
    // This object lives on the stack, so a manager that freed it would corrupt memory. Pointers
    // that are not in the list, null included, leave the list as it is.
    m->deleteProfil(&stranger);
    m->deleteProfil(nullptr);
    EXPECT_EQ(namesOf(m), "A");
}

TEST_F(ProfilTest, AddingNamesEmptyProfilesAndOnlyTheFrontEndChecksTheMaximum) {
    ProfilManager* m = ProfilManager::getInstance();
    EXPECT_EQ(m->getMaxProfiles(), 4);
    auto a = std::make_unique<Profil>();
    a->name = "A";
    m->addProfil(std::move(a), false);
    // A profile without a name is called "Player" plus its place counted from 1: the second entry
    // becomes "Player2", the third "Player3".
    m->addProfil(std::make_unique<Profil>(), false);
    EXPECT_EQ(m->getActiveIndex(), -1);
    // The manager takes ownership and returns a plain pointer to the stored object, which is valid
    // only as long as the manager holds that profile.
    Profil* third = m->addProfil(std::make_unique<Profil>(), true);
    EXPECT_EQ(namesOf(m), "A,Player2,Player3");
    EXPECT_EQ(m->getActiveProfil(), third);
    EXPECT_TRUE(m->canAddProfil());
    m->addProfil(std::make_unique<Profil>(), false);
    EXPECT_FALSE(m->canAddProfil());
    // Null is turned away before anything changes: the count stays 4 and, despite the true, the
    // active index stays 2.
    EXPECT_EQ(m->addProfil(nullptr, true), nullptr);
    EXPECT_EQ(m->getProfilCount(), 4);

    // With four profiles the valid indices are 0 to 3, so 4 is the first one outside. A refused
    // index keeps the earlier choice and does not clear it.
    EXPECT_FALSE(m->setActive(4));
    EXPECT_FALSE(m->setActive(-1));
    EXPECT_EQ(m->getActiveIndex(), 2);
    EXPECT_EQ(m->getProfil(4), nullptr);
    m->setActiveProfil(m->getProfil(0));
    EXPECT_EQ(m->getActiveIndex(), 0);
    const Profil stranger;
    // A pointer the manager does not hold is ignored, so the choice made just before stays.
    m->setActiveProfil(&stranger);
    EXPECT_EQ(m->getActiveIndex(), 0);

    // A file with more profiles than the maximum loads them all.
    std::string body;
    for (int i = 0; i < 5; ++i)
        body += "\t<PROFIL> <NAME> \"P" + std::to_string(i) + "\" </NAME> </PROFIL>\r\n";
    writeFile(inSettings("Profil.prf"), profileFile(body + "\t<LASTACTIVE> \"4\" </LASTACTIVE>\r\n"));
    // The running manager has not seen the file written above; only a new one reads it.
    m = restart();
    EXPECT_EQ(namesOf(m), "P0,P1,P2,P3,P4");
    EXPECT_EQ(m->getActiveIndex(), 4);
    EXPECT_FALSE(m->canAddProfil());
}

// With a single profile only index 0 is valid. A number past the end, a negative one, a key
// without a value and a missing key all end in -1, and the profile itself is still loaded.
TEST_F(ProfilTest, LastActiveOutsideTheListSelectsNone) {
    const std::string one = "\t<PROFIL> <NAME> \"A\" </NAME> </PROFIL>\r\n";
    for (const char* last : {"<LASTACTIVE> \"1\" </LASTACTIVE>", "<LASTACTIVE> \"-2\" </LASTACTIVE>",
                             "<LASTACTIVE> </LASTACTIVE>", ""}) {
        SCOPED_TRACE(last);
        writeFile(inSettings("Profil.prf"), profileFile(one + last));
        ProfilManager* m = restart();
        EXPECT_EQ(m->getProfilCount(), 1);
        EXPECT_EQ(m->getActiveIndex(), -1);
    }
    writeFile(inSettings("Profil.prf"), profileFile(one + "<LASTACTIVE> \"0\" </LASTACTIVE>"));
    EXPECT_EQ(restart()->getActiveIndex(), 0);
    // Not a tree file at all: no profiles.
    writeFile(inSettings("Profil.prf"), "garbage");
    EXPECT_EQ(restart()->getProfilCount(), 0);
}

TEST_F(ProfilTest, GetUpgradeFindsTheEntryByExactName) {
    Profil p;
    // Lager is among the defaults at level 1, so one call raises it to 2.
    p.addUpgrade("Lager");
    ASSERT_NE(p.getUpgrade("Lager"), nullptr);
    EXPECT_EQ(p.getUpgrade("Lager")->level, 2);
    EXPECT_EQ(p.getUpgrade("lager"), nullptr); // case counts
    EXPECT_EQ(p.getUpgrade("Zaun"), nullptr);
}

// hasUpgrade asks whether the level is at least the given one, isUpgraded whether it is above 1.
// That is why a name not held passes for level 0, and Roller at level 1 does not count as
// upgraded.
TEST_F(ProfilTest, UpgradesRiseAndFall) {
    Profil p;
    EXPECT_TRUE(p.hasUpgrade("Lager", 1));
    EXPECT_FALSE(p.hasUpgrade("Lager", 2));
    EXPECT_FALSE(p.hasUpgrade("lager", 1)); // case counts
    EXPECT_TRUE(p.hasUpgrade("Bauplatz", 0)) << "a name not held counts as level 0";
    EXPECT_FALSE(p.hasUpgrade("Bauplatz", 1));
    EXPECT_FALSE(p.isUpgraded("Roller"));

    p.addUpgrade("Roller");
    EXPECT_EQ(upgradesOf(p), "Roller=2 Lager=1 Brunnen=1");
    EXPECT_TRUE(p.isUpgraded("Roller"));
    // Lowering stops at level 1: the first call takes Roller from 2 to 1, the second changes
    // nothing and returns false. The entry is never removed by it.
    EXPECT_TRUE(p.lowerUpgrade("Roller"));
    EXPECT_FALSE(p.lowerUpgrade("Roller"));
    EXPECT_EQ(upgradesOf(p), "Roller=1 Lager=1 Brunnen=1");

    // A name not yet held is appended at level 1, not 2; only a further call would raise it.
    p.addUpgrade("Feld");
    EXPECT_EQ(upgradesOf(p), "Roller=1 Lager=1 Brunnen=1 Feld=1");
    EXPECT_FALSE(p.lowerUpgrade("Feld"));
    EXPECT_FALSE(p.lowerUpgrade("Zaun"));

    // Two entries of one name (a hand-edited file): both rise, the first one above 1 falls.
    const auto root =
        Node::parse(std::string(kHead) + "<PROFIL><UPGRADES><Roller> \"1\" </Roller><Roller> \"3\" </Roller>"
                                         "<Lager> \"2147483647\" </Lager></UPGRADES></PROFIL>");
    Profil twice(root.get());
    // Raising touches both entries, 1 and 3 becoming 2 and 4. The lowering below takes only the
    // first back to 1 and leaves the second at 4.
    twice.addUpgrade("Roller");
    EXPECT_EQ(upgradesOf(twice), "Roller=2 Roller=4 Lager=2147483647");
    EXPECT_TRUE(twice.lowerUpgrade("Roller"));
    EXPECT_EQ(upgradesOf(twice), "Roller=1 Roller=4 Lager=2147483647");
    // The largest level stays where it is instead of overflowing.
    twice.addUpgrade("Lager");
    EXPECT_TRUE(twice.hasUpgrade("Lager", 2147483647));
}

TEST_F(ProfilTest, ARenamedBuildingKeepsItsCardUnderThePresentName) {
    struct Case {
        const char* upgrades; // the file's UPGRADES
        const char* after;
    };
    const Case cases[] = {
        {"<Alt> \"2\" </Alt><Lager> \"1\" </Lager>", "Neu=2 Lager=1"},
        // Bought again under the present name (a newer build): the higher level stays, once.
        {"<Neu> \"1\" </Neu><Alt> \"3\" </Alt>", "Neu=3"},
        {"<Alt> \"1\" </Alt><Alt> \"2\" </Alt>", "Neu=2"},
        {"<Lager> \"1\" </Lager>", "Lager=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.upgrades);
        const auto root =
            Node::parse(std::string(kHead) + "<PROFIL><UPGRADES>" + c.upgrades + "</UPGRADES></PROFIL>");
        Profil p(root.get());
        // Entries under the old and the new name end as one with the highest level: Neu 1 and Alt
        // 3 give "Neu=3", Alt 1 and Alt 2 give "Neu=2". A lone entry keeps its place in the list,
        // and where the old name is absent nothing is added.
        p.renameUpgrade("Alt", "Neu");
        EXPECT_EQ(upgradesOf(p), c.after);
    }
}

TEST_F(ProfilTest, DoneListsKeepEachNameOnce) {
    Profil p;
    // The three lists follow the same rules, so each row names the add method, the query and the
    // field as member pointers, and one loop runs the same steps on all of them.
    struct List {
        void (Profil::*add)(std::string);
        bool (Profil::*has)(std::string) const;
        std::vector<std::string> Profil::*field;
    } lists[] = {
        {&Profil::addTutorialDone, &Profil::isTutorialDone, &Profil::tutorialDone},
        {&Profil::addDialogDone, &Profil::isDialogDone, &Profil::dialogsDone},
        {&Profil::addUnlock, &Profil::isUnlocked, &Profil::unlocks},
    };
    for (const List& l : lists) {
        EXPECT_FALSE((p.*l.has)("Eins"));
        (p.*l.add)("Eins");
        (p.*l.add)("Zwei");
        (p.*l.add)("Eins");
        EXPECT_TRUE((p.*l.has)("Eins"));
        EXPECT_FALSE((p.*l.has)("eins"));
        // The second "Eins" is dropped and the order of first adding is kept. This holds for the
        // add methods only: a name listed twice in a file is read twice.
        EXPECT_EQ(p.*l.field, (std::vector<std::string>{"Eins", "Zwei"}));
    }
}

TEST_F(ProfilTest, TutorialSwitchIsLogged) {
    Profil p;
    p.Tutorial(false);
    EXPECT_FALSE(p.tutorial);
    p.Tutorial(true);
    EXPECT_TRUE(p.tutorial);
    // The instances are still alive here, so the entries have to reach the file as they are made
    // and not only at shutdown.
    const std::string log = profileLog();
    const auto off = log.find("Profil::Tutorial   Tutorial disabled");
    const auto on = log.find("Profil::Tutorial   Tutorial enabled!");
    ASSERT_NE(off, std::string::npos);
    ASSERT_NE(on, std::string::npos);
    // Comparing the two positions shows that the entries stand in the order of the calls, off
    // before on.
    EXPECT_LT(off, on);
    EXPECT_NE(log.find("Profil::Profil    Profil erstellt!"), std::string::npos);
}

// loadSavegame reads the file at each call and hands the caller a tree of its own, so neither
// later changes in memory nor profiles not yet saved show in its answer.
TEST_F(ProfilTest, SavedGameComesFromTheFileNotFromMemory) {
    ProfilManager* m = ProfilManager::getInstance();
    auto a = std::make_unique<Profil>();
    a->name = "A";
    a->savegame = savegameTree("SAVEGAME", "written");
    m->addProfil(std::move(a), true);
    auto b = std::make_unique<Profil>();
    b->name = "B"; // no saved game
    m->addProfil(std::move(b), false);
    ASSERT_TRUE(m->save());

    // Changed in memory after the save: the file still answers what was written.
    m->getProfil(0)->savegame = savegameTree("SAVEGAME", "changed");
    const auto fromFile = m->loadSavegame(0);
    EXPECT_EQ(describe(fromFile.get()), "SAVEGAME{LEVEL[\"written\"]{ZEIT[\"12.500000\"]}}");

    // Of the indices tried below, 1 is B, which has no saved game, 2 is this profile that exists
    // only in memory, and 3 and -1 lie outside. Each answers null.
    m->addProfil(std::make_unique<Profil>(), false); // not in the file yet
    // Index 2 is LASTACTIVE among all the root's children: only profile nodes count.
    for (int index : {1, 2, 3, -1})
        EXPECT_EQ(m->loadSavegame(index), nullptr) << index;

    // A stray node in front of the profiles does not shift them.
    writeFile(
        inSettings("profil.prf"),
        profileFile("<NOTE> \"x\" </NOTE><PROFIL> <NAME> \"A\" </NAME> <SAVEGAME> <LEVEL> \"L\" </LEVEL> "
                    "</SAVEGAME> </PROFIL>"));
    EXPECT_EQ(describe(m->loadSavegame(0).get()), "SAVEGAME{LEVEL[\"L\"]}");

    ASSERT_TRUE(platform::removeFile(inSettings("profil.prf")));
    // Without the file there is no answer, although the profile in memory still has a saved game.
    EXPECT_EQ(m->loadSavegame(0), nullptr);
}

// The writer uses the tree's root name as the tag, but the reader looks only for SAVEGAME. A tree
// under another root name is written in full and then not found again.
TEST_F(ProfilTest, SavedGameIsWrittenUnderItsRootsNameAndReadBackAsSavegame) {
    ProfilManager* m = ProfilManager::getInstance();
    struct Case {
        const char* rootName;
        bool readBack;
    } cases[] = {{"SAVEGAME", true}, {"ANDERES", false}};
    for (const Case& c : cases) {
        auto p = std::make_unique<Profil>();
        p->name = c.rootName;
        p->savegame = savegameTree(c.rootName, "1");
        m->addProfil(std::move(p), false);
    }
    ASSERT_TRUE(m->save());
    const std::string file = readFile(inSettings("profil.prf"));
    // Two tabs place the node inside PROFIL, which itself sits one level below PROFILE.
    EXPECT_NE(file.find("\t\t<ANDERES>\r\n\t\t\t<LEVEL>\r\n"), std::string::npos);

    m = restart();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(cases[i].rootName);
        // The profiles come back in the order they were added, so the index also picks the
        // matching case. Both ways to the saved game, the loaded profile and the direct read, have
        // to agree.
        EXPECT_EQ(m->getProfil(i)->savegame != nullptr, cases[i].readBack);
        EXPECT_EQ(m->loadSavegame(i) != nullptr, cases[i].readBack);
    }
    EXPECT_EQ(describe(m->getProfil(0)->savegame.get()), "SAVEGAME{LEVEL[\"1\"]{ZEIT[\"12.500000\"]}}");
}

TEST_F(ProfilTest, ProfilesSurviveARestartWhateverTheFileIsCalled) {
    // No file yet: the writer creates it as it spells it and the reader finds it.
    ProfilManager* m = ProfilManager::getInstance();
    auto p = std::make_unique<Profil>();
    p->name = "Nefer";
    p->guthaben = 40;
    m->addProfil(std::move(p), true);
    ASSERT_TRUE(m->save());
    EXPECT_EQ(settingsFiles(), std::vector<std::string>{"profil.prf"});
    m = restart();
    ASSERT_EQ(m->getProfilCount(), 1);
    EXPECT_EQ(m->getActiveProfil()->name, "Nefer");
    EXPECT_EQ(m->getActiveProfil()->guthaben, 40);

    // A file already there under another spelling is replaced in place, never doubled.
    ASSERT_EQ(std::rename(inSettings("profil.prf").c_str(), inSettings("PROFIL.PRF").c_str()), 0);
    // The new manager has to find the file under its changed spelling; the save below must then go
    // to that same name.
    m = restart();
    m->getActiveProfil()->guthaben = 41;
    ASSERT_TRUE(m->save());
    EXPECT_EQ(settingsFiles(), std::vector<std::string>{"PROFIL.PRF"});
    EXPECT_EQ(restart()->getActiveProfil()->guthaben, 41);

    // Both spellings present (left from elsewhere): the file that is read is the one written.
    writeFile(inSettings("profil.prf"), profileFile("<LASTACTIVE> \"-1\" </LASTACTIVE>"));
    // This copy holds Nefer, while the lower-case file holds no profile at all, so the count of 1
    // below tells which of the two was read.
    writeFile(inSettings("Profil.prf"), readFile(inSettings("PROFIL.PRF")));
    ASSERT_TRUE(platform::removeFile(inSettings("PROFIL.PRF")));
    m = restart();
    ASSERT_EQ(m->getProfilCount(), 1);
    m->getActiveProfil()->guthaben = 42;
    ASSERT_TRUE(m->save());
    // Had the save gone to the other spelling, the next start would read the old 41 here.
    EXPECT_EQ(restart()->getActiveProfil()->guthaben, 42);
}

// A save first writes a temporary file and then renames it over the old one, so a stop in between
// must leave the old file whole and make save() return false.
TEST_F(ProfilTest, CrashWhileSavingKeepsThePreviousFile) {
    ProfilManager* m = ProfilManager::getInstance();
    auto p = std::make_unique<Profil>();
    p->name = "Alt";
    m->addProfil(std::move(p), true);
    ASSERT_TRUE(m->save());
    const std::string before = readFile(inSettings("profil.prf"));

    m->getActiveProfil()->name = "Neu";
    m->getActiveProfil()->guthaben = 500;
    platform::AtomicWriter::simulateCrashBeforeRename(true);
    EXPECT_FALSE(m->save());
    platform::AtomicWriter::simulateCrashBeforeRename(false);

    EXPECT_EQ(readFile(inSettings("profil.prf")), before);
    // The temporary file is what the crash left behind; the reader does not take it.
    const auto files = settingsFiles();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], "profil.prf");
    // rfind with position 0 tests for a prefix. The temporary name is the file's name with more
    // after it, so it also sorts behind the real file.
    EXPECT_EQ(files[1].rfind("profil.prf.", 0), 0u);
    const std::string log = profileLog();
    EXPECT_NE(log.find("ProfilManager::save   Profile konnten nicht gespeichert werden!"), std::string::npos);
    EXPECT_EQ(restart()->getActiveProfil()->name, "Alt");
}

TEST_F(ProfilTest, UnwritableFolderIsReportedAsAFailure) {
    // The settings folder replaced by a plain file: nothing can be written into it.
    std::filesystem::remove_all(settings());
    // The engine made the folder in SetUp, so it can be swapped only now. The logs lie in the work
    // folder and can still be written, which the checks below need.
    writeFile(settings(), "not a folder");
    ProfilManager* m = ProfilManager::getInstance();
    m->addProfil(std::make_unique<Profil>(), true);
    EXPECT_FALSE(m->save());
    const std::string log = profileLog();
    EXPECT_NE(log.find("ProfilManager::save   Profile konnten nicht gespeichert werden!"), std::string::npos);
    // A failed save must not also report success, so the absence of that entry is checked as well.
    EXPECT_EQ(log.find("Profile gespeichert!"), std::string::npos);
}

// Values stand between double quotes in the file, so a quote inside a name would end the value
// early. The unlock and the second profile are there to show that what follows the name is still
// read correctly.
TEST_F(ProfilTest, DoubleQuoteInANameIsLeftOutOfTheFile) {
    ProfilManager* m = ProfilManager::getInstance();
    auto p = std::make_unique<Profil>();
    p->name = "Ka\"i";
    p->addUnlock("after the name");
    m->addProfil(std::move(p), true);
    auto q = std::make_unique<Profil>();
    q->name = "Next";
    m->addProfil(std::move(q), false);
    ASSERT_TRUE(m->save());
    EXPECT_NE(profileLog().find("Profil::save   double quote left out of the name Kai"), std::string::npos);

    m = restart();
    EXPECT_EQ(namesOf(m), "Kai,Next");
    EXPECT_TRUE(m->getProfil(0)->isUnlocked("after the name"));
    EXPECT_EQ(m->getActiveIndex(), 0);
}

TEST_F(ProfilTest, OnlyLettersDigitsAndBlanksMayBeTyped) {
    // Only plain ASCII passes; the last character tried is the blank.
    for (char c : std::string("azAZ09 "))
        EXPECT_TRUE(Profil::isNameCharacter(c)) << c;
    // The set includes the quote and the angle brackets that the file format itself uses, and
    // umlauts as single bytes. The cast in the message makes such a byte print as 228 and not as a
    // negative number.
    for (char c : std::string("\"<>/\\\t\r\n.-_%\xE4\xC4"))
        EXPECT_FALSE(Profil::isNameCharacter(c)) << int(static_cast<unsigned char>(c));
    EXPECT_EQ(Profil::kMaxNameLength, 9u);
}

TEST_F(ProfilTest, ReloadReplacesOnlyTheNamedProfileFromTheFile) {
    writeFile(inSettings("Profil.prf"),
              profileFile("<PROFIL> <NAME> \"A\" </NAME> <GUTHABEN> \"5\" </GUTHABEN> </PROFIL>"
                          "<PROFIL> <NAME> \"B\" </NAME> <GUTHABEN> \"6\" </GUTHABEN> </PROFIL>"));
    ProfilManager* m = ProfilManager::getInstance();
    m->getProfil(0)->guthaben = 50;
    m->getProfil(1)->guthaben = 60;
    m->addProfil(std::make_unique<Profil>(), false); // "Player3", not in the file

    // Only A goes back to the file's value, 50 becoming 5. B keeps its unsaved 60, which shows
    // that the list is not reloaded as a whole.
    m->reloadProfil("A");
    EXPECT_EQ(m->getProfil(0)->guthaben, 5);
    EXPECT_EQ(m->getProfil(1)->guthaben, 60);
    m->reloadProfil("Player3");
    // The file has no "Player3" and names are compared with case, so "b" does not match B. Without
    // a match in the file the profile in memory stays as it is.
    m->reloadProfil("b");
    EXPECT_EQ(namesOf(m), "A,B,Player3");
    EXPECT_EQ(m->getProfil(1)->guthaben, 60);

    ASSERT_TRUE(platform::removeFile(inSettings("Profil.prf")));
    m->getProfil(0)->guthaben = 7;
    m->reloadProfil("A");
    // With the file gone there is nothing to replace the profile with, so the value in memory
    // stays instead of falling back to a default.
    EXPECT_EQ(m->getProfil(0)->guthaben, 7);
}

TEST_F(ProfilTest, ManagerIsASingleInstanceThatFreesWithoutSaving) {
    ProfilManager* m = ProfilManager::getInstance();
    EXPECT_EQ(ProfilManager::getInstance(), m);
    // The engine comes from SetUp and the manager from the first line of this test.
    EXPECT_EQ(singleInstances::names(), (std::vector<std::string>{"Engine", "ProfilManager"}));
    m->addProfil(std::make_unique<Profil>(), true);
    singleInstances::destroyAll();
    // From here on m must not be used. exists() is asked because getInstance() would create a new
    // manager.
    EXPECT_FALSE(ProfilManager::exists());
    EXPECT_FALSE(platform::fileExists(inSettings("profil.prf")));
    EXPECT_NE(readFile(work.file("Logs/Profil_Log.txt"))
                  .find("ProfilManager::~ProfilManager   Profile freigegeben!"),
              std::string::npos);
}

} // namespace
