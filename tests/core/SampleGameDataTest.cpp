// Cross checks of the sample level data: every animation, picture, goods kind and stage value
// that one file names is there in the file that should hold it, and every frame lies inside its
// sheet. A data change that breaks one of these leaves a level without pictures or unplayable.
#include "core/Node.h"
#include "platform/base/Files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// The loose file of a data name, found without regard to case as the game finds it.
std::string loosePath(const std::string& name) {
    // The name goes in with the backslashes the data files use; making a path that opens from it
    // is left to resolvePath.
    return platform::resolvePath(std::string(DW_DATA_DIR) + "/" + name);
}

// The caller owns the returned tree. Pointers got from it through child() and getChild() own
// nothing, so a test keeps the root in a local for as long as it uses them.
std::unique_ptr<Node> loadData(const std::string& name) {
    return Node::loadFile(loosePath(name));
}

// Width and height of a PNG file from its header, or (0, 0) when it cannot be read.
std::pair<int, int> pngSize(const std::string& name) {
    // Folders are found as the game finds them, without regard to case.
    std::ifstream in(platform::resolvePath(loosePath(name)), std::ios::binary);
    // A PNG starts with an 8-byte signature, then the length and type of its first chunk at 4
    // bytes each, which puts the width at offset 16 and the height at 20. 24 bytes are therefore
    // enough, and a shorter file fails the read just as a missing one does.
    unsigned char head[24] = {};
    if (!in.read(reinterpret_cast<char*>(head), sizeof head))
        return {0, 0};
    // PNG stores its numbers with the highest byte first, so the bytes are joined by hand instead
    // of being copied into an int. The bytes 00 00 04 00 give 4 << 8 = 1024.
    auto be = [&](int at) {
        return (head[at] << 24) | (head[at + 1] << 16) | (head[at + 2] << 8) | head[at + 3];
    };
    return {be(16), be(20)};
}

// A null node gives an empty list, so callers can pass the result of a lookup straight in. A loop
// over that empty list runs no checks, so a list that must exist needs a check of its own, such as
// one on its value count.
std::vector<std::string> texts(const Node* n) {
    std::vector<std::string> out;
    for (int i = 0; n && i < n->getValueCount(); ++i)
        out.push_back(n->getText(i, ""));
    return out;
}

// Passing null through lets lookups nest: child(child(a, "X"), "Y") is null when either step is
// missing, and one assertion on the end result covers the whole path.
const Node* child(const Node* n, const char* name) {
    return n ? n->getChild(0, name) : nullptr;
}

