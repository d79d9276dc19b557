// The text table: how language files merge, the lookup in the active language, the "Sprache"
// settings section, files from the archive, and the sample language file.
#include "ui/Textmanager.h"

#include "core/Engine.h"
#include "core/GobArchive.h"
#include "core/Logger.h"
#include "core/Node.h"
#include "platform/base/Files.h"
#include "support/ByteImages.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

/// A language file: the writer's head, then a root holding the given children.
std::string lng(const std::string& children) {
    // Children go in unchecked, so a case can repeat SPRACHEN or place an entry outside TEXTE.
    return "<>\r\n \t</>\r\n<SPRACHE>\r\n" + children + "\r\n</SPRACHE>\r\n";
}

std::string text(const std::string* t) {
    return t ? *t : "(none)";
}

std::string joined(const std::vector<std::string>& list) {
    std::string out;
    for (const std::string& s : list)
        out += (out.empty() ? "" : ",") + s;
    return out;
}

class TextmanagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The Logs folder is made first, because the menu log that menuLog reads back lies below
        // it. The table reports through the active logger, so that is set before any test body
        // runs.
        ASSERT_TRUE(platform::createDirectories(dir.file("Logs")));
        logger = std::make_unique<Logger>();
        setActiveLogger(logger.get());
    }
    // The global pointer is cleared while the logger still lives; the member is destroyed only
    // afterwards, so the pointer is not left dangling.
    void TearDown() override { setActiveLogger(nullptr); }
    std::string menuLog() const { return readFile(dir.file("Logs/Menu_Log.txt")); }

    // The order of these members matters: cwd is built from dir's path, and members are destroyed
    // in reverse, so the logger goes first and the folder last.
    TempDir dir;
    testsupport::ScopedCwd cwd{dir.path()};
    std::unique_ptr<Logger> logger;
};

