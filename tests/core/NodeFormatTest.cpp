/*
 * Checks the text format of node trees in both directions: parsing with its tolerance for damaged
 * input, and writing to text, to disk and back. Most tests parse a string or file and compare the
 * tree with the one-line form that describe gives, where values stand in square brackets and
 * children in braces. The text starts with a head that declares its own delimiters, so parseBody
 * puts the standard head before a body. Tests that use relative names or the log switch to a
 * temporary working folder first.
 */
#include "TreeDump.h"
#include "core/GobArchive.h"
#include "core/Logger.h"
#include "core/Node.h"
#include "platform/base/Clock.h"
#include "platform/base/Files.h"
#include "support/ByteImages.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using testsupport::fixture;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// The head declares the delimiters by showing them: the open and close bytes, then the separators
// (line feed, blank, tab) up to the next open byte, then the end byte that marks a closing tag.
const std::string kStandardHead = "<>\n \t</>\n";

std::unique_ptr<Node> parseBody(const std::string& body) {
    return Node::parse(kStandardHead + body);
}

// addChild takes ownership and returns a plain pointer to the child, which stays valid as long as
// the parent keeps it; that is why the calls can be chained. The value true is stored as "1".
std::unique_ptr<Node> settingsExample() {
    auto root = std::make_unique<Node>("Config");
    Node* section = root->addChild(std::make_unique<Node>("ANWENDUNG"));
    section->addChild(std::make_unique<Node>("INTRO"))->addValue(std::make_unique<NodeValue>(true));
    return root;
}

} // namespace

TEST(NodeFormat, SettingsExampleRoundTripsByteForByte) {
    const std::string original = readFile(fixture("core/config_example.cfg"));
    ASSERT_FALSE(original.empty());
    TempDir dir;

    // Read from disk, written back: the same bytes.
    auto tree = Node::loadFile(fixture("core/config_example.cfg"));
    ASSERT_EQ(describe(tree.get()), "Config{ANWENDUNG{INTRO[\"1\"]}}");
    ASSERT_TRUE(Node::save(dir.file("back.cfg"), tree.get()));
    // The fixture has CR LF line ends, so equal bytes also show that save writes CR LF, although
    // writeNode itself produces bare line feeds.
    EXPECT_EQ(readFile(dir.file("back.cfg")), original);

    // Built in code, as the settings writer does: the same bytes.
    ASSERT_TRUE(Node::save(dir.file("built.cfg"), settingsExample().get()));
    EXPECT_EQ(readFile(dir.file("built.cfg")), original);
}

TEST(NodeFormat, WriterLayoutOfValuesAndChildren) {
    Node n("N");
    n.addValue(std::make_unique<NodeValue>("a"));
    n.addValue(std::make_unique<NodeValue>("b"));
    n.addChild(std::make_unique<Node>("C"));
    std::string out;
    // The first argument is the depth in tabs. Values share one line at the depth of their tag,
    // children go one tab deeper, and an empty node stays on one line. No line end follows the
    // closing tag; the caller has to add one where it is wanted.
    n.writeNode(1, out, NodeSyntax::writerSyntax());
    EXPECT_EQ(out, "\t<N>\n\t\"a\" \"b\"\n\t\t<C> </C>\n\t</N>");
}

