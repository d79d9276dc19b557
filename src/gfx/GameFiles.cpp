/*
 * Parses data files into configuration trees; shared loads look for the hub's tree cache on each
 * call, and without it every call parses afresh and returns a separate tree.
 */
#include "gfx/GameFiles.h"

#include "core/Engine.h"
#include "gfx/MyGlobals.h"
#include "gfx/ResourceArchive.h"

std::unique_ptr<Node> loadGameTree(std::string_view name) {
    return Node::load(name, resourceArchive());
}

namespace {
MyGlobals* hubGlobals() {
    return Engine::exists() ? myGlobals(Engine::getInstance()->getAPIGlobals()) : nullptr;
}
} // namespace

std::shared_ptr<const Node> loadSharedTree(std::string_view name, GobArchive* archive) {
    if (MyGlobals* globals = hubGlobals())
        return globals->dataTrees.load(name, archive);
    return Node::load(name, archive);
}

SharedTreePass::SharedTreePass() {
    // Without the globals pass stays null, and the destructor has nothing to end.
    if (MyGlobals* globals = hubGlobals())
        pass = std::make_unique<TreeCache::Pass>(globals->dataTrees);
}

SharedTreePass::~SharedTreePass() = default;