// The animation names of an animation file; every frame grid is checked against its sheet.
std::set<std::string> animationNames(const std::string& file) {
    std::set<std::string> names;
    auto root = loadData(file);
    // The ASSERT macros of gtest return without a value and so cannot be used in a function that
    // returns one. A failed load is recorded here, and the early return below keeps the null root
    // from being used.
    EXPECT_TRUE(root) << file;
    if (!root)
        return names;
    // All frame lists are gathered before the animations are looked at, so the two kinds of entry
    // may stand in any order in the file.
    std::set<std::string> frameLists;
    // getChild(i, name) counts just the children of that name and gives null past the last one,
    // which ends the loop. The other loops over children work the same way.
    for (int i = 0; const Node* f = root->getChild(i, "ANIMATION_FRAMES"); ++i) {
        frameLists.insert(child(f, "NAME")->getText(0, ""));
        // One frame list can draw on several sheets, each with its own first frame and grid.
        for (int k = 0; const Node* a = f->getChild(k, "ANIMATIONFILE"); ++k) {
            const std::string sheet =
                child(a, "SEARCHPATH")->getText(0, "") + "\\" + child(a, "TEXTUR_FILE")->getText(0, "");
            // A sheet that cannot be read comes back as 0 by 0, and the bounds checks below then
            // fail for a frame of positive size that starts at or right of the origin.
            const auto [w, h] = pngSize(sheet);
            const Node* first = child(a, "FIRST_FRAME");
            const Node* grid = child(a, "ANZAHL");
            EXPECT_TRUE(first && grid) << file << " " << sheet;
            if (!first || !grid)
                continue;
            // FIRST_FRAME holds left, top, right and bottom, with right and bottom just outside
            // the frame. ANZAHL holds the columns and rows. With 0, 0, 64, 48 and a grid of 4 by
            // 2, the frames reach 0 + 64 * 4 = 256 across and 0 + 48 * 2 = 96 down, so the sheet
            // must be at least 256 by 96.
            const int fw = first->getInt(2, 0) - first->getInt(0, 0);
            const int fh = first->getInt(3, 0) - first->getInt(1, 0);
            // The size must be positive for the bounds checks to mean anything: a reversed
            // rectangle would give a negative reach and pass them.
            EXPECT_GT(fw, 0) << sheet;
            EXPECT_GT(fh, 0) << sheet;
            // A grid value that is missing counts as 1, a single column or row.
            EXPECT_LE(first->getInt(0, 0) + fw * grid->getInt(0, 1), w)
                << file << ": frames past the right of " << sheet;
            EXPECT_LE(first->getInt(1, 0) + fh * grid->getInt(1, 1), h) << file << ": frames below " << sheet;
        }
    }
    // An animation refers to its frames by the name of a frame list, and that list must be in the
    // same file. The name is added to the result even when this check fails, so one broken entry
    // does not also show up as an unknown name in the calling test.
    for (int i = 0; const Node* a = root->getChild(i, "ANIMATION"); ++i) {
        names.insert(child(a, "NAME")->getText(0, ""));
        EXPECT_TRUE(frameLists.count(child(a, "ANIMATION_FRAME_NAME")->getText(0, "")))
            << file << ": " << child(a, "NAME")->getText(0, "") << " names no frame list";
    }
    return names;
}

// Joins the names from six files, so a test can ask whether a name exists without knowing which
// file holds it. Each call loads the files again and repeats the sheet checks, so a bad sheet is
// reported in every test that calls this. Names from a further animation file count as known once
// that file is added to the list.
std::set<std::string> levelAnimations() {
    std::set<std::string> all;
    for (const char* f :
         {"Game\\LevelData\\animationen.ani", "Game\\LevelData\\Pflanzen.ani", "Game\\Icons\\Icons.ani",
          "Game\\Game.ani", "Game\\LevelData\\Gebaeude.ani", "Game\\LevelData\\Deko\\Deko.ani"}) {
        auto names = animationNames(f);
        all.insert(names.begin(), names.end());
    }
    return all;
}

} // namespace

TEST(SampleGameData, GameAniHoldsEveryNameTheLevelAndTheGameScreenLoad) {
    // Just this one file is searched, not the union from levelAnimations(), so a name that had
    // moved to another animation file would fail here.
    const auto names = animationNames("Game\\Game.ani");
    for (const char* n : {"aussaehen", "Sense", "Spaten", "Giesskanne", "Blasebalk", "Sanduhr", "kaefig1",
                          "kaefig2", "Pet_die", "bau_schild", "PokalBronze", "PokalSilber", "PokalGold"})
        EXPECT_TRUE(names.count(n)) << n;
}

