#include "core/NodeSyntax.h"

NodeSyntax::NodeSyntax(std::string_view seps, char o, char c, char e)
    : separators(seps), open(o), close(c), end(e) {
    rebuildTable();
}

void NodeSyntax::rebuildTable() {
    separatorTable.fill(false);
    for (char c : separators)
        separatorTable[static_cast<unsigned char>(c)] = true;
}

NodeSyntax NodeSyntax::writerSyntax() {
    return NodeSyntax("\n \t", '<', '>', '/');
}

bool NodeSyntax::readHead(const char* data, std::size_t& pos, std::size_t len) {
    std::size_t i = pos;
    if (len < i + 2)
        return false;
    NodeSyntax head;
    head.open = data[i];
    head.close = data[i + 1];
    i += 2;
    while (i < len && data[i] != head.open)
        head.separators.push_back(data[i++]);
    head.rebuildTable();
    if (i >= len)
        return false; // no second open byte
    ++i;
    if (i >= len)
        return false; // no close byte after it
    if (data[i] != head.close) {
        while (i < len && head.isSeparator(data[i]))
            ++i;
        if (i >= len)
            return false;
        if (data[i] != head.close) {
            head.end = data[i];
            while (i < len && data[i] != head.close)
                ++i;
            if (i >= len)
                return false;
        }
    }
    ++i; // past the close byte
    // One line end follows the head. Data that kept its CR LF (archive members do) has two bytes
    // there; taking both keeps the line feed out of the root's name.
    if (i + 1 < len && data[i] == '\r' && data[i + 1] == '\n')
        i += 2;
    else if (i < len)
        ++i;
    *this = head;
    pos = i;
    return true;
}

void NodeSyntax::writeHead(std::string& out) const {
    out.push_back(open);
    out.push_back(close);
    out += separators;
    out.push_back(open);
    out.push_back(end);
    out.push_back(close);
    out.push_back(lineEnd());
}

char NodeSyntax::blank() const {
    if (isSeparator(' ') || separators.empty())
        return ' ';
    return separators.front();
}

char NodeSyntax::lineEnd() const {
    return isSeparator('\n') ? '\n' : blank();
}

char NodeSyntax::indent() const {
    return isSeparator('\t') ? '\t' : blank();
}
