/*
 * Reads a list of colour styles, each with a colour and a fill for the active and the passive
 * state. Colours carry over from child to child, so a style needs to name just what differs from
 * the one before it.
 */
#include "ui/ColorStyle.h"

#include "core/Node.h"
#include "core/SearchPath.h"

ColorStyle::ColorStyle(platform::Color ac, platform::Color af, platform::Color pc, platform::Color pf)
    : activeColour(ac), activeFill(af), passiveColour(pc), passiveFill(pf) {}

ColorStyle::~ColorStyle() = default;

void ColorStyle::setPartList(std::unique_ptr<SearchPath> paths, std::string file) {
    partListPath = std::move(paths);
    partListFile = std::move(file);
}

namespace {

/// (alpha << 24) | (red << 16) | (green << 8) | blue, each cut to 8 bits; missing values are 0.
platform::Color colourOf(const Node* key) {
    // Alpha comes first: 255, 255, 128, 0 gives 0xFFFF8000.
    return platform::makeArgb(unsigned(key->getInt(0, 0)), unsigned(key->getInt(1, 0)),
                              unsigned(key->getInt(2, 0)), unsigned(key->getInt(3, 0)));
}

} // namespace

ColorStyleList::ColorStyleList(const Node* node) {
    if (!node)
        return;
    // Lives outside the loop to carry colours onward, starting from opaque black. The order
    // matches kKeys and the ColorStyle constructor.
    platform::Color running[4] = {0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u};
    static const char* const kKeys[4] = {"AKTIVFARBE", "AKTIVFUELLUNG", "PASSIVFARBE", "PASSIVFUELLUNG"};
    for (int i = 0; const Node* child = node->getChild(i); ++i) {
        for (int k = 0; k < 4; ++k)
            if (const Node* key = child->getChild(0, kKeys[k]))
                running[k] = colourOf(key);
        auto style = std::make_unique<ColorStyle>(running[0], running[1], running[2], running[3]);
        // Unlike the colours, the part list is not inherited by later children.
        if (const Node* prt = child->getChild(0, "PRT"))
            style->setPartList(std::make_unique<SearchPath>(prt->getText(0, "")), prt->getText(1, ""));
        styles.push_back(std::move(style));
    }
}

ColorStyleList::~ColorStyleList() = default;

const ColorStyle* ColorStyleList::get(int i) const {
    // An index out of range gives null, so callers have to check.
    return i >= 0 && i < int(styles.size()) ? styles[std::size_t(i)].get() : nullptr;
}