TEST(SampleGameData, PlantsWellStorehouseAndCartNameLoadedAnimationsForEveryStage) {
    auto objects = loadData("Game\\LevelData\\Objekte.cfg");
    ASSERT_TRUE(objects);
    const auto anims = levelAnimations();
    for (const char* plant : {"Papyrus", "Zuckerrohr", "Mais"}) {
        const Node* p = child(objects.get(), plant);
        ASSERT_TRUE(p) << plant;
        // The fallback 0 makes a missing number fail in the same way as a number that is not
        // positive.
        EXPECT_GT(child(p, "Wachstumszeit")->getDouble(0, 0), 0) << plant;
        EXPECT_GT(child(p, "Wasserbedarf")->getDouble(0, 0), 0) << plant;
        for (const auto& a : texts(child(p, "Animation")))
            EXPECT_TRUE(anims.count(a)) << plant << " " << a;
        EXPECT_TRUE(anims.count(child(p, "Verwelkt")->getText(0, ""))) << plant;
    }
    // Each per-stage list of the three fixed buildings has one value for each of the stages 0 to 3.
    const std::map<std::string, std::vector<std::string>> stageLists = {
        {"Brunnen", {"Speicher", "Effekt", "Animation", "Kosten"}},
        {"Lager", {"Speicher", "Animation", "Kosten"}},
        {"Roller", {"Animation", "AnimationKommt", "IdleAnim", "Speicher", "Stacks", "Kosten"}},
    };
    // A further list or object with four stages can be covered by adding it to the table; the loop
    // needs no change.
    for (const auto& [object, lists] : stageLists) {
        const Node* o = child(objects.get(), object.c_str());
        ASSERT_TRUE(o) << object;
        for (const auto& list : lists) {
            const Node* l = child(o, list.c_str());
            ASSERT_TRUE(l) << object << " " << list;
            // The value's position is the stage, so a list that is too short leaves the last stage
            // without a value.
            EXPECT_EQ(l->getValueCount(), 4) << object << " " << list;
            // The text "Anim" picks Animation, AnimationKommt and IdleAnim, whose values must be
            // known animation names. The remaining lists get the count check alone.
            if (list.find("Anim") != std::string::npos) {
                for (const auto& a : texts(l))
                    EXPECT_TRUE(anims.count(a)) << object << " " << a;
            }
        }
    }
    // The data holds the umlaut as the single byte E4. Typed as a letter in a UTF-8 source it
    // would become two bytes and match nothing. The escape ends at the u, which is not a hex
    // digit.
    EXPECT_TRUE(child(objects.get(), "Geb\xE4ude")); // "Gebäude"
    EXPECT_TRUE(child(objects.get(), "Tiere"));
}

TEST(SampleGameData, GoodsIconsAndFieldPolygonsAreThere) {
    auto goods = loadData("Game\\LevelData\\Rohstoffe.cfg");
    ASSERT_TRUE(goods);
    const auto anims = levelAnimations();
    // Without a name, getChild(i) walks through all children, here one for each kind of goods.
    for (int i = 0; const Node* g = goods->getChild(i); ++i)
        EXPECT_TRUE(anims.count(child(g, "Animation")->getText(0, ""))) << g->getName();

    auto fields = loadData("Game\\LevelData\\Felder.cfg");
    ASSERT_TRUE(fields);
    EXPECT_GE(fields->countChildren(), 3);
    for (int i = 0; const Node* f = fields->getChild(i); ++i) {
        const Node* points = child(f, "Punkte");
        ASSERT_TRUE(points) << f->getName();
        // Fewer than three corners enclose no area.
        EXPECT_GE(points->countChildren(), 3) << f->getName();
        for (int k = 0; const Node* p = points->getChild(k); ++k) {
            // The two fallbacks are chosen to fail: a missing coordinate reads as -1 in the lower
            // check and as 2000 in the upper one. Both bounds are strict, so x runs from 1 to 1023
            // and y from 1 to 767.
            EXPECT_GT(p->getInt(0, -1), 0) << f->getName();
            EXPECT_LT(p->getInt(0, 2000), 1024) << f->getName();
            EXPECT_GT(p->getInt(1, -1), 0) << f->getName();
            EXPECT_LT(p->getInt(1, 2000), 768) << f->getName();
        }
    }
    // The well's can and the storehouse box are parts cut from the origin of their pictures.
    EXPECT_GE(pngSize("Game\\Giesskanne.png").first, 50);
    EXPECT_GE(pngSize("Game\\LevelData\\Store\\Kaestchen.png").first, 25);
}

