#pragma once
// Reading the game's data files by the names the game gives them ("Game\LevelData\Objekte.cfg"):
// from the open resource archive when there is one, otherwise as loose files through the
// case-insensitive path resolver (readGameFile of core/GameFile.h). The level world, the game
// screen and the front end read every data file through these. Main thread only.
#include "core/Node.h"
#include "core/TreeCache.h"

#include <memory>
#include <string_view>

/// The data file parsed as a configuration tree, or null when it is missing or not a tree.
std::unique_ptr<Node> loadGameTree(std::string_view name);

class GobArchive;

/// The data file parsed as Node::load(name, archive) parses it, for files that many readers parse
/// alike (part lists, the particle file, animation files): with the hub's global resources the tree is kept
/// there and handed out again while the file's bytes are the same (core/TreeCache.h). Readers only read it.
std::shared_ptr<const Node> loadSharedTree(std::string_view name, GobArchive* archive);

/// For the length of one load (a level being built): each file loadSharedTree reads is read once,
/// later loads of it during the load get the tree read first (TreeCache::Pass). Without the hub's
/// global resources it does nothing.
class SharedTreePass {
public:
    SharedTreePass();
    ~SharedTreePass();
    SharedTreePass(const SharedTreePass&) = delete;
    SharedTreePass& operator=(const SharedTreePass&) = delete;

private:
    std::unique_ptr<TreeCache::Pass> pass;
};
