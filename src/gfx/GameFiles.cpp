#include "gfx/GameFiles.h"

#include "gfx/ResourceArchive.h"

std::unique_ptr<Node> loadGameTree(std::string_view name) {
    return Node::load(name, resourceArchive());
}