TEST(SampleGameData, LevelListStartsWithTheTutorialsAndNamesKnownGoods) {
    auto list = loadData("Game\\Levels.cfg");
    ASSERT_TRUE(list);
    const Node* levels = child(list.get(), "LEVEL");
    ASSERT_TRUE(levels);
    // Five means the four tutorials and at least one level after them. The assertion also has to
    // come first because the loop below uses the first four children without testing them for
    // null.
    ASSERT_GE(levels->countChildren(), 5);
    const char* tutorials[] = {"Tutorial Part 1", "Tutorial Part 2", "Tutorial Part 3", "Tutorial Part 4"};
    // The position is checked along with the name: a level put in front of the tutorials or
    // between them fails.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(levels->getChild(i)->getName(), tutorials[i]);

    auto goods = loadData("Game\\LevelData\\Rohstoffe.cfg");
    auto objects = loadData("Game\\LevelData\\Objekte.cfg");
    ASSERT_TRUE(goods && objects);
    const Node* buildings = child(objects.get(), "Geb\xE4ude");
    for (int i = 0; const Node* level = levels->getChild(i); ++i) {
        const std::string name = level->getName();
        EXPECT_GE(child(level, "MONEY")->getInt(0, 0), 10) << name;
        // Either list may be missing from a level; texts() then gives nothing to check. A name
        // that is listed must be an entry of the goods file.
        for (const char* kind : {"BUY", "TO_BUY"})
            for (const auto& g : texts(child(level, kind)))
                EXPECT_TRUE(child(goods.get(), g.c_str())) << name << " " << g;
        // The goal lists its goods as child entries, so the goods name is the entry's name and not
        // one of its values. A level without ZIEL or without Rohstoffe in it ends the loop at
        // once.
        for (int k = 0; const Node* g = child(child(level, "ZIEL"), "Rohstoffe")
                                            ? child(child(level, "ZIEL"), "Rohstoffe")->getChild(k)
                                            : nullptr;
             ++k)
            EXPECT_TRUE(child(goods.get(), g->getName().c_str())) << name << " " << g->getName();
        const Node* b = child(level, "BUILDINGS");
        ASSERT_TRUE(b) << name;
        for (const char* fixed : {"Brunnen", "Lager", "Roller"}) {
            ASSERT_TRUE(child(b, fixed)) << name << " " << fixed;
            EXPECT_EQ(child(b, fixed)->getValueCount(), 2) << name << " " << fixed;
        }
        // The three fixed objects are skipped because their entries stand directly under the root
        // of Objekte.cfg, while the others must be found inside its building group.
        for (int k = 0; const Node* e = b->getChild(k); ++k) {
            const std::string n = e->getName();
            if (n != "Brunnen" && n != "Lager" && n != "Roller") {
                EXPECT_TRUE(child(buildings, n.c_str())) << name << " builds an unknown " << n;
            }
        }
    }
    EXPECT_TRUE(child(list.get(), "BG"));
}

