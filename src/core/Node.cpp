// The configuration tree and its text format.
//   1. Tree operations
//   2. Typed reads
//   3. Parser
//   4. Writer
//   5. Loading and saving
#include "core/Node.h"

#include "core/GameFile.h"
#include "core/Logger.h"
#include "platform/base/Files.h"

#include <algorithm>
#include <utility>

// ---- 1. Tree operations ----------------------------------------------------------------------

Node::Node(std::string n) : name(std::move(n)) {}

Node::~Node() = default;

NodeValue* Node::getValue(int i) const {
    if (i < 0 || i >= int(values.size()))
        return nullptr;
    return values[std::size_t(i)].get();
}

Node* Node::getChild(int index, std::string_view childName) const {
    if (index < 0)
        return nullptr;
    // Go on from the last child found when it had the same name and an index not above this one.
    std::size_t slot = 0;
    int remaining = index;
    if (cursor.index >= 0 && cursor.index <= index && cursor.name == childName) {
        slot = cursor.slot;
        remaining = index - cursor.index;
    }
    for (; slot < children.size(); ++slot) {
        const Node* c = children[slot].get();
        if (!childName.empty() && c->name != childName)
            continue;
        if (remaining-- == 0) {
            if (cursor.name != childName)
                cursor.name = childName;
            cursor.index = index;
            cursor.slot = slot;
            return children[slot].get();
        }
    }
    return nullptr;
}

int Node::countChildren(std::string_view childName) const {
    if (childName.empty())
        return int(children.size());
    if (counted.count >= 0 && counted.name == childName)
        return counted.count;
    counted.count = int(
        std::count_if(children.begin(), children.end(), [&](const auto& c) { return c->name == childName; }));
    counted.name = childName;
    return counted.count;
}

void Node::childrenChanged() {
    cursor.index = -1;
    counted.count = -1;
}

namespace {

template <class T> T* insertAt(std::vector<std::unique_ptr<T>>& list, std::unique_ptr<T> item, int position) {
    T* raw = item.get();
    if (position < 0 || std::size_t(position) >= list.size())
        list.push_back(std::move(item));
    else
        list.insert(list.begin() + position, std::move(item));
    return raw;
}

} // namespace

NodeValue* Node::addValue(std::unique_ptr<NodeValue> value, int position) {
    if (!value)
        return nullptr;
    return insertAt(values, std::move(value), position);
}

Node* Node::addChild(std::unique_ptr<Node> child, int position) {
    if (!child || child.get() == this)
        return nullptr;
    childrenChanged();
    return insertAt(children, std::move(child), position);
}

void Node::removeChild(const Node* child) {
    if (!child)
        return;
    childrenChanged();
    std::erase_if(children, [&](const auto& c) { return c.get() == child; });
}

std::unique_ptr<Node> Node::clone() const {
    auto copy = std::make_unique<Node>(name);
    copy->children.reserve(children.size());
    for (const auto& c : children)
        copy->children.push_back(c->clone());
    copy->values.reserve(values.size());
    for (const auto& v : values)
        copy->values.push_back(std::make_unique<NodeValue>(*v));
    return copy;
}

// ---- 2. Typed reads --------------------------------------------------------------------------

namespace {

/// Value i of `node` as `read` gives it, or `fallback` when the node has no value i.
template <typename T> T valueOr(const Node& node, int i, T fallback, T (NodeValue::*read)() const) {
    const NodeValue* v = node.getValue(i);
    return v ? (v->*read)() : std::move(fallback);
}

} // namespace

int Node::getInt(int i, int fallback) const {
    return valueOr(*this, i, fallback, &NodeValue::toInt);
}

double Node::getDouble(int i, double fallback) const {
    return valueOr(*this, i, fallback, &NodeValue::toDouble);
}

float Node::getFloat(int i, float fallback) const {
    return valueOr(*this, i, fallback, &NodeValue::toFloat);
}

bool Node::getBool(int i, bool fallback) const {
    return valueOr(*this, i, fallback, &NodeValue::toBool);
}

std::string Node::getText(int i, std::string fallback) const {
    return valueOr(*this, i, std::move(fallback), &NodeValue::getText);
}