TEST(NodeFormat, ParserInputsGiveTheirTrees) {
    // Quoted texts become values and bare words are dropped, so width "12" gives only "12". Quoted
    // texts with no separator between them join: "1""2" is the single value 12. Delimiter bytes
    // inside quotes are plain text.
    struct Case {
        const char* body;
        const char* tree;
    } cases[] = {
        {"<Resolution> \"1024\" \"768\" </Resolution>", "Resolution[\"1024\",\"768\"]"},
        {"<Item> width \"12\" height \"7\" </Item>", "Item[\"12\",\"7\"]"},
        {"<TEXT> \"Storage is full!\" </TEXT>", "TEXT[\"Storage is full!\"]"},
        {"<K> \"1\"\"2\" </K>", "K[\"12\"]"},
        {"<Key> \"\" </Key>", "Key[\"\"]"},
        {"<Key> </Key>", "Key"},
        {"<A><B>\"x\"</></>", "A{B[\"x\"]}"},
        {"<Config>", "Config"},
        {"<R><A> \"1\" </B> \"2\" </A></R>", "R[\"2\"]{A[\"1\"]}"},
        {"<V> \"a>b\" \"c<d\" \"e f\" </V>", "V[\"a>b\",\"c<d\",\"e f\"]"},
        {"<Config><Display></Con><Sound>", "Config{Display,Sound}"},
        {"<R><A></AB> \"late\" </R>", "R[\"late\"]{A}"},
        {"<R> > \"kept\" </R>", "R[\"kept\"]"},
        // A blank before the close byte ends the node there; the parent skips the close byte.
        {"<R><A> \"1\" </A ><B> \"2\" </B\t></R >", "R{A[\"1\"],B[\"2\"]}"},
        {"<R><A><B> \"open\"", "R{A{B[\"open\"]}}"},
        {"<S\xC4TTIGUNG> \"\xE4\" </S\xC4TTIGUNG>", "S\xC4TTIGUNG[\"\xE4\"]"}, // SÄTTIGUNG, ä
    };
    // A closing tag ends the innermost open node whatever name it carries. In <R><A> "1" </B> "2"
    // </A></R> the </B> closes A, so "2" goes to R, and </A> then closes R. Nodes still open at
    // the end of the input are kept as they are.
    for (const auto& c : cases)
        EXPECT_EQ(describe(parseBody(c.body).get()), c.tree) << c.body;
}

TEST(NodeFormat, WhatTheParserMendsIsReported) {
    const std::string written = settingsExample()->toText();
    // Cuts the head off, leaving the root alone, so that the last case can append a second root
    // without a second head.
    const std::string body = written.substr(kStandardHead.size());
    std::string nul = written;
    nul[written.size() / 2] = '\0';
    // Separates what is tolerated from what is reported. A closing tag may be empty or a shortened
    // form of the name, so </Con> closes Config in silence, but </Configs> and </A b> for Ab are
    // faults. After the root, loose words pass while a value or another node is a fault.
    const struct {
        const char* what;
        std::string data;
        std::string fault; // describe(), empty for none
    } cases[] = {
        {"as written", written, ""},
        {"with a line end after it", written + "\n", ""},
        {"short and empty closing tags", kStandardHead + "<Config><A> \"1\" </><B></B></Con>", ""},
        {"a bare word is a comment", kStandardHead + "<Config> note \"1\" </Config>", ""},
        {"blanks before a closing tag's close byte", kStandardHead + "<Config><A> \"1\" </A \t></Config >",
         ""},
        {"a cut-short closing tag with a blank", kStandardHead + "<Config><A> \"1\" </ ></Con >", ""},
        {"words after the root", written + "\nedited by hand, keep > this", ""},
        {"a blank inside the closing tag's name", kStandardHead + "<Config><Ab> \"1\" </A b></Config>",
         "a closing tag names another node"},
        {"a value after the root", written + "\n\"2\"", "more follows its closing tag"},
        {"cut in the root's closing tag", written.substr(0, written.size() - 3),
         "it ends before its closing tag"},
        {"cut in half", written.substr(0, written.size() / 2), "it ends before its closing tag"},
        {"cut after an open byte", kStandardHead + "<Config><", "it ends before its closing tag"},
        {"a wrong closing tag", kStandardHead + "<Config><A> \"1\" </B></Config>",
         "a closing tag names another node"},
        {"a longer closing tag", kStandardHead + "<Config></Configs>", "a closing tag names another node"},
        {"a NUL in the middle", nul, "it holds a NUL byte"},
        {"two roots", written + "\n" + body, "more follows its closing tag"},
    };
    for (const auto& c : cases) {
        ParseFaults faults;
        // Faults never cost the tree: each of these inputs still gives one, and the caller decides
        // by the faults whether to use it.
        ASSERT_NE(Node::parse(c.data, &faults), nullptr) << c.what;
        EXPECT_EQ(faults.describe(), c.fault) << c.what;
        EXPECT_EQ(faults.any(), !c.fault.empty()) << c.what;
    }
}