TEST(SampleGameData, GameConfigurationNamesTheLevelListAndFiveStatePictures) {
    auto cfg = loadData("Game\\Game.cfg");
    ASSERT_TRUE(cfg);
    const Node* level = child(cfg.get(), "LEVEL");
    ASSERT_TRUE(level);
    // The path of the level list is taken from the configuration itself, so this fails when the
    // entry names a file that does not load.
    EXPECT_TRUE(loadData(child(level, "CFG")->getText(0, "")));
    for (const char* kind : {"UNSOLVED", "SOLVED", "COPPER", "SILVER", "GOLD"}) {
        const Node* state = child(level, kind);
        ASSERT_TRUE(state) << kind;
        const Node* size = child(child(state, "TEXTUR"), "SIZE");
        const Node* rect = child(child(state, "ANIMATION"), "RECT");
        const Node* frames = child(child(state, "ANIMATION"), "FRAMES");
        // Each of the three lookups goes through two levels, so this one assertion also covers a
        // missing TEXTUR or ANIMATION entry.
        ASSERT_TRUE(size && rect && frames) << kind;
        // Frames are addressed from the picture's origin: two rows of FRAMES frames of RECT's size.
        EXPECT_EQ(size->getInt(0, -1), 0) << kind;
        EXPECT_EQ(size->getInt(1, -1), 0) << kind;
        EXPECT_GT(frames->getInt(0, 0), 0) << kind;
        const auto [w, h] = pngSize(child(child(state, "TEXTUR"), "FILE")->getText(0, ""));
        // With FRAMES 5 and a RECT of 0, 0, 40, 30 the picture must be at least 5 * 40 = 200 wide
        // and 2 * 30 = 60 high.
        EXPECT_GE(w, frames->getInt(0, 0) * (rect->getInt(2, 0) - rect->getInt(0, 0))) << kind;
        EXPECT_GE(h, 2 * (rect->getInt(3, 0) - rect->getInt(1, 0))) << kind;
    }
    for (const char* sound : {"SOUND", "SOUND_LOOP"})
        for (const auto& file : texts(child(level, sound)))
            EXPECT_TRUE(std::ifstream(loosePath(file)).good()) << file;
}

// The parts of a part list by name; every part is checked to lie inside its sheet.
std::map<std::string, const Node*> partsOf(const Node* prt) {
    // The map points into the tree behind prt, so that tree must outlive it. When two parts share
    // a name, the later one replaces the earlier in the map, though the rectangles of both are
    // checked.
    std::map<std::string, const Node*> parts;
    for (int i = 0; const Node* t = prt ? prt->getChild(i, "TEXTUR") : nullptr; ++i) {
        // The sheet's size is read once and used for all parts cut from it. An unreadable sheet
        // gives 0 by 0 and fails the size checks of parts with a positive right and bottom edge.
        const auto [w, h] =
            pngSize(child(t, "SEARCHPATH")->getText(0, "") + "\\" + child(t, "TEXTURNAME")->getText(0, ""));
        for (int k = 0; const Node* p = t->getChild(k, "TEX_PART"); ++k) {
            const std::string name = child(p, "NAME_ID")->getText(0, "");
            parts[name] = p;
            const Node* r = child(p, "PART_RECT");
            // PART_RECT holds left, top, right and bottom, and the far edges may equal the sheet's
            // size: 0, 0, 64, 64 fits a sheet of 64 by 64. The two checks after these refuse a
            // part that is empty or reversed.
            EXPECT_LE(r->getInt(2, 0), w) << name;
            EXPECT_LE(r->getInt(3, 0), h) << name;
            EXPECT_LT(r->getInt(0, 0), r->getInt(2, 0)) << name;
            EXPECT_LT(r->getInt(1, 0), r->getInt(3, 0)) << name;
        }
    }
    return parts;
}

TEST(SampleGameData, GamePartListHoldsEveryPartTheGameScreenNeedsInsideItsSheets) {
    auto prt = loadData("Game\\game.prt");
    ASSERT_TRUE(prt);
    std::map<std::string, const Node*> parts = partsOf(prt.get());
    for (const char* name : {"buy_papyrus",
                             "buy_papyrus_a",
                             "buy_mais",
                             "buy_mais_a",
                             "buy_zuckerrohr",
                             "buy_zuckerrohr_a",
                             "Sell_Gold",
                             "button",
                             "Menue",
                             "ZaunRechts",
                             "ZaunLinks",
                             "ingame_panel",
                             "Informationsfenster",
                             "schloss",
                             "gold",
                             "item_bg",
                             "KaestchenGold",
                             "KaestchenSilber",
                             "KaestchenGesamt",
                             "shop_hg",
                             "shop_button",
                             "shop_elem",
                             "shop_panel",
                             "tabelle_stern",
                             "tut",
                             "tut2",
                             "upgrade_button",
                             "upgrade_button_m",
                             "umbau_button",
                             "umbau_button_m"})
        EXPECT_TRUE(parts.count(name)) << name;
    // The stars are drawn from fixed rectangles counted from their own origin.
    ASSERT_TRUE(parts.count("tabelle_stern"));
    // The [] of a map would add a null entry for an unknown name, so the assertion on the name has
    // to stand before this use. It is also why the map is not const.
    EXPECT_EQ(child(parts["tabelle_stern"], "CUT_OUT")->getInt(0, 0), 1);
}

