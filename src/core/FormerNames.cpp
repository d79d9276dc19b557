/*
 * Keeps present and former entry names in two tables, which add fills and presentName consults in
 * turn, present names first.
 */
#include "core/FormerNames.h"

#include "core/Node.h"

namespace {

constexpr const char* kFormerNamesKey = "Alte_Namen";

} // namespace

void FormerNames::add(const Node* section) {
    if (!section)
        return;
    for (int i = 0; const Node* entry = section->getChild(i); ++i) {
        present.insert(entry->getName());
        if (const Node* list = entry->getChild(0, kFormerNamesKey))
            for (int k = 0; k < list->getValueCount(); ++k)
                if (const std::string old = list->getText(k, ""); !old.empty())
                    former.emplace(old, entry->getName()); // an earlier claim stays
    }
}

std::string FormerNames::presentName(const std::string& stored) const {
    if (present.count(stored))
        return stored;
    // One step is enough: the mapped value is the listing entry's own name, which add has put into
    // present as well.
    const auto it = former.find(stored);
    return it != former.end() ? it->second : stored;
}

void FormerNames::clear() {
    present.clear();
    former.clear();
}
