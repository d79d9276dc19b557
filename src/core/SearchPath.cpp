/*
 * Keeps folder texts in order and builds the path to try for a name in one of them. Folders given
 * as text or by a node pass through add, so they are all stored in one stripped form.
 */
#include "core/SearchPath.h"

#include "core/Node.h"
#include "platform/base/Text.h"

namespace {

// Returns a view into the caller's text, so it must not outlive that text. A text made only of
// backslashes comes back empty.
std::string_view stripBackslashes(std::string_view s) {
    while (!s.empty() && s.back() == '\\')
        s.remove_suffix(1);
    while (!s.empty() && s.front() == '\\')
        s.remove_prefix(1);
    return s;
}

} // namespace

SearchPath::SearchPath() : paths{std::string()} {}

SearchPath::SearchPath(std::string folder) {
    // Stored like every added folder: without leading or trailing backslashes, so that a texture
    // found under "Misc\\" matches a later request naming the same folder.
    add(folder);
}

SearchPath::SearchPath(const Node* node) {
    if (!node) {
        paths.emplace_back();
        return;
    }
    addNode(node);
}

void SearchPath::add(std::string_view folder) {
    paths.emplace_back(stripBackslashes(folder));
}

void SearchPath::addNode(const Node* node) {
    if (!node)
        return;
    for (int i = 0; i < node->getValueCount(); ++i)
        add(node->getValue(i)->getString());
}

std::string SearchPath::get(int i) const {
    if (i < 0 || i >= int(paths.size()))
        return {};
    return paths[std::size_t(i)];
}

bool SearchPath::contains(std::string_view folder) const {
    for (const auto& p : paths)
        if (p == folder)
            return true;
    return false;
}

std::string SearchPath::makePath(std::string_view folder, std::string_view name) {
    // Strips again because a static call may pass a folder that never went through add. Folder
    // "Misc\" with name "\Stone.TGA" gives "misc\stone.tga".
    const std::string f = platform::toLowerAscii(stripBackslashes(folder));
    const std::string n = platform::toLowerAscii(stripBackslashes(name));
    if (f.empty())
        return n;
    return f + "\\" + n;
}