TEST(NodeFormat, HeadsDeclareTheDelimiters) {
    struct Case {
        const char* data;
        const char* tree;
    } cases[] = {
        // No separators: tokens end only at the open and close bytes.
        {"<></>\n<K>\"1\" \"2\"</K>", "K[\"1 2\"]"},
        {"[]\n \t[#]\n[Config][A] \"1\" [#A][#Config]", "Config{A[\"1\"]}"},
        // Separators, then the close byte at once: the end byte stays '/'.
        {"<> \t< >\n<A><B/></A>", "A{B/}"},
    };
    // In the first case the blank is no separator, so it stays in the text and both quoted parts
    // join to "1 2". In the last, <B/> is no self-closing tag: the end byte counts only at the
    // start of a tag, so a node named B/ opens and </A> closes it.
    for (const auto& c : cases)
        EXPECT_EQ(describe(Node::parse(c.data).get()), c.tree) << c.data;
}

TEST(NodeFormat, IncompleteHeadsGiveNoTree) {
    // The inputs stop at successive points within the head. Without a full set of delimiters
    // nothing can be read, so the result is null and not an empty node.
    for (const char* data : {"", "<", "<>", "<>\n \t", "<>\n \t<", "<>\n \t</", "<>\n \t<  "})
        EXPECT_EQ(Node::parse(data), nullptr) << '"' << data << '"';
}

TEST(NodeFormat, DataThatKeptCrLfGivesTheSameTreeAsDisk) {
    const std::string raw = readFile(fixture("core/config_example.cfg"));
    ASSERT_NE(raw.find("\r\n"), std::string::npos);
    // The raw text still has its carriage returns. A line end inside the head puts CR among the
    // declared separators, so it is skipped like a blank.
    auto fromRaw = Node::parse(raw);
    auto fromDisk = Node::loadFile(fixture("core/config_example.cfg"));
    ASSERT_NE(fromRaw, nullptr);
    EXPECT_EQ(fromRaw->getName(), "Config");
    EXPECT_EQ(describe(fromRaw.get()), describe(fromDisk.get()));
}

TEST(NodeFormat, DeepNestingStopsAtTheDepthLimit) {
    // Far deeper than the limit, so a parser that went down one call for each level without a
    // bound would risk running out of stack.
    const int depth = 100000;
    std::string body;
    for (int i = 0; i < depth; ++i)
        body += "<D>";
    body += "\"deep\"";
    for (int i = 0; i < depth; ++i)
        body += "</D>";
    auto root = parseBody("<Root>" + body + "<After> \"x\" </After></Root>");
    ASSERT_NE(root, nullptr);

    int levels = 0;
    const Node* n = root.get();
    const Node* last = n;
    // Follows the first D child down; last keeps the deepest node, because n is null when the loop
    // ends.
    while ((n = n->getChild(0, "D"))) {
        last = n;
        ++levels;
    }
    EXPECT_EQ(levels + 1, Node::kMaxDepth); // the root and the D nodes that fit
    // Opening tags beyond the limit make no nodes, and their content goes to the deepest node that
    // fits.
    EXPECT_EQ(describe(last), "D[\"deep\"]");
    // What follows the deep chain still lands in the right node.
    ASSERT_NE(root->getChild(0, "After"), nullptr);
    // The closing tags of the skipped nodes must be matched too; otherwise the surplus </D> tags
    // would close Root early and After would be lost.
    EXPECT_EQ(root->getChild(0, "After")->getText(0, ""), "x");
}

TEST(NodeFormat, SaveReportsAndReplacesAtomically) {
    TempDir dir;
    auto tree = settingsExample();
    // Save does not create a missing folder, and it refuses a null tree; both are reported by the
    // return value.
    EXPECT_FALSE(Node::save(dir.file("missing/config.cfg"), tree.get()));
    EXPECT_FALSE(Node::save(dir.file("config.cfg"), nullptr));

    writeFile(dir.file("config.cfg"), "old settings");
    platform::AtomicWriter::simulateCrashBeforeRename(true);
    // The result is kept and checked later, so the simulated crash is switched off again before
    // any expectation runs. The switch is global and would fail later saves.
    const bool saved = Node::save(dir.file("config.cfg"), tree.get());
    platform::AtomicWriter::simulateCrashBeforeRename(false);
    EXPECT_FALSE(saved);
    EXPECT_EQ(readFile(dir.file("config.cfg")), "old settings");

    EXPECT_TRUE(Node::save(dir.file("config.cfg"), tree.get()));
    EXPECT_EQ(readFile(dir.file("config.cfg")), readFile(fixture("core/config_example.cfg")));
}

