#include "core/TreeCache.h"

#include "core/GameFile.h"
#include "core/Node.h"

#include <algorithm>

TreeCache::Pass::Pass(TreeCache& c) : cache(c) {
    if (cache.openPasses++ == 0)
        ++cache.pass;
}

TreeCache::Pass::~Pass() {
    --cache.openPasses;
}

std::shared_ptr<const Node> TreeCache::load(std::string_view name, GobArchive* archive) {
    auto kept = std::find_if(entries.begin(), entries.end(),
                             [&](const Entry& e) { return e.archive == archive && e.name == name; });
    const int current = openPasses > 0 ? pass : 0;
    if (current != 0 && kept != entries.end() && kept->readInPass == current) {
        ++hits;
        return kept->tree;
    }
    // The bytes exactly as Node::load reads them, so that equal bytes mean an equal tree.
    std::optional<std::vector<std::uint8_t>> bytes = readGameFile(name, archive, GameFileMode::Text);
    if (!bytes) {
        if (kept != entries.end())
            entries.erase(kept);
        return nullptr;
    }
    if (kept != entries.end() && kept->bytes == *bytes) {
        ++hits;
        kept->readInPass = current;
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
    kept->readInPass = current;
    return tree;
}
