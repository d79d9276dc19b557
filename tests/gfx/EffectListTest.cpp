// The effect list: effects loaded once per name and search paths, from loose files and from the
// archive, with the log lines that say what failed.
#include "GfxTestSupport.h"

#include "core/GobArchive.h"
#include "core/SearchPath.h"
#include "gfx/EffectList.h"

namespace {

using namespace gfxtest;

// Compiles and holds a technique, so a test that loads it gets a non-null inner effect. kBroken
// fails on its first line at column 34, the ';' that follows '+' where an operand has to stand.
const char* const kGood = "float4 PS() : COLOR0 { return 1; }\n"
                          "technique RenderPost { pass P0 { PixelShader = compile ps_2_0 PS(); } }\n";
const char* const kBroken = "float4 PS() : COLOR0 { return 1 +; }\n";

/// Occurrences of text in s.
int count(const std::string& s, const std::string& text) {
    // The search resumes one character after each hit, so overlapping hits count too: "aa" is
    // found twice in "aaa".
    int n = 0;
    for (std::size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + 1))
        ++n;
    return n;
}

class EffectListTest : public GfxTest {
protected:
    // The base set-up runs first, then a device is started and its own effect list is taken. The
    // tests borrow both pointers and never delete them.
    void SetUp() override {
        GfxTest::SetUp();
        d3d = startDevice(displayConfig("\"1024\" \"768\"", "\"60\" \"22\"", "\"0\""));
        list = d3d->getEffectList();
    }
    D3D* d3d = nullptr;
    EffectList* list = nullptr;
};

TEST_F(EffectListTest, SearchFoldersAreTriedInOrderAndTheFolderIsRemembered) {
    testsupport::writeFile(work.file("Two/fx/a.fx"), kGood);
    testsupport::writeFile(work.file("Three/fx/a.fx"), kGood);
    // "One" holds no such file, so the first try fails and logs one line. "Two" then succeeds, and
    // "Three" is not needed although it holds the same file. That gives exactly one failure line
    // and one success line, in that order.
    SearchPath paths("One");
    paths.add("Two");
    paths.add("Three");
    const std::string name = "fx\\a.fx";
    Effect* e = list->getEffect(&name, &paths, nullptr);
    ASSERT_NE(e->effect, nullptr);
    EXPECT_EQ(e->directory, "Two");
    const std::string text = log("Effects_Log.txt");
    EXPECT_EQ(count(text, "Effect::Effect   Konnte Effekt nicht laden:  fx\\a.fx"), 1) << text;
    EXPECT_EQ(count(text, "Effect::Effect   Effekt geladen:  fx\\a.fx"), 1) << text;
    EXPECT_LT(text.find("Konnte"), text.find("Effekt geladen"));

    // Found again: by the same paths, by a list that holds its folder, and without paths.
    EXPECT_EQ(list->getEffect(&name, &paths, nullptr), e);
    // Without paths the name alone decides, so the entry loaded from "Two" matches.
    EXPECT_EQ(list->getEffect(&name, nullptr, nullptr), e);
    // The kept entry remembers "Two", which this list lacks, so the same name must lead to a
    // different entry.
    const SearchPath other("Three");
    EXPECT_NE(list->getEffect(&name, &other, nullptr), e);
}

TEST_F(EffectListTest, AnEffectLoadedWithoutPathsMatchesPathsOnlyThroughTheEmptyFolder) {
    testsupport::writeFile(work.file("b.fx"), kGood);
    const std::string name = "b.fx";
    Effect* e = list->getEffect(&name, nullptr, nullptr);
    ASSERT_NE(e->effect, nullptr);
    EXPECT_EQ(e->directory, "");
    // The folder remembered for b.fx is the empty one. "Misc" alone does not hold it and so must
    // not return e; the second list does hold it and must find e again.
    const SearchPath misc("Misc");
    SearchPath withEmpty("Misc");
    withEmpty.add("");
    EXPECT_NE(list->getEffect(&name, &misc, nullptr), e);
    EXPECT_EQ(list->getEffect(&name, &withEmpty, nullptr), e);
}

TEST_F(EffectListTest, ALeadingBackslashIsDroppedForLoadingOnly) {
    testsupport::writeFile(work.file("Effekte/c.fx"), kGood);
    const std::string name = "\\Effekte\\c.fx";
    Effect* e = list->getEffect(&name, nullptr, nullptr);
    ASSERT_NE(e->effect, nullptr);
    // The entry keeps the name exactly as it was asked for, and matches() compares that spelling.
    // The name without the backslash is therefore a different effect, though both lead to one
    // file.
    EXPECT_EQ(e->name, name);
    EXPECT_TRUE(e->matches(&name, nullptr));
    const std::string plain = "Effekte\\c.fx";
    EXPECT_FALSE(e->matches(&plain, nullptr));
}

