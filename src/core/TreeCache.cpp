/*
 * Answers requests for parsed trees from kept versions of each file, compared by their bytes. load
 * first looks for a version already read in the open pass; failing that it reads the file, looks
 * for a version with equal bytes, and parses only when there is none. Pass objects only move the
 * counters that load uses to tell one pass from the next.
 */
#include "core/TreeCache.h"

#include "core/GameFile.h"
#include "core/Node.h"

#include <algorithm>

TreeCache::Pass::Pass(TreeCache& c) : cache(c) {
    // Only the outermost pass takes a new number; nested ones share it. The first number is 1,
    // which leaves 0 to mean "no pass".
    if (cache.openPasses++ == 0)
        ++cache.pass;
}

TreeCache::Pass::~Pass() {
    --cache.openPasses;
}

std::shared_ptr<const Node> TreeCache::load(std::string_view name, GobArchive* archive) {
    const auto sameFile = [&](const Entry& e) { return e.archive == archive && e.name == name; };
    const int current = openPasses > 0 ? pass : 0;
    if (current != 0)
        for (const Entry& e : entries)
            if (sameFile(e) && e.readInPass == current) {
                ++hits;
                return e.tree;
            }
    // The bytes exactly as Node::load reads them, so that equal bytes mean an equal tree.
    std::optional<std::vector<std::uint8_t>> bytes = readGameFile(name, archive, GameFileMode::Text);
    if (!bytes) {
        entries.erase(std::remove_if(entries.begin(), entries.end(), sameFile), entries.end());
        return nullptr;
    }
    // The file has just been read afresh, so no older version may still count as read in this
    // pass; the version that fits is marked below.
    for (Entry& e : entries)
        if (sameFile(e))
            e.readInPass = 0;
    const auto kept = std::find_if(entries.begin(), entries.end(),
                                   [&](const Entry& e) { return sameFile(e) && e.bytes == *bytes; });
    if (kept != entries.end()) {
        ++hits;
        kept->readInPass = current;
        kept->lastUse = ++uses;
        return kept->tree;
    }
    ++parses;
    std::shared_ptr<const Node> tree =
        Node::parseFile(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), name);
    if (!tree)
        return nullptr;
    // The file's least recently used version goes once it has kVersions.
    if (std::count_if(entries.begin(), entries.end(), sameFile) >= kVersions) {
        // At least kVersions entries match here, so the search surely finds one to erase. Callers
        // that still hold its tree keep it alive through their shared pointer.
        auto oldest = entries.end();
        for (auto it = entries.begin(); it != entries.end(); ++it)
            if (sameFile(*it) && (oldest == entries.end() || it->lastUse < oldest->lastUse))
                oldest = it;
        entries.erase(oldest);
    }
    entries.push_back(Entry{std::string(name), archive, std::move(*bytes), tree, current, ++uses});
    return tree;
}
