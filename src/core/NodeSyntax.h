#pragma once
// The delimiters of one configuration-tree file, declared by the file's head: the open and close
// bytes of a tag, the end byte that marks a closing tag after the open byte, and the separators.
// Texts are cp1252 bytes and are copied and compared byte for byte.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

class NodeSyntax {
public:
    /// Before a head is read: '<', '>', '/' and no separators.
    NodeSyntax() = default;
    /// An explicit syntax (separators in order, duplicates kept).
    NodeSyntax(std::string_view separators, char open, char close, char end);

    /// The syntax the writer uses: '<', '>', '/', separators line feed, blank, tab.
    static NodeSyntax writerSyntax();

    /// Reads the head at pos and fills the syntax; pos is left at the body's first byte.
    /// The head: open, close, the separators up to the next open byte, then either the close
    /// byte (end stays '/') or separators, the end byte and anything up to the close byte; one
    /// line end after it is skipped (a CR LF pair counts as one). False when the data is too
    /// short to hold a complete head; pos is then unchanged.
    bool readHead(const char* data, std::size_t& pos, std::size_t len);
    /// Appends the head: open, close, the separators, open, end, close, the line end.
    void writeHead(std::string& out) const;

    char getOpen() const { return open; }
    char getClose() const { return close; }
    char getEnd() const { return end; }
    bool isSeparator(char c) const { return separatorTable[static_cast<unsigned char>(c)]; }

    /// The blank the writer puts between values: the blank when it is a separator, else the
    /// first separator (a blank when there is none).
    char blank() const;
    /// The writer's line end: the line feed when it is a separator, else blank().
    char lineEnd() const;
    /// The writer's indent: the tab when it is a separator, else blank().
    char indent() const;

private:
    void rebuildTable();

    std::string separators;
    std::array<bool, 256> separatorTable{};
    char open = '<';
    char close = '>';
    char end = '/';
};