// Each case runs a fresh table through its loads, compares the merged language list, then looks
// keys up. The loads pass -1, which selects no language, so index 0 stays active until a lookup
// sets another.
TEST_F(TextmanagerTest, FilesMergeByTheRulesOfTheTable) {
    // Each load writes its file first (none: the file is absent), then loads it by that name.
    struct Load {
        const char* name;
        std::optional<std::string> file;
    };
    struct Lookup {
        // Index into the merged list, not into the list of one file. Cases whose files declare no
        // language use 0 alone, the index a table starts with.
        int language;
        const char* key;
        const char* expected; // "(none)" for no text
    };
    struct Case {
        const char* what;
        std::vector<Load> loads;
        const char* languages;
        // Texts belong to the merged list by position. In the FRANZ case two.lng names ENGLISCH
        // first and gives B the one text "only"; the merged list is DEUTSCH, ENGLISCH, FRANZ, so
        // "only" answers at index 0 and index 1 has nothing. A from one.lng still answers "b" at
        // index 1.
        std::vector<Lookup> lookups;
    } cases[] = {
        {"the file loaded second answers for a key both define",
         {{"one.lng",
           lng("<SPRACHEN> \"DE\" \"EN\" </SPRACHEN><TEXTE><A> \"1de\" \"1en\" </A><B> \"b\" </B></TEXTE>")},
          {"two.lng", lng("<SPRACHEN> \"DE\" \"EN\" </SPRACHEN><TEXTE><A> \"2de\" \"2en\" </A></TEXTE>")}},
         "DE,EN",
         {{0, "A", "2de"}, {1, "A", "2en"}, {0, "B", "b"}, {1, "B", "(none)"}}},
        {"a later entry without a text for the active language hides the earlier text",
         {{"one.lng", lng("<SPRACHEN> \"DE\" \"EN\" </SPRACHEN><TEXTE><A> \"1de\" \"1en\" </A></TEXTE>")},
          {"two.lng", lng("<TEXTE><A> \"2de\" </A><C> </C></TEXTE>")}},
         "DE,EN",
         {{0, "A", "2de"}, {1, "A", "(none)"}, {0, "C", "(none)"}}},
        {"the same name twice is merged once, even when the file changed in between",
         {{"one.lng", lng("<SPRACHEN> \"DE\" </SPRACHEN><TEXTE><A> \"old\" </A></TEXTE>")},
          {"one.lng", lng("<SPRACHEN> \"XX\" </SPRACHEN><TEXTE><A> \"new\" </A></TEXTE>")}},
         "DE",
         {{0, "A", "old"}}},
        {"names that differ in letter case are different files",
         {{"one.lng", lng("<TEXTE><A> \"lower\" </A></TEXTE>")},
          {"ONE.LNG", lng("<TEXTE><A> \"upper\" </A></TEXTE>")}},
         "",
         {{0, "A", "upper"}}},
        {"a new language goes to the end; a shorter list reads its texts from language 0",
         {{"one.lng",
           lng("<SPRACHEN> \"DEUTSCH\" \"ENGLISCH\" </SPRACHEN><TEXTE><A> \"a\" \"b\" </A></TEXTE>")},
          {"two.lng", lng("<SPRACHEN> \"ENGLISCH\" \"FRANZ\" </SPRACHEN><TEXTE><B> \"only\" </B></TEXTE>")}},
         "DEUTSCH,ENGLISCH,FRANZ",
         {{0, "B", "only"}, {1, "B", "(none)"}, {1, "A", "b"}}},
        {"a missing file changes nothing",
         {{"one.lng", lng("<SPRACHEN> \"DE\" </SPRACHEN><TEXTE><A> \"a\" </A></TEXTE>")},
          {"gone.lng", std::nullopt}},
         "DE",
         {{0, "A", "a"}}},
        {"keys match exactly; the empty key and unknown keys answer nothing",
         {{"one.lng", lng("<TEXTE><A> \"a\" </A><\xC4RGER> \"cp1252 key\" </\xC4RGER></TEXTE>")}}, // ÄRGER
         "",
         {{0, "a", "(none)"}, {0, "", "(none)"}, {0, "Z", "(none)"}, {0, "\xC4RGER", "cp1252 key"}}},
        {"within one file the later entry of a key wins; any child of TEXTE is an entry",
         {{"one.lng", lng("<TEXTE><A> \"first\" </A><A> \"second\" </A></TEXTE><A> \"outside\" </A>")}},
         "",
         {{0, "A", "second"}}},
        {"only the first SPRACHEN and TEXTE count",
         {{"one.lng", lng("<SPRACHEN> \"DE\" </SPRACHEN><SPRACHEN> \"EN\" </SPRACHEN>"
                          "<TEXTE><A> \"a\" </A></TEXTE><TEXTE><B> \"b\" </B></TEXTE>")}},
         "DE",
         {{0, "A", "a"}, {0, "B", "(none)"}}},
        {"languages without texts are still read",
         {{"one.lng", lng("<SPRACHEN> \"DE\" \"EN\" \"DE\" </SPRACHEN>")}},
         "DE,EN",
         {{0, "A", "(none)"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Textmanager table;
        for (const Load& l : c.loads) {
            // Each write comes right before its load, so leftovers of earlier cases do no harm.
            // The second one.lng really has new content when it is loaded, and the table still
            // keeps "old" and does not add XX. Where the file system ignores letter case, ONE.LNG
            // overwrites one.lng, but "lower" was merged by then.
            if (l.file)
                writeFile(dir.file(l.name), *l.file);
            else
                platform::removeFile(dir.file(l.name));
            table.loadTexte(dir.file(l.name), -1);
        }
        EXPECT_EQ(joined(table.getLanguages()), c.languages);
        for (const Lookup& k : c.lookups) {
            // The choice stays in the table, and an index outside the list is ignored. A row with
            // such an index would be answered in the language of the row before it.
            table.setLanguage(k.language);
            EXPECT_EQ(text(table.getText(k.key)), k.expected)
                << "language " << k.language << ", key " << k.key;
        }
    }
}

TEST_F(TextmanagerTest, MissingFileIsLoggedOnTheMenuChannelAndNotRecorded) {
    Textmanager table;
    table.loadTexte("Menu//nirgends.lng", -1);
    EXPECT_NE(menuLog().find("Textmanager::loadTexte   Textfile not found!  Menu//nirgends.lng\r\n"),
              std::string::npos);
    // A failed load leaves no record, so a later load under the same name can still merge.
    EXPECT_FALSE(table.isFileLoaded("Menu//nirgends.lng"));

    // A file is recorded as the caller spelled it, and found only by that spelling.
    writeFile(dir.file("Menu/a.lng"), lng("<TEXTE><A> \"a\" </A></TEXTE>"));
    // The double slash opens the file written above as Menu/a.lng, but the record keeps both
    // slashes.
    table.loadTexte("Menu//a.lng", -1);
    EXPECT_TRUE(table.isFileLoaded("Menu//a.lng"));
    EXPECT_FALSE(table.isFileLoaded("Menu/a.lng"));
    EXPECT_FALSE(table.isFileLoaded("menu//a.lng"));
    // Loaded already, but now unreadable: reported again, nothing merged or forgotten.
    platform::removeFile(dir.file("Menu/a.lng"));
    // The name is on record, yet the missing file is reported, so the record does not spare the
    // table the attempt to read.
    table.loadTexte("Menu//a.lng", -1);
    EXPECT_NE(menuLog().find("Textfile not found!  Menu//a.lng"), std::string::npos);
    EXPECT_EQ(text(table.getText("A")), "a");
    EXPECT_EQ(table.getTextCount(), 1);
}

// One table walks through all the steps, so each expected name builds on the step before: an
// ignored step has to leave the language that was active.
TEST_F(TextmanagerTest, LanguageChoice) {
    writeFile(dir.file("a.lng"),
              lng("<SPRACHEN> \"DEUTSCH\" \"ENGLISCH\" </SPRACHEN><TEXTE><A> \"ja\" \"yes\" "
                  "</A></TEXTE>"));
    Textmanager table;
    EXPECT_EQ(table.getActiveLanguageName(), "");
    struct Step {
        const char* what;
        // -2 marks an unused field because -1 is itself an argument of loadTexte, for a load that
        // chooses no language.
        int loadLanguage;     // -2: no load
        const char* byName;   // null: not set by name
        int byIndex;          // -2: not set by index
        const char* expected; // active language's name afterwards
    } steps[] = {
        {"language given with the load", 1, nullptr, -2, "ENGLISCH"},
        {"the file is loaded already: its language argument still applies", 0, nullptr, -2, "DEUTSCH"},
        {"a language index outside the list is ignored", 5, nullptr, -2, "DEUTSCH"},
        {"by name", -2, "ENGLISCH", -2, "ENGLISCH"},
        {"a name no file declares changes nothing", -2, "englisch", -2, "ENGLISCH"},
        {"by index", -2, nullptr, 0, "DEUTSCH"},
        {"an index outside the list changes nothing", -2, nullptr, 2, "DEUTSCH"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // Only the first of these loads merges a.lng. The second finds it recorded and still
        // switches to index 0; the third passes 5 with two languages in the list and leaves
        // DEUTSCH.
        if (s.loadLanguage != -2)
            table.loadTexte(dir.file("a.lng"), s.loadLanguage);
        if (s.byName)
            table.setLanguageByName(s.byName);
        if (s.byIndex != -2)
            table.setLanguage(s.byIndex);
        EXPECT_EQ(table.getActiveLanguageName(), s.expected);
    }
    EXPECT_EQ(text(table.getText("A")), "ja");
    // Clearing also drops the record of loaded files, so the same name could be merged again
    // afterwards.
    table.clear();
    EXPECT_EQ(table.getTextCount(), 0);
    EXPECT_EQ(table.getActiveLanguage(), 0);
    EXPECT_EQ(table.getText("A"), nullptr);
    EXPECT_FALSE(table.isFileLoaded(dir.file("a.lng")));
}

// Each section goes both ways: the constructor reads it and saveSettings writes a new one, which
// has to show the state the table reached, not the text it was given.
TEST_F(TextmanagerTest, SettingsSectionIsReadAndWrittenBack) {
    writeFile(dir.file("a.lng"),
              lng("<SPRACHEN> \"DEUTSCH\" \"ENGLISCH\" </SPRACHEN><TEXTE><A> \"ja\" \"yes\" "
                  "</A></TEXTE>"));
    writeFile(dir.file("b.lng"), lng("<TEXTE><B> \"b\" </B></TEXTE>"));
    const std::string a = dir.file("a.lng"), b = dir.file("b.lng");
    struct Case {
        const char* what;
        // In the first case only a.lng, the last file, declares ENGLISCH. The name can be applied
        // only after the files are merged, although it stands before them in the section; A then
        // answers "yes". missing.lng could not be read and drops out of the saved list.
        std::string section; // children of the settings root
        // Without a file list no language is declared, so ENGLISCH matches nothing and the name
        // stays empty. A language node without a value leaves index 0, which is DEUTSCH once a.lng
        // is loaded.
        const char* active;
        const char* textOfA;
        std::vector<std::string> files;
    } cases[] = {
        {"files in order, then the language",
         "<Sprache><Aktive_Sprache> \"ENGLISCH\" </Aktive_Sprache><Loaded_Files> \"" + b +
             "\" \"missing.lng\" \"" + a + "\" </Loaded_Files></Sprache>",
         "ENGLISCH",
         "yes",
         {b, a}},
        {"no section", "<Display> </Display>", "", "(none)", {}},
        {"no file list",
         "<Sprache><Aktive_Sprache> \"ENGLISCH\" </Aktive_Sprache></Sprache>",
         "",
         "(none)",
         {}},
        {"a language node without a value",
         "<Sprache><Aktive_Sprache> </Aktive_Sprache><Loaded_Files> \"" + a + "\" </Loaded_Files></Sprache>",
         "DEUTSCH",
         "ja",
         {a}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto settings = Node::parse("<>\r\n \t</>\r\n<Config>" + c.section + "</Config>");
        ASSERT_NE(settings, nullptr);
        Textmanager table(settings.get());
        EXPECT_EQ(table.getActiveLanguageName(), c.active);
        EXPECT_EQ(text(table.getText("A")), c.textOfA);

        Node root("Config");
        table.saveSettings(&root);
        ASSERT_EQ(root.countChildren(), 1);
        const Node* section = root.getChild(0, "Sprache");
        ASSERT_NE(section, nullptr);
        // The children are checked by position: the language first, the file list second. Both are
        // written even for a table that was built without a section.
        ASSERT_EQ(section->getChild(0)->getName(), "Aktive_Sprache");
        ASSERT_EQ(section->getChild(0)->getValueCount(), 1);
        EXPECT_EQ(section->getChild(0)->getValue(0)->getString(), c.active);
        ASSERT_EQ(section->getChild(1)->getName(), "Loaded_Files");
        std::vector<std::string> files;
        for (int i = 0; i < section->getChild(1)->getValueCount(); ++i)
            files.push_back(section->getChild(1)->getValue(i)->getText());
        EXPECT_EQ(files, c.files);
    }
    Textmanager().saveSettings(nullptr); // nothing to write into
    const auto none = Textmanager(nullptr).getTextCount();
    EXPECT_EQ(none, 0);
}

// The archive form: one member, found whatever the separators; a name missing from the archive
// is not looked for on disk.
TEST_F(TextmanagerTest, ArchiveMembersAreReadFromTheArchiveOnly) {
    const std::string member = lng("<SPRACHEN> \"ENGLISCH\" </SPRACHEN><TEXTE><A> \"packed\" </A></TEXTE>");
    // The member is stored with a backslash and asked for below with two slashes; both have to
    // reach the same entry.
    writeFile(dir.file("Dunewick.gob"), testsupport::archiveImage({{"Menu\\sprache.lng", member}}));
    auto archive = GobArchive::open(dir.file("Dunewick.gob"));
    ASSERT_NE(archive, nullptr);
    // A loose file of another name that the archive lacks.
    writeFile(dir.file("Menu/loose.lng"), lng("<TEXTE><B> \"loose\" </B></TEXTE>"));

    Textmanager table;
    // The file does lie on disk below the working folder, so a fallback to the disk would find it
    // and B would answer.
    table.loadTexte("Menu//loose.lng", archive.get(), -1);
    EXPECT_EQ(table.getText("B"), nullptr);
    EXPECT_NE(menuLog().find("Textfile not found!  Menu//loose.lng"), std::string::npos);
    table.loadTexte("Menu//sprache.lng", archive.get(), 0);
    EXPECT_EQ(text(table.getText("A")), "packed");
    // The record holds the name the caller gave, not the member's spelling in the archive.
    EXPECT_TRUE(table.isFileLoaded("Menu//sprache.lng"));
    // Without an archive the disk is read.
    table.loadTexte("Menu//loose.lng", nullptr, -1);
    EXPECT_EQ(text(table.getText("B")), "loose");

    // Start-up after such a run: the archive-only file is missing on disk, and the front end's
    // load from the archive then merges it.
    Node saved("Config");
    table.saveSettings(&saved);
    // This constructor is given no archive, so it finds only loose.lng on disk. That file declares
    // no language, hence the saved ENGLISCH has nothing to match yet.
    Textmanager next(&saved);
    EXPECT_EQ(next.getText("A"), nullptr);
    EXPECT_EQ(text(next.getText("B")), "loose");
    next.loadTexte("Menu//sprache.lng", archive.get(), -1);
    // Only now has a merged file declared the name, so only now can it be chosen.
    next.setLanguageByName("ENGLISCH");
    EXPECT_EQ(text(next.getText("A")), "packed");
}

TEST_F(TextmanagerTest, TreeFromMemoryMergesWithoutAFileName) {
    const auto root =
        Node::parse(lng("<SPRACHEN> \"DE\" \"EN\" </SPRACHEN><TEXTE><A> \"a\" \"b\" </A></TEXTE>"));
    ASSERT_NE(root, nullptr);
    Textmanager table;
    table.loadTexteFromNode(root.get(), 1);
    // A null tree merges nothing, but its language argument still counts and moves the active
    // index from 1 back to 0.
    table.loadTexteFromNode(nullptr, 0);
    EXPECT_EQ(table.getActiveLanguage(), 0);
    table.loadTexteFromNode(root.get(), 1);
    EXPECT_EQ(text(table.getText("A")), "b");
    // The count is of merged entries, not of distinct keys: A is in it twice.
    EXPECT_EQ(table.getTextCount(), 2); // no file name, so nothing stops a second merge
    Node saved("Config");
    table.saveSettings(&saved);
    EXPECT_EQ(saved.getChild(0)->getChild(1)->getValueCount(), 0);
}

TEST_F(TextmanagerTest, HubCreatesAndSavesTheTableThroughItsLinks) {
    EngineLinks links;
    linkTextmanager(links);
    ASSERT_TRUE(links.textmanager && links.saveTextSettings);
    writeFile(dir.file("a.lng"), lng("<SPRACHEN> \"DEUTSCH\" \"ENGLISCH\" </SPRACHEN>"));
    const auto config =
        Node::parse("<>\r\n \t</>\r\n<Config><Sprache><Aktive_Sprache> \"ENGLISCH\" </Aktive_Sprache>"
                    "<Loaded_Files> \"" +
                    dir.file("a.lng") + "\" </Loaded_Files></Sprache></Config>");
    ServicePtr<Textmanager> table = links.textmanager(config.get());
    ASSERT_NE(table, nullptr);
    // ENGLISCH is index 1 in a.lng, so the name cannot come from the starting index 0; the
    // configuration was applied.
    EXPECT_EQ(table->getActiveLanguageName(), "ENGLISCH");
    Node root("Config");
    links.saveTextSettings(table.get(), &root);
    EXPECT_EQ(root.getChild(0, "Sprache")->getChild(0, "Aktive_Sprache")->getText(0, ""), "ENGLISCH");
}

// The shipped language file: both languages, a text in each for every key the first screens ask.
TEST_F(TextmanagerTest, SampleLanguageFileHoldsBothLanguagesForEveryKey) {
    const std::string path = std::string(DW_SOURCE_DIR) + "/data/files/Menu/sprache.lng";
    const std::string bytes = readFile(path);
    ASSERT_FALSE(bytes.empty());
    // A search with rfind from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(bytes.rfind("<>\r\n \t</>\r\n", 0), 0u) << "the writer's head, CR LF line ends";

    Textmanager table;
    table.loadTexte(path, -1);
    EXPECT_EQ(joined(table.getLanguages()), "ENGLISCH,DEUTSCH");
    const auto root = Node::loadFile(path);
    const Node* texte = root->getChild(0, "TEXTE");
    ASSERT_NE(texte, nullptr);
    for (int i = 0; const Node* entry = texte->getChild(i); ++i) {
        SCOPED_TRACE(entry->getName());
        // Texts are matched to languages by position, so an entry with a single text would have
        // none for DEUTSCH at index 1.
        EXPECT_EQ(entry->getValueCount(), 2);
    }
    // The key is in cp1252 bytes. The hex escape ends at H, which is no hex digit; a letter from A
    // to F there would be drawn into it.
    const char* keys[] = {"PROFILW\xC4HLEN_FENSTER", // PROFILWÄHLEN_FENSTER
                          "PROFILANLEGEN_FENSTER",
                          "PROFILNEUNAME",
                          "JA_BUTTON",
                          "NEIN_BUTTON",
                          "LOAD_TEX",
                          "LOAD_LEVEL",
                          "START_BUTTON",
                          "BEENDEN_BUTTON"};
    table.setLanguageByName("ENGLISCH");
    for (const char* key : keys)
        EXPECT_NE(table.getText(key), nullptr) << key;
    // One known word per language shows that the two columns are not swapped.
    EXPECT_EQ(text(table.getText("JA_BUTTON")), "Yes");
    table.setLanguageByName("DEUTSCH");
    EXPECT_EQ(text(table.getText("NEIN_BUTTON")), "Nein");
}

} // namespace