TEST(SampleGameData, LanguageFileHasEveryLevelAndGameScreenTextInBothLanguages) {
    auto lng = loadData("Menu\\sprache.lng");
    ASSERT_TRUE(lng);
    const Node* texte = child(lng.get(), "TEXTE");
    ASSERT_TRUE(texte);
    // The key with the byte DC is written as two adjoining literals, which the compiler joins. In
    // one literal the C that follows is a hex digit and would be read as part of the escape.
    for (const char* key : {"LOAD_TEX",
                            "LOAD_ANIMS",
                            "LOAD_PLANTS",
                            "LOAD_ICONS",
                            "LOAD_DEKO",
                            "LOAD_OBJE",
                            "LOAD_FELDER",
                            "NO_MONEY",
                            "WINDHOSE",
                            "UPGRADE_ABFRAGE",
                            "UMBAU_ABFRAGE",
                            "VORRAUSSETZUNG",
                            "BEST_ERG",
                            "KOSTEN",
                            "LOAD_LEVEL",
                            "MENU",
                            "JA_BUTTON",
                            "NEIN_BUTTON",
                            "SELL_EMNUJ",
                            "OK_BUTTON",
                            "ABBRECHEN_BUTTON",
                            "NEUSTART_BUTTON",
                            "LEVEL_BUTTON",
                            "WEITER_BUTTON",
                            "BEENDEN_BUTTON",
                            "ZUR\xDC"
                            "CK_BUTTON",
                            "SHOP_BUTTON",
                            "AUFGABE",
                            "GEWONNEN",
                            "VERLOREN",
                            "NOTPOSSIBLE",
                            "TO_MENU",
                            "ABFRAGE",
                            "BESTE_ZEIT",
                            "NOT_PLAYED",
                            "GRAS_POPUP",
                            "KLEE_POPUP",
                            "MAIS_POPUP",
                            "VERF_GUTHABEN",
                            "ABRISS_ABFRAGE",
                            "ADD_EINS",
                            "ADD_ALLE",
                            "REM_EINS",
                            "LADEFLAECHE",
                            "GESAMTBETRAG",
                            "GEHT_NICHT"}) {
        // Exactly one entry is wanted, since child() takes the first of that name and a second
        // would go unseen. This stops the test on failure because the next line uses the entry
        // without testing it for null.
        ASSERT_EQ(texte->countChildren(key), 1) << key;
        EXPECT_EQ(child(texte, key)->getValueCount(), 2) << key;
    }
    // Format texts carry exactly the conversions the code fills in.
    const std::map<std::string, std::string> formats = {{"UPGRADE_ABFRAGE", "%s"},
                                                        {"UMBAU_ABFRAGE", "%s"},
                                                        {"VORRAUSSETZUNG", "%s%d"},
                                                        {"BEST_ERG", "%d%.2d"},
                                                        {"KOSTEN", "%d"}};
    // Each key here is also in the list above, where its presence was asserted, so the lookup
    // below cannot give null. A key added to this table has to be added there too.
    for (const auto& [key, want] : formats)
        for (int lang = 0; lang < 2; ++lang) {
            const std::string text = child(texte, key.c_str())->getText(lang, "");
            std::string got;
            // Collects the conversions of the text in order and drops everything between them.
            // "Time %d:%.2d" gives "%d%.2d".
            for (std::size_t i = 0; i < text.size(); ++i)
                if (text[i] == '%' && i + 1 < text.size()) {
                    std::size_t j = i + 1;
                    // Skips precision and width, so that j stops on the conversion letter. For
                    // "%.2d" it passes '.' and '2' and stops on 'd', and the piece from i to j is
                    // taken whole. A doubled percent sign is collected as well and makes the
                    // comparison fail.
                    while (j < text.size() && (text[j] == '.' || (text[j] >= '0' && text[j] <= '9')))
                        ++j;
                    got += text.substr(i, j - i + 1);
                    // Continues behind the conversion letter once the loop adds its step.
                    i = j;
                }
            // The order counts as well as the kind, because format arguments are matched by
            // position: a translation that swapped %s and %d would read the wrong argument.
            EXPECT_EQ(got, want) << key << " language " << lang;
        }
}

