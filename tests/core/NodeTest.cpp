/*
 * Tests the tree in memory: finding, counting, inserting, removing and cloning children, and
 * turning value texts into numbers and back. Parents own their children and values, and lookups
 * return plain pointers or null. Many checks give each child a value that tells it from its
 * siblings, so a test sees which of several children with the same name was found.
 */
#include "core/Node.h"
#include "TreeDump.h"

#include <gtest/gtest.h>

namespace {

// Each child gets its position as its value: {"X", "Y", "X"} gives the values 0, 1 and 2, so the
// second X is known by "2".
std::unique_ptr<Node> withChildren(std::initializer_list<const char*> names) {
    auto n = std::make_unique<Node>("P");
    int i = 0;
    for (const char* name : names) {
        Node* c = n->addChild(std::make_unique<Node>(name));
        c->addValue(std::make_unique<NodeValue>(i++));
    }
    return n;
}

} // namespace

TEST(Node, ChildrenAreFoundByNameAndPositionWithCaseCounting) {
    auto n = withChildren({"X", "Y", "X"});
    // The index counts only children of the given name, so 1 is the second X, at position 2. An
    // empty name matches every child, and the index is then the plain position.
    EXPECT_EQ(n->getChild(1, "X")->getValue(0)->getString(), "2");
    EXPECT_EQ(n->getChild(1, "")->getValue(0)->getString(), "1");
    EXPECT_EQ(n->getChild(2, "X"), nullptr);
    EXPECT_EQ(n->getChild(-1, ""), nullptr);
    EXPECT_EQ(n->countChildren("X"), 2);
    EXPECT_EQ(n->countChildren(""), 3);

    auto cfg = withChildren({"Display"});
    // Names are compared with case, unlike the file names.
    EXPECT_EQ(cfg->getChild(0, "display"), nullptr);
    EXPECT_EQ(cfg->countChildren("DISPLAY"), 0);
}

// Lookups go on from where the last one stopped; every other order, and a change of the
// children between lookups, must find the same children as a walk from the start.
TEST(Node, LookupsInAnyOrderFindTheSameChildrenAfterChanges) {
    auto n = withChildren({"X", "Y", "X", "Z", "X", "Y"});
    auto value = [](const Node* c) { return c ? c->getValue(0)->getString() : std::string("-"); };
    struct Step {
        int index;
        const char* name;
        const char* found;
    };
    // The steps go forward, back, to another name, past the end and on by plain position, so a
    // remembered place that is wrongly reused would give a wrong value. "-" stands for null.
    const Step steps[] = {{0, "X", "0"}, {1, "X", "2"}, {2, "X", "4"}, {1, "X", "2"}, {0, "X", "0"},
                          {1, "Y", "5"}, {2, "X", "4"}, {3, "X", "-"}, {3, "", "3"},  {2, "", "2"},
                          {5, "", "5"},  {6, "", "-"},  {0, "Y", "1"}, {2, "X", "4"}};
    for (const Step& s : steps)
        EXPECT_EQ(value(n->getChild(s.index, s.name)), s.found) << s.index << " " << s.name;

    // Counting between two lookups must not disturb the one that follows.
    EXPECT_EQ(n->countChildren("X"), 3);
    EXPECT_EQ(value(n->getChild(1, "X")), "2");
    // Inserted at the front, so the X children are now new, 0, 2 and 4, and each old one moves up
    // by one index.
    Node* early = n->addChild(std::make_unique<Node>("X"), 0);
    early->addValue(std::make_unique<NodeValue>("new"));
    EXPECT_EQ(value(n->getChild(1, "X")), "0") << "the insertion moved the others on";
    EXPECT_EQ(value(n->getChild(2, "X")), "2");
    EXPECT_EQ(n->countChildren("X"), 4);
    // Removes the very child the last lookup stopped at. What is left is new, 0 and 4, so index 2
    // must give "4" and not a freed node.
    n->removeChild(n->getChild(2, "X"));
    EXPECT_EQ(value(n->getChild(2, "X")), "4");
    EXPECT_EQ(n->countChildren("X"), 3);
}

