#pragma once
// The configuration tree: named nodes that carry text values and child nodes, in file order.
// Every data file and settings file is one such tree (text format: NodeSyntax and the parser in
// Node.cpp). A node owns its values and children; lookups hand out pointers into the tree, which
// stay owned by it.
//
// Usage:
//   a setting:        root->getChild(0, "Display")->getChild(0, "Resolution")->getValue(0)
//   like entries:     for (int i = 0; i < n->countChildren("ITEM"); ++i) n->getChild(i, "ITEM")
//   any entries:      for (int i = 0; Node* c = n->getChild(i, ""); ++i) c->getName()
//   a value or its default: n->getInt(0, 640)
#include "core/NodeSyntax.h"
#include "core/NodeValue.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class GobArchive;

/// What the parser had to mend to read a file's tree. A file written whole by Node::save has
/// none of these; a cut, overwritten or concatenated one has at least one.
struct ParseFaults {
    /// The data ended inside a node: its closing tag (and maybe more) is missing.
    bool unclosed = false;
    /// A closing tag named another node, so its node ended at the first wrong byte (not one that
    /// only has separators between the name and the close byte).
    bool wrongClosingTag = false;
    /// Nodes nested deeper than Node::kMaxDepth were read as bare words.
    bool tooDeep = false;
    /// A tag or a quoted value follows the root's closing tag (a second root, a file run on);
    /// bare words there are comments and no fault.
    bool trailingData = false;
    /// A NUL byte, which no text file holds.
    bool nulByte = false;

    bool any() const { return unclosed || wrongClosingTag || tooDeep || trailingData || nulByte; }
    /// The most telling fault in words ("it holds a NUL byte", "it ends before its closing
    /// tag", ...); empty when none.
    std::string describe() const;
};

class Node {
public:
    /// Nodes nested deeper than this are not built: their tags are read as bare words, so a
    /// crafted file cannot exhaust the stack.
    static constexpr int kMaxDepth = 256;

    explicit Node(std::string name = {});
    ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // ---- the tree ----------------------------------------------------------------------------

    std::string getName() const { return name; }
    /// Renames the node. Only for nodes being built: a parent remembers its last lookup by name.
    void setName(std::string n) { name = std::move(n); }

    int getValueCount() const { return int(values.size()); }
    /// The i-th value counting from 0, or null when there is no such value (a key written
    /// without a value, or with fewer than the reader takes): the reader keeps its default.
    NodeValue* getValue(int i) const;
    /// The index-th child (from 0) whose name equals name byte for byte (case counts); with an
    /// empty name the index-th child of any name. Null when there are not that many.
    /// A walk by rising index (the usual loop) costs one step per child in all: the node
    /// remembers where the last lookup found its child and goes on from there.
    Node* getChild(int index, std::string_view childName = {}) const;
    /// The number of children named childName, or of all children when it is empty. Asking
    /// again for the same name costs nothing until the children change.
    int countChildren(std::string_view childName = {}) const;

    /// Takes ownership. Position -1 (or past the end) appends; a position inside the list
    /// inserts before the value there. Returns the value.
    NodeValue* addValue(std::unique_ptr<NodeValue> value, int position = -1);
    /// As addValue for the children; a null child is ignored (returns null).
    Node* addChild(std::unique_ptr<Node> child, int position = -1);
    /// Deletes the child and closes up its slot; nothing when it is not a child of this node.
    void removeChild(const Node* child);
    /// A deep copy owned by the caller.
    std::unique_ptr<Node> clone() const;

    // ---- typed reads with a default ----------------------------------------------------------
    // The i-th value converted as NodeValue does, or the fallback when there is no such value.

    int getInt(int i, int fallback) const;
    double getDouble(int i, double fallback) const;
    float getFloat(int i, float fallback) const;
    bool getBool(int i, bool fallback) const;
    std::string getText(int i, std::string fallback) const;

    // ---- text format -------------------------------------------------------------------------

    /// Reads a tree file from disk in text mode (CR LF read as LF). Null when it cannot be
    /// opened or holds no complete head.
    static std::unique_ptr<Node> loadFile(std::string_view path);
    /// With an archive: the member of that name, bytes as stored (no loose file is tried when
    /// the member is missing); without: loadFile(name).
    static std::unique_ptr<Node> load(std::string_view name, GobArchive* archive);
    /// A data file's bytes (as load reads them) parsed as load parses them: null, with a log line
    /// naming the file, when they hold no tree; a tree cut short is returned with a log line too.
    static std::unique_ptr<Node> parseFile(std::string_view data, std::string_view name);
    /// Writes the tree with the writer's syntax, atomically (the old file stays whole until the
    /// new one is complete), line ends CR LF. True when the file was written.
    static bool save(std::string_view path, const Node* root);

    /// Parses a file's bytes: the head, then the root. Null when the head is incomplete. With
    /// faults, also notes what had to be mended (see ParseFaults); the tree is the same.
    static std::unique_ptr<Node> parse(std::string_view data, ParseFaults* faults = nullptr);
    /// Parses one node starting at pos (in its name state) up to its closing tag or the end of
    /// the data; pos is left after what was read. depth: the node's depth (0 for the root).
    /// faults: where to note what was mended, or null.
    static std::unique_ptr<Node> parseNode(const char* data, std::size_t& pos, std::size_t len,
                                           const NodeSyntax& syntax, int depth = 0,
                                           ParseFaults* faults = nullptr);
    /// Appends the node at the given depth in the syntax's layout. A double quote inside a value
    /// cannot be written in this format: it is left out and the fact logged.
    void writeNode(int depth, std::string& out, const NodeSyntax& syntax) const;
    /// The whole file as save() writes it, with LF line ends (head, then the tree at depth 0).
    std::string toText() const;

private:
    /// Where the last getChild found its child: the name asked for, the index among the children
    /// of that name, and the slot in children.
    struct ChildCursor {
        std::string name;
        int index = -1;
        std::size_t slot = 0;
    };
    /// The last countChildren answer for a name; count -1 when there is none.
    struct ChildCount {
        std::string name;
        int count = -1;
    };
    /// Forgets the cursor and the count (the children changed).
    void childrenChanged();

    std::string name;
    std::vector<std::unique_ptr<NodeValue>> values;
    std::vector<std::unique_ptr<Node>> children;
    mutable ChildCursor cursor;
    mutable ChildCount counted;
};