TEST(SampleGameData, BuildingsAnimalsDecorationsAndShopCardsAreComplete) {
    auto objects = loadData("Game\\LevelData\\Objekte.cfg");
    ASSERT_TRUE(objects);
    const auto anims = levelAnimations();
    const Node* buildings = child(objects.get(), "Geb\xE4ude");
    ASSERT_GE(buildings->countChildren(), 3);
    for (int i = 0; const Node* b = buildings->getChild(i); ++i) {
        for (const char* list : {"Animation", "Verarbeitung", "Kosten"})
            EXPECT_EQ(child(b, list)->getValueCount(), 4) << b->getName() << " " << list;
        for (const auto& a : texts(child(b, "Animation")))
            EXPECT_TRUE(anims.count(a)) << b->getName() << " " << a;
        // Futteranim is optional. Its entries name picture files and not animations, so they are
        // checked by reading a PNG width above 0.
        const Node* feed = child(b, "Futteranim");
        for (int k = 0; const Node* f = feed ? feed->getChild(k) : nullptr; ++k)
            EXPECT_GT(pngSize(f->getText(0, "")).first, 0) << b->getName();
    }
    const Node* animals = child(objects.get(), "Tiere");
    for (int i = 0; const Node* t = animals->getChild(i); ++i) {
        for (const char* list : {"Animation", "Animation_Start", "Animation_Eat", "Animation_End"}) {
            // An animal need not have all four lists, but one that is there must have eight
            // values, each a known animation.
            const Node* l = child(t, list);
            if (!l)
                continue;
            EXPECT_EQ(l->getValueCount(), 8) << t->getName() << " " << list;
            for (const auto& a : texts(l))
                EXPECT_TRUE(anims.count(a)) << t->getName() << " " << a;
        }
    }
    // The fallback 0 makes a missing number of clicks fail.
    EXPECT_GT(child(child(objects.get(), "Windhose"), "Clicks")->getInt(0, 0), 0);

    auto deko = loadData("Game\\LevelData\\Deko\\Deko.cfg");
    ASSERT_TRUE(deko);
    for (int i = 0; const Node* d = deko->getChild(i); ++i)
        EXPECT_TRUE(anims.count(child(d, "Animation")->getText(0, ""))) << d->getName();

    auto shop = loadData("Game\\Shop.cfg");
    ASSERT_TRUE(shop);
    EXPECT_GE(child(shop.get(), "Size")->getInt(0, 0), 1);
    EXPECT_GE(child(shop.get(), "Size")->getInt(1, 0), 1);
    const Node* cards = child(shop.get(), "Elements");
    for (const char* fixed : {"Brunnen", "Lager", "Roller"})
        EXPECT_TRUE(child(cards, fixed)) << fixed;
    // Gathered over all cards and checked after the loop: at least one card must wait for a level,
    // or the sample would have no locked card to show.
    bool locked = false;
    for (int i = 0; const Node* c = cards->getChild(i); ++i) {
        EXPECT_GT(child(c, "KOSTEN")->getValueCount(), 0) << c->getName();
        ASSERT_TRUE(child(c, "UNLOCK_AFTER_LEVEL")) << c->getName();
        locked = locked || child(c, "UNLOCK_AFTER_LEVEL")->getInt(0, 0) > 0;
        // A picture for every level the card can show, from its part list in the game folder.
        ASSERT_TRUE(child(c, "ANIMFILE")) << c->getName();
        // Each card names its own part list. The tree and the map that points into it both live
        // for one pass of the loop, and partsOf() also checks the rectangles of every part in it.
        auto prt = loadData("Game\\" + child(c, "ANIMFILE")->getText(0, ""));
        ASSERT_TRUE(prt) << c->getName();
        const auto parts = partsOf(prt.get());
        const std::vector<std::string> anim = texts(child(c, "ANIM"));
        // Prices and pictures go together one to one: a card with three values in KOSTEN needs
        // three names in ANIM.
        EXPECT_EQ(anim.size(), std::size_t(child(c, "KOSTEN")->getValueCount())) << c->getName();
        for (const std::string& name : anim)
            EXPECT_TRUE(parts.count(name)) << c->getName() << " " << name;
    }
    EXPECT_TRUE(locked);
}