TEST(Node, ValueTextsConvertLikeTheCRuntime) {
    struct Case {
        const char* text;
        int asInt;
        bool asBool;
        double asDouble;
    } cases[] = {
        {"true", 0, false, 0.0},       {"yes", 0, false, 0.0}, {"", 0, false, 0.0},
        {"1", 1, true, 1.0},           {"2", 2, true, 2.0},    {"-1", -1, true, -1.0},
        {"12abc", 12, true, 12.0},     {"1.9", 1, true, 1.9},  {"  7", 7, true, 7.0},
        {"50.000000", 50, true, 50.0}, {"0.5", 0, false, 0.5},
    };
    for (const auto& c : cases) {
        const NodeValue v{std::string(c.text)};
        EXPECT_EQ(v.toInt(), c.asInt) << c.text;
        EXPECT_EQ(v.toBool(), c.asBool) << c.text;
        EXPECT_DOUBLE_EQ(v.toDouble(), c.asDouble) << c.text;
        EXPECT_FLOAT_EQ(v.toFloat(), float(c.asDouble)) << c.text;
    }
}

TEST(Node, TypedConstructorsFormatLikePrintf) {
    EXPECT_EQ(NodeValue(0.5).getString(), "0.500000");
    EXPECT_EQ(NodeValue(100.0).getString(), "100.000000");
    EXPECT_EQ(NodeValue(true).getString(), "1");
    EXPECT_EQ(NodeValue(false).getString(), "0");
    EXPECT_EQ(NodeValue(-42).getString(), "-42");
    // A string literal converts to bool more readily than to a string class, so the constructor
    // for texts has to take it first.
    EXPECT_EQ(NodeValue("Game\\x").getString(), "Game\\x"); // a text, not a bool
    EXPECT_FALSE(NodeValue(1).isQuoted());
}

TEST(Node, AValueThatIsNotThereLeavesTheReadersDefault) {
    Node key("Resolution");
    key.addValue(std::make_unique<NodeValue>(1024));
    EXPECT_EQ(key.getValue(1), nullptr);
    EXPECT_EQ(key.getValue(-1), nullptr);
    EXPECT_EQ(key.getInt(0, 640), 1024);
    // The default applies only to a missing value; the one that exists at index 0 wins over 640.
    EXPECT_EQ(key.getInt(1, 768), 768);
    EXPECT_DOUBLE_EQ(Node("Volume").getDouble(0, 0.75), 0.75);
    EXPECT_TRUE(Node("Fullscreen").getBool(0, true));
    EXPECT_EQ(Node("Name").getText(0, "none"), "none");
}

TEST(Node, InsertionPositionsAndRemoval) {
    Node n("N");
    // The list grows as b, then a b, then a b d, then a b c d: a value goes before the one now at
    // the given index.
    n.addValue(std::make_unique<NodeValue>("b"));
    n.addValue(std::make_unique<NodeValue>("a"), 0);
    n.addValue(std::make_unique<NodeValue>("d"), 99); // past the end appends
    n.addValue(std::make_unique<NodeValue>("c"), 2);
    Node* x = n.addChild(std::make_unique<Node>("X"));
    n.addChild(std::make_unique<Node>("W"), 0);
    EXPECT_EQ(n.addChild(nullptr), nullptr);
    n.addChild(std::make_unique<Node>("Y"));
    EXPECT_EQ(describe(&n), "N[\"a\",\"b\",\"c\",\"d\"]{W,X,Y}");

    // The parent owned this child, so x must not be used after the call.
    n.removeChild(x);
    Node stranger("X");
    // A node that is not a child of n is ignored.
    n.removeChild(&stranger);
    EXPECT_EQ(describe(&n), "N[\"a\",\"b\",\"c\",\"d\"]{W,Y}");
}

TEST(Node, CloneIsIndependentOfItsSource) {
    auto src = std::make_unique<Node>("S");
    for (const char* v : {"1", "2", "3"}) {
        auto value = std::make_unique<NodeValue>(v);
        value->setQuoted(true);
        src->addValue(std::move(value));
    }
    src->addChild(std::make_unique<Node>("A"))->addChild(std::make_unique<Node>("Deep"));
    src->addChild(std::make_unique<Node>("B"));
    const std::string before = describe(src.get());

    auto copy = src->clone();
    // Changing and then destroying the source shows that the copy shares neither values nor
    // children with it, the nested Deep included.
    src->getValue(0)->setText("changed");
    src.reset();
    EXPECT_EQ(describe(copy.get()), before);
    // The quoted flag is checked separately from the comparison of the trees.
    EXPECT_TRUE(copy->getValue(2)->isQuoted());
}