// One way of failing: archived picks the source of the broken text, expected must be logged
// exactly once and absent not at all.
struct FailureCase {
    const char* label;
    bool archived;
    const char* expected;
    const char* absent;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FailureCase. Without it the parameter would be printed as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.label;
}

class EffectListFailureTest : public EffectListTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(EffectListFailureTest, ASyntaxErrorIsLoggedOnceAndTheFailedEffectIsKept) {
    const FailureCase& c = GetParam();
    // Declared outside the branch so that an opened archive lives through both requests. It stays
    // null for the loose file, and a null archive makes the list read from disk.
    std::unique_ptr<GobArchive> archive;
    if (c.archived) {
        testsupport::writeFile(work.file("test.gob"), archiveImage({{"Effekte\\bad.fx", kBroken}}));
        archive = GobArchive::open(work.file("test.gob"));
        ASSERT_NE(archive, nullptr);
    } else {
        testsupport::writeFile(work.file("Effekte/bad.fx"), kBroken);
    }
    const std::string name = "Effekte\\bad.fx";
    Effect* e = list->getEffect(&name, nullptr, archive.get());
    EXPECT_EQ(e->effect, nullptr);
    // The failed entry is handed out again instead of being compiled anew; the counts of one below
    // would be two otherwise.
    EXPECT_EQ(list->getEffect(&name, nullptr, archive.get()), e);
    const std::string text = log("Effects_Log.txt");
    EXPECT_EQ(count(text, c.expected), 1) << text;
    EXPECT_EQ(count(text, c.absent), 0) << text;
    EXPECT_EQ(count(text, "Konnte Effekt nicht laden:  Effekte\\bad.fx"), 1) << text;
    // A reset passes the failed effect by.
    EXPECT_EQ(d3d->resetDevice(), S_OK);
}

// Each case's absent text is a piece of the other case's message, which proves that the two
// sources log differently. The archive message carries the compiler's position, here (1,34).
INSTANTIATE_TEST_SUITE_P(
    Sources, EffectListFailureTest,
    ::testing::Values(
        FailureCase{"archive member", true,
                    "D3D::loadEffect    Kein Effekt geladen! Fehler code: Effekte\\bad.fx(1,34): "
                    "error: expected an expression",
                    "keine effekt geladen"},
        FailureCase{"loose file", false, "D3D::loadEffect   keine effekt geladenEffekte\\bad.fx",
                    "Fehler code"}));

TEST_F(EffectListTest, AMemberMissingFromTheArchiveIsNamed) {
    testsupport::writeFile(work.file("test.gob"), archiveImage({{"Effekte\\other.fx", kGood}}));
    std::unique_ptr<GobArchive> archive = GobArchive::open(work.file("test.gob"));
    testsupport::writeFile(work.file("Effekte/loose.fx"), kGood); // loose files are not looked at
    const std::string name = "Effekte\\loose.fx";
    EXPECT_EQ(list->getEffect(&name, nullptr, archive.get())->effect, nullptr);
    EXPECT_NE(log("Effects_Log.txt").find("D3D::loadEffect   keine file geladenEffekte\\loose.fx"),
              std::string::npos);
    // The leading backslash is dropped for archive members as well, so this finds
    // "Effekte\other.fx".
    const std::string member = "\\Effekte\\other.fx";
    EXPECT_NE(list->getEffect(&member, nullptr, archive.get())->effect, nullptr);
}

// A file that compiles is loaded, technique or not, with no line of its own; a post effect
// drawing with it then finds no pass to run.
TEST_F(EffectListTest, FilesThatCompileWithoutATechniqueAreLoadedWithoutALogLine) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    for (const Case& c :
         {Case{"comment", "// nothing\n"}, Case{"no technique", "float4 PS() : COLOR0 { return 1; }\n"}}) {
        SCOPED_TRACE(c.name);
        // The label doubles as the file name, so the second case reads "Effekte\no technique.fx",
        // blank included.
        const std::string name = std::string("Effekte\\") + c.name + ".fx";
        testsupport::writeFile(work.file(std::string("Effekte/") + c.name + ".fx"), c.bytes);
        const Effect* effect = list->getEffect(&name, nullptr, nullptr);
        ASSERT_NE(effect->effect, nullptr);
        EXPECT_EQ(effect->effect->effect().techniqueCount(), 0u);
        const std::string text = log("Effects_Log.txt");
        EXPECT_EQ(count(text, name), 0) << text;
    }
}

} // namespace
