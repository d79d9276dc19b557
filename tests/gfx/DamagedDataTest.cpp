// Data files that are found but cannot be used: each one is named in the log with the reason, so
// a black screen or a missing picture can be traced to its file.
#include "GfxTestSupport.h"

#include "core/GobArchive.h"
#include "core/Logger.h"
#include "core/Node.h"

#include <cstdio>

namespace {

using namespace gfxtest;

class DamagedDataTest : public GfxTest {};

TEST_F(DamagedDataTest, AnArchiveThatIsThereButCannotBeUsedIsNamed) {
    struct Case {
        const char* name;
        std::string bytes;
        bool opens;
        const char* logged;
    };
    const Case cases[] = {
        {"empty", "", false, "Dunewick.gob cannot be used: it is empty"},
        {"bad mark", std::string("ZIP\0", 4) + le32(1) + std::string(300, 'x'), false,
         "Dunewick.gob cannot be used: it does not start with the archive mark"},
        {"cut inside the header", std::string("GOB\0\1", 5), false,
         "Dunewick.gob cannot be used: it is cut short inside its header (5 bytes)"},
        {"no members", std::string("GOB\0", 4) + le32(0), false,
         "Dunewick.gob cannot be used: its table lists no members"},
        {"table cut short", std::string("GOB\0", 4) + le32(3) + std::string(100, '\0'), true,
         "Dunewick.gob: its table of 3 members runs past the end of the file"},
        {"members cut off",
         std::string("GOB\0", 4) + le32(2) + le32(544) + le32(4) + std::string(260, 'a') + le32(548) +
             le32(900) + std::string(260, 'b') + "data",
         true, "Dunewick.gob: 1 of its 2 members lie past the end of the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        testsupport::writeFile(work.file("Dunewick.gob"), c.bytes);
        Engine::getInstance();
        MyGlobals globals;
        EXPECT_EQ(globals.archive != nullptr, c.opens);
        const std::string text = log("Logger_Log.txt");
        EXPECT_NE(text.find(std::string("MyGlobals::MyGlobals   ") + c.logged), std::string::npos) << text;
    }
    // No archive at all is the usual loose-file set-up and says nothing.
    TearDown();
    SetUp();
    std::remove(work.file("Dunewick.gob").c_str());
    Engine::getInstance();
    MyGlobals globals;
    EXPECT_EQ(log("Logger_Log.txt").find("Dunewick.gob"), std::string::npos);
}

TEST_F(DamagedDataTest, ATreeFileWithoutAHeadIsNamed) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    for (const Case& c : {Case{"garbage", "\x01\x02 not a tree", "it does not start with a tree head"},
                          Case{"empty", "", "it is empty"}}) {
        SCOPED_TRACE(c.name);
        Engine::getInstance();
        testsupport::writeFile(work.file("Menu/bad.cfg"), c.bytes);
        EXPECT_EQ(Node::load("Menu\\bad.cfg", nullptr), nullptr);
        const std::string text = log("Logger_Log.txt");
        EXPECT_NE(text.find(std::string("Node::load   Menu\\bad.cfg cannot be used: ") + c.reason),
                  std::string::npos)
            << text;
    }
    // A missing file is the caller's to report.
    EXPECT_EQ(Node::load("Menu\\missing.cfg", nullptr), nullptr);
    EXPECT_EQ(log("Logger_Log.txt").find("missing.cfg"), std::string::npos);
}

// A tree file cut inside its tree is read with what it holds (as the format says) and named, so
// that what is missing from it can be traced; a whole one says nothing.
TEST_F(DamagedDataTest, ATreeFileCutShortIsReadWithWhatItHoldsAndNamed) {
    Engine::getInstance();
    const std::string whole = "<>\r\n \t</>\r\n<A>\r\n\t<B> \"x\" </B>\r\n\t<C> \"y\" </C>\r\n</A>";
    testsupport::writeFile(work.file("Menu/whole.cfg"), whole);
    testsupport::writeFile(work.file("Menu/cut.cfg"), whole.substr(0, whole.find("<C>") + 5));
    ASSERT_NE(Node::load("Menu\\whole.cfg", nullptr), nullptr);
    const std::unique_ptr<Node> cut = Node::load("Menu\\cut.cfg", nullptr);
    ASSERT_NE(cut, nullptr);
    EXPECT_NE(cut->getChild(0, "B"), nullptr) << "what came before the cut is read";
    const std::string text = log("Logger_Log.txt");
    EXPECT_NE(text.find("Node::load   Menu\\cut.cfg is cut short (it ends before its closing tag); what it "
                        "holds is read"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("whole.cfg"), std::string::npos) << text;
}

} // namespace