TEST(NodeFormat, QuotesInsideValuesAreLeftOutAndLogged) {
    TempDir dir;
    // The logger does not create this folder, and without it nothing would be logged.
    platform::createDirectories(dir.file("Logs"));
    testsupport::ScopedCwd cwd(dir.path());
    platform::ManualClock clock;
    platform::setClock(&clock);
    {
        Logger logger;
        setActiveLogger(&logger);
        Node root("NAME");
        root.addValue(std::make_unique<NodeValue>("say \"hi\""));
        EXPECT_TRUE(Node::save("profil.prf", &root));
        // The active logger is a global pointer, so it is cleared before the logger leaves its
        // scope. The log is read only after that, once its file is closed.
        setActiveLogger(nullptr);
    }
    platform::setClock(nullptr);

    auto back = Node::loadFile("profil.prf");
    // A quote inside a value would end the text early on reading, so the writer leaves it out: say
    // "hi" comes back as say hi.
    EXPECT_EQ(describe(back.get()), "NAME[\"say hi\"]");
    EXPECT_NE(readFile(dir.file("Logs/Logger_Log.txt"))
                  .find("Node::writeNode   double quote left out of a value of NAME"),
              std::string::npos);
}

TEST(NodeFormat, LoadTakesTheArchiveWhenOpenAndOnlyThen) {
    TempDir dir;
    testsupport::ScopedCwd cwd(dir.path());
    writeFile(dir.file("Game/Loose.cfg"), "<>\r\n \t</>\r\n<Loose> \"disk\" </Loose>");
    writeFile(dir.file("Game/Both.cfg"), "<>\r\n \t</>\r\n<Both> \"disk\" </Both>");

    // A one-member archive holding Game\Both.cfg with CR LF kept, as packed data is.
    const std::string member = "<>\r\n \t</>\r\n<Both> \"archive\" </Both>";
    writeFile(dir.file("Dunewick.gob"), testsupport::archiveImage({{"Game\\Both.cfg", member}}));

    EXPECT_EQ(describe(Node::load("Game\\Loose.cfg", nullptr).get()), "Loose[\"disk\"]");
    // On disk, too, the name is found despite other case and slashes.
    EXPECT_EQ(describe(Node::load("game/both.cfg", nullptr).get()), "Both[\"disk\"]");

    auto archive = GobArchive::open("Dunewick.gob");
    ASSERT_NE(archive, nullptr);
    // Both.cfg exists in both places with different values, which shows that an open archive wins
    // over the disk.
    EXPECT_EQ(describe(Node::load("Game\\Both.cfg", archive.get()).get()), "Both[\"archive\"]");
    EXPECT_EQ(Node::load("Game\\Loose.cfg", archive.get()), nullptr); // no loose file while open
    EXPECT_EQ(Node::loadFile("Game\\Nothing.cfg"), nullptr);
}

TEST(NodeFormat, NamesThatWouldReadAsOtherTagsAreWrittenWithoutTheTagBytes) {
    // A name beginning with the end byte would be read back as a closing tag and every later node
    // would land under the wrong parent; tag bytes inside a name would split it.
    auto root = std::make_unique<Node>("PROFILE");
    root->addChild(std::make_unique<Node>("/X"))->addValue(std::make_unique<NodeValue>("1"));
    root->addChild(std::make_unique<Node>("A<B>C"));
    root->addChild(std::make_unique<Node>("LAST"));
    auto back = Node::parse(root->toText());
    ASSERT_TRUE(back);
    // LAST follows the two awkward names to show that later nodes still land under PROFILE.
    EXPECT_EQ(describe(back.get()), "PROFILE{X[\"1\"],ABC,LAST}");
}