// What the player reads of a building in one place is what another place says: a card in the
// shop carries the building's own name, and a building site, whose name tells which building it
// is for, is the site of that one building in every level that has it.
TEST(SampleGameData, BuildingNamesAndSitePricesAgreeWhereverTheyShow) {
    auto objects = loadData("Game\\LevelData\\Objekte.cfg");
    auto shop = loadData("Game\\Shop.cfg");
    auto levels = loadData("Game\\Levels.cfg");
    ASSERT_TRUE(objects && shop && levels);
    const Node* buildings = child(objects.get(), "Geb\xE4ude");
    const Node* cards = child(shop.get(), "Elements");
    // A card without an entry of the same name in the building group is passed over, since there
    // is no second name to compare it with.
    for (int i = 0; const Node* c = cards->getChild(i); ++i)
        if (const Node* b = child(buildings, c->getName().c_str())) {
            EXPECT_EQ(child(c, "NAME")->getText(0, ""), child(b, "Name")->getText(0, "")) << c->getName();
        }
    std::map<std::string, std::string> planned; // site entry -> the building planned on it
    for (int i = 0; const Node* level = child(levels.get(), "LEVEL")->getChild(i); ++i) {
        const Node* list = child(level, "BUILDINGS");
        for (int k = 0; const Node* entry = list ? list->getChild(k) : nullptr; ++k) {
            // An entry that has a child is a building site, and its first child is the building
            // planned there. Entries without one are plain buildings.
            const Node* plan = entry->getChild(0);
            if (!plan)
                continue;
            const Node* site = child(buildings, entry->getName().c_str());
            const Node* built = child(buildings, plan->getName().c_str());
            ASSERT_TRUE(site && built) << level->getName();
            // emplace() leaves an existing entry alone and returns it, so known is the plan of the
            // first level that used this site. If one level plans a mill on a site and a later one
            // a bakery, known still says mill and the comparison fails.
            const auto [known, added] = planned.emplace(entry->getName(), plan->getName());
            EXPECT_EQ(known->second, plan->getName())
                << level->getName() << ": the site " << entry->getName() << " is named for " << known->second;
            // The site's display name names the building that its button builds.
            EXPECT_NE(child(site, "Name")->getText(0, "").find(child(built, "Name")->getText(0, "")),
                      std::string::npos)
                << level->getName() << ": " << entry->getName();
            // The plan's first value is an index into the price list, counted from 0, so it must
            // be below the number of prices: with four prices 3 passes and 4 fails.
            EXPECT_TRUE(child(built, "Kosten")->getValueCount() > plan->getInt(0, 0))
                << level->getName() << ": the price of " << plan->getName();
        }
    }
    // Without a single site the loop above would check nothing and still pass.
    EXPECT_FALSE(planned.empty()) << "the sample has a building site to check";
}