// ---- 3. Parser -------------------------------------------------------------------------------

std::string ParseFaults::describe() const {
    if (nulByte)
        return "it holds a NUL byte";
    if (unclosed)
        return "it ends before its closing tag";
    if (wrongClosingTag)
        return "a closing tag names another node";
    if (trailingData)
        return "more follows its closing tag";
    if (tooDeep)
        return "its nodes nest too deep";
    return {};
}

std::unique_ptr<Node> Node::parse(std::string_view data, ParseFaults* faults) {
    NodeSyntax syntax;
    std::size_t pos = 0;
    if (!syntax.readHead(data.data(), pos, data.size()))
        return nullptr;
    std::unique_ptr<Node> root = parseNode(data.data(), pos, data.size(), syntax, 0, faults);
    if (faults) {
        faults->nulByte = data.find('\0') != std::string_view::npos;
        // Bare words and stray close bytes after the root are comments, as they are inside it; a
        // tag or a quoted value there (a second root, a file run on) is data the reader drops.
        for (; pos < data.size() && !faults->trailingData; ++pos) {
            const char c = data[pos];
            faults->trailingData = c == syntax.getOpen() || c == '"';
        }
    }
    return root;
}

std::unique_ptr<Node> Node::parseNode(const char* data, std::size_t& pos, std::size_t len,
                                      const NodeSyntax& syntax, int depth, ParseFaults* faults) {
    const char open = syntax.getOpen();
    const char close = syntax.getClose();
    const char end = syntax.getEnd();
    auto node = std::make_unique<Node>();

    // Name state: everything up to the close byte, open bytes left out.
    while (pos < len) {
        const char c = data[pos++];
        if (c == close)
            break;
        if (c != open)
            node->name.push_back(c);
    }

    auto skipPastClose = [&] {
        while (pos < len && data[pos] != close)
            ++pos;
        if (pos < len)
            ++pos;
    };

    // Content state. skipped counts the open tags nested below the depth limit, which are read
    // as bare words so that their closing tags do not end this node.
    int skipped = 0;
    std::string token;
    while (pos < len) {
        const char c = data[pos];
        if (c == open) {
            ++pos;
            if (pos >= len)
                break;
            if (data[pos] == end) {
                ++pos;
                if (skipped > 0) {
                    --skipped;
                    skipPastClose();
                    continue;
                }
                // The closing tag ends this node at the close byte or at the first byte that
                // does not continue the name (that byte is consumed); the parent reads the rest.
                std::size_t k = 0;
                bool closed = false;
                bool wrong = false;
                while (pos < len) {
                    const char b = data[pos++];
                    if (b == close) {
                        closed = true;
                        break;
                    }
                    if (k >= node->name.size() || b != node->name[k]) {
                        wrong = true;
                        break;
                    }
                    ++k;
                }
                // A separator after the name (or its beginning) with nothing but separators up to
                // the close byte is a tag written loosely by hand, such as "</Volume >": the parent
                // skips the rest and the tree is the one the tag means.
                if (wrong && syntax.isSeparator(data[pos - 1])) {
                    std::size_t q = pos;
                    while (q < len && syntax.isSeparator(data[q]))
                        ++q;
                    wrong = q >= len || data[q] != close;
                    closed = !wrong;
                }
                if (faults && wrong)
                    faults->wrongClosingTag = true;
                else if (faults && !closed)
                    faults->unclosed = true; // the data ended inside the closing tag
                return node;
            }
            if (depth + 1 >= kMaxDepth) {
                if (faults)
                    faults->tooDeep = true;
                ++skipped;
                skipPastClose();
                continue;
            }
            node->children.push_back(parseNode(data, pos, len, syntax, depth + 1, faults));
            continue;
        }
        if (c == close) {
            ++pos; // a stray close byte
            continue;
        }
        if (syntax.isSeparator(c))
            ++pos;
        if (NodeValue::readTokenInto(data, pos, len, syntax, token)) {
            auto value = std::make_unique<NodeValue>(token);
            value->setQuoted(true);
            node->values.push_back(std::move(value));
        } // unquoted words are comments
    }
    if (faults)
        faults->unclosed = true; // the data ended before this node's closing tag
    return node;
}

