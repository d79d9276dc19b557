#include "core/TreeCache.h"

#include "core/GameFile.h"
#include "core/Node.h"

#include <algorithm>

std::shared_ptr<const Node> TreeCache::load(std::string_view name, GobArchive* archive) {
    // The bytes exactly as Node::load reads them, so that equal bytes mean an equal tree.
    std::optional<std::vector<std::uint8_t>> bytes = readGameFile(name, archive, GameFileMode::Text);
    auto kept = std::find_if(entries.begin(), entries.end(),
                             [&](const Entry& e) { return e.archive == archive && e.name == name; });
    if (!bytes) {
        if (kept != entries.end())
            entries.erase(kept);
        return nullptr;
    }
    if (kept != entries.end() && kept->bytes == *bytes) {
        ++hits;
        return kept->tree;
    }
    ++parses;
    std::shared_ptr<const Node> tree =
        Node::parseFile(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), name);
    if (!tree) {
        if (kept != entries.end())
            entries.erase(kept);
        return nullptr;
    }
    if (kept == entries.end())
        kept = entries.insert(entries.end(), Entry{std::string(name), archive, {}, nullptr});
    kept->bytes = std::move(*bytes);
    kept->tree = tree;
    return tree;
}
