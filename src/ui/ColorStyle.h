#pragma once
// Colour styles: the colours of an interface element in its active and passive state (each a
// colour and a fill colour), optionally with a texture part list and the folder to find it in.
// A ColorStyleList reads a list of them from a configuration node its owner hands over: every
// child is one style, in order, and a style repeats the previous style's colour for each key it
// omits. The owner reads the styles in order; there is no lookup. Main thread only.
#include "platform/base/Types.h"

#include <memory>
#include <string>
#include <vector>

class Node;
class SearchPath;

class ColorStyle {
public:
    /// No part list.
    ColorStyle(platform::Color activeColour, platform::Color activeFill, platform::Color passiveColour,
               platform::Color passiveFill);
    ~ColorStyle();
    ColorStyle(const ColorStyle&) = delete;
    ColorStyle& operator=(const ColorStyle&) = delete;

    /// Takes ownership of the search path (one folder) and names the part-list file.
    void setPartList(std::unique_ptr<SearchPath> paths, std::string file);

    platform::Color activeColour = 0;
    platform::Color activeFill = 0;
    platform::Color passiveColour = 0;
    platform::Color passiveFill = 0;
    /// Null when the style has no part list.
    std::unique_ptr<SearchPath> partListPath;
    std::string partListFile;
};

class ColorStyleList {
public:
    /// Reads one style per child of node (null: an empty list); the node stays the caller's.
    explicit ColorStyleList(const Node* node);
    ~ColorStyleList();
    ColorStyleList(const ColorStyleList&) = delete;
    ColorStyleList& operator=(const ColorStyleList&) = delete;

    int count() const { return int(styles.size()); }
    /// The i-th style, or null outside the list.
    const ColorStyle* get(int i) const;

private:
    std::vector<std::unique_ptr<ColorStyle>> styles;
};
