#include "core/FormerNames.h"

#include "core/Node.h"

namespace {

constexpr const char* kFormerNamesKey = "Alte_Namen";

} // namespace

std::map<std::string, std::string> formerNames(const Node* section) {
    std::map<std::string, std::string> out;
    if (!section)
        return out;
    for (int i = 0; const Node* entry = section->getChild(i); ++i)
        if (const Node* former = entry->getChild(0, kFormerNamesKey))
            for (int k = 0; k < former->getValueCount(); ++k)
                if (const std::string old = former->getText(k, ""); !old.empty())
                    out.emplace(old, entry->getName());
    return out;
}

std::string presentName(const Node* section, const std::string& stored) {
    if (!section || section->getChild(0, stored))
        return stored;
    const std::map<std::string, std::string> former = formerNames(section);
    const auto it = former.find(stored);
    return it != former.end() ? it->second : stored;
}
