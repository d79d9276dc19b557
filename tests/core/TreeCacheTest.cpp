// The kept trees of the data files that many readers parse alike: the same answers as Node::load,
// each file parsed once while its bytes stay the same.
#include "core/TreeCache.h"
#include "core/GobArchive.h"
#include "core/Node.h"
#include "support/ByteImages.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using testsupport::TempDir;

const char* const kTreeA = "<>\r\n \t</>\r\n<R>\r\n\t<A> \"1\" </A>\r\n</R>\r\n";
const char* const kTreeB = "<>\r\n \t</>\r\n<R>\r\n\t<B> \"2\" </B>\r\n</R>\r\n";

std::string textOf(const std::shared_ptr<const Node>& tree) {
    return tree ? tree->toText() : std::string("(null)");
}

class TreeCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::writeFile(work.file("Game/list.prt"), kTreeA);
        testsupport::writeFile(work.file("pack.gob"),
                               testsupport::archiveImage({{"Game\\list.prt", kTreeB}}));
        archive = GobArchive::open(work.file("pack.gob"));
        ASSERT_TRUE(archive);
    }
    TempDir work;
    testsupport::ScopedCwd cwd{work.path()};
    std::unique_ptr<GobArchive> archive;
    TreeCache cache;
};

TEST_F(TreeCacheTest, ParsesOnceAndAnswersAsNodeLoad) {
    const std::shared_ptr<const Node> first = cache.load("Game\\list.prt", nullptr);
    ASSERT_TRUE(first);
    EXPECT_EQ(textOf(first), Node::load("Game\\list.prt", nullptr)->toText());
    EXPECT_EQ(cache.load("Game\\list.prt", nullptr), first);
    EXPECT_EQ(cache.parsed(), 1);
    EXPECT_EQ(cache.reused(), 1);

    // The archive's member of the same name is a file of its own.
    const std::shared_ptr<const Node> member = cache.load("Game\\list.prt", archive.get());
    EXPECT_EQ(textOf(member), Node::load("Game\\list.prt", archive.get())->toText());
    EXPECT_NE(textOf(member), textOf(first));
    EXPECT_EQ(cache.load("Game\\list.prt", archive.get()), member);
    EXPECT_EQ(cache.parsed(), 2);
}

TEST_F(TreeCacheTest, AFileThatChangedOrWentIsReadAnew) {
    const std::shared_ptr<const Node> before = cache.load("Game\\list.prt", nullptr);
    ASSERT_TRUE(before);
    // Rewritten: the new tree, and the one handed out before stays whole for its holder.
    testsupport::writeFile(work.file("Game/list.prt"), kTreeB);
    const std::shared_ptr<const Node> after = cache.load("Game\\list.prt", nullptr);
    EXPECT_EQ(textOf(after), Node::load("Game\\list.prt", nullptr)->toText());
    EXPECT_NE(textOf(after), textOf(before));
    EXPECT_NE(before->getChild(0, "A"), nullptr);

    // Not a tree: null as from Node::load, and nothing kept that a later load could answer with.
    testsupport::writeFile(work.file("Game/list.prt"), "no tree");
    EXPECT_EQ(cache.load("Game\\list.prt", nullptr), nullptr);
    testsupport::writeFile(work.file("Game/list.prt"), kTreeB);
    EXPECT_EQ(textOf(cache.load("Game\\list.prt", nullptr)), textOf(after));

    // Gone: null, also after the cache held its tree.
    std::filesystem::remove(work.file("Game/list.prt"));
    EXPECT_EQ(cache.load("Game\\list.prt", nullptr), nullptr);
    EXPECT_EQ(cache.load("Game\\missing.prt", nullptr), nullptr);
}

// During a pass a file is read once: a rewrite in the middle of it is seen only after the
// outermost pass has closed, and a file that is missing or no tree is not kept at all.
TEST_F(TreeCacheTest, APassReadsEachFileOnceAndTheNextPassReadsItAgain) {
    const std::shared_ptr<const Node> before = cache.load("Game\\list.prt", nullptr);
    ASSERT_TRUE(before);
    {
        const TreeCache::Pass outer(cache);
        testsupport::writeFile(work.file("Game/list.prt"), kTreeB);
        // Read at the pass's first load: the new bytes.
        const std::shared_ptr<const Node> first = cache.load("Game\\list.prt", nullptr);
        EXPECT_EQ(textOf(first), Node::load("Game\\list.prt", nullptr)->toText());
        testsupport::writeFile(work.file("Game/list.prt"), kTreeA);
        {
            const TreeCache::Pass inner(cache);
            EXPECT_EQ(cache.load("Game\\list.prt", nullptr), first);
        }
        EXPECT_EQ(cache.load("Game\\list.prt", nullptr), first);
        // Missing or not a tree: null at every load, and a file made during the pass is found.
        EXPECT_EQ(cache.load("Game\\later.prt", nullptr), nullptr);
        testsupport::writeFile(work.file("Game/later.prt"), kTreeB);
        EXPECT_EQ(textOf(cache.load("Game\\later.prt", nullptr)), textOf(first));
        testsupport::writeFile(work.file("Game/bad.prt"), "no tree");
        EXPECT_EQ(cache.load("Game\\bad.prt", nullptr), nullptr);
        testsupport::writeFile(work.file("Game/bad.prt"), kTreeA);
        EXPECT_EQ(textOf(cache.load("Game\\bad.prt", nullptr)), textOf(before));
    }
    // After the pass: read again, the bytes of now.
    EXPECT_EQ(textOf(cache.load("Game\\list.prt", nullptr)), textOf(before));
    {
        const TreeCache::Pass next(cache);
        std::filesystem::remove(work.file("Game/list.prt"));
        EXPECT_EQ(cache.load("Game\\list.prt", nullptr), nullptr);
    }
}

// A file that goes back and forth between contents is parsed once for each of its last two
// versions; a third evicts the one used longest ago, and every answer is the tree of the bytes
// the file has at that load.
TEST_F(TreeCacheTest, KeepsTheLastTwoVersionsOfAFile) {
    const char* const kTreeC = "<>\r\n \t</>\r\n<R>\r\n\t<C> \"3\" </C>\r\n</R>\r\n";
    struct Step {
        const char* bytes;
        int parsedAfter;
    } steps[] = {
        {kTreeA, 1}, {kTreeB, 2}, {kTreeA, 2}, {kTreeB, 2}, // both kept
        {kTreeC, 3},                                        // A, used longest ago, goes
        {kTreeB, 3}, {kTreeC, 3}, {kTreeA, 4},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.bytes);
        testsupport::writeFile(work.file("Game/list.prt"), step.bytes);
        EXPECT_EQ(textOf(cache.load("Game\\list.prt", nullptr)),
                  Node::load("Game\\list.prt", nullptr)->toText());
        EXPECT_EQ(cache.parsed(), step.parsedAfter);
    }
}

} // namespace
