#pragma once
// An ordered list of folders (relative to the working folder or to the archive's root) in which
// loaders look for a named file, trying the paths makePath gives in order. Every folder is
// stored without leading or trailing backslashes, however it was given; the empty folder stands
// for the working folder itself. The list only names paths: the game-file reader opens them
// (the archive or the loose file, in any letter case).
#include <string>
#include <string_view>
#include <vector>

class Node;

class SearchPath {
public:
    /// One empty folder.
    SearchPath();
    /// One folder, stored as add stores it.
    explicit SearchPath(std::string folder);
    /// The texts of the node's values in order, each stored as add stores it (a node without
    /// values gives an empty list); a null node gives one empty folder.
    explicit SearchPath(const Node* node);
    SearchPath(const SearchPath&) = default;
    SearchPath& operator=(const SearchPath&) = default;

    /// Removes trailing, then leading backslashes and appends the rest (also when empty or
    /// already present).
    void add(std::string_view folder);
    /// Appends the texts of the node's values (nothing for null).
    void addNode(const Node* node);
    int count() const { return int(paths.size()); }
    /// The i-th folder, or empty outside the list.
    std::string get(int i) const;
    /// Whether a folder equal to it byte for byte is in the list.
    bool contains(std::string_view folder) const;

    /// The path to try: folder and name stripped of leading and trailing backslashes, letters A
    /// to Z lower-cased, joined with a backslash (the name alone when the folder is empty).
    static std::string makePath(std::string_view folder, std::string_view name);

private:
    std::vector<std::string> paths;
};