// ---- 4. Writer -------------------------------------------------------------------------------

namespace {
// The name as the format can carry it: the tag bytes inside a name, or the end byte in front of it,
// would be read back as other tags and shift the rest of the file. They are left out and logged.
std::string writableName(const std::string& name, const NodeSyntax& syntax) {
    std::string out;
    out.reserve(name.size());
    for (char ch : name) {
        if (ch == syntax.getOpen() || ch == syntax.getClose())
            continue;
        if (out.empty() && ch == syntax.getEnd())
            continue;
        out.push_back(ch);
    }
    if (out != name)
        logLine(0, 1, "Node::writeNode   tag characters left out of the node name " + out);
    return out;
}
} // namespace

void Node::writeNode(int depth, std::string& out, const NodeSyntax& syntax) const {
    const std::string name = writableName(this->name, syntax);
    const char blank = syntax.blank();
    const char lineEnd = syntax.lineEnd();
    const char indent = syntax.indent();
    const bool hasChildren = !children.empty();

    out.append(std::size_t(std::max(depth, 0)), indent);
    out.push_back(syntax.getOpen());
    out += name;
    out.push_back(syntax.getClose());
    out.push_back(hasChildren ? lineEnd : blank);
    if (!values.empty() && hasChildren)
        out.append(std::size_t(std::max(depth, 0)), indent);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::string& text = values[i]->getString();
        out.push_back('"');
        if (text.find('"') == std::string::npos) {
            out += text;
        } else {
            // The format has no escape: a quote would end the value early when read back.
            for (char ch : text)
                if (ch != '"')
                    out.push_back(ch);
            logLine(0, 1, "Node::writeNode   double quote left out of a value of " + name);
        }
        out.push_back('"');
        out.push_back(i + 1 == values.size() && hasChildren ? lineEnd : blank);
    }
    for (const auto& c : children) {
        c->writeNode(depth + 1, out, syntax);
        out.push_back(lineEnd);
    }
    if (hasChildren)
        out.append(std::size_t(std::max(depth, 0)), indent);
    out.push_back(syntax.getOpen());
    out.push_back(syntax.getEnd());
    out += name;
    out.push_back(syntax.getClose());
}

std::string Node::toText() const {
    const NodeSyntax syntax = NodeSyntax::writerSyntax();
    std::string out;
    syntax.writeHead(out);
    writeNode(0, out, syntax);
    return out;
}

// ---- 5. Loading and saving -------------------------------------------------------------------

// A data file that is there but holds no tree: said once, naming it, since the caller only sees null.
// One cut inside its tree is read with what it holds, and said too: what is missing from it (the
// rest of a level list, a shop's last cards) would otherwise go unnoticed.
std::unique_ptr<Node> Node::parseFile(std::string_view data, std::string_view name) {
    ParseFaults faults;
    std::unique_ptr<Node> root = Node::parse(data, &faults);
    if (!root)
        logLine(0, 2,
                "Node::load   " + std::string(name) +
                    (data.empty() ? " cannot be used: it is empty"
                                  : " cannot be used: it does not start with a tree head"));
    else if (faults.unclosed)
        logLine(0, 2,
                "Node::load   " + std::string(name) + " is cut short (" + faults.describe() +
                    "); what it holds is read");
    return root;
}

std::unique_ptr<Node> Node::loadFile(std::string_view path) {
    const auto text = platform::readFileText(path);
    if (!text)
        return nullptr;
    return parseFile(*text, path);
}

std::unique_ptr<Node> Node::load(std::string_view fileName, GobArchive* archive) {
    const auto bytes = readGameFile(fileName, archive, GameFileMode::Text);
    if (!bytes)
        return nullptr;
    return parseFile(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), fileName);
}

bool Node::save(std::string_view path, const Node* root) {
    if (!root)
        return false;
    platform::AtomicWriter writer;
    return writer.begin(path, true) && writer.write(root->toText()) && writer.commit();
}
