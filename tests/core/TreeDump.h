#pragma once
// A compact one-line picture of a tree for comparisons in tests:
//   name["value",...]{child,...}   (brackets and braces only when there are values or children)
#include "core/Node.h"

#include <string>

inline std::string describe(const Node* n) {
    if (!n)
        return "(null)";
    std::string out = n->getName();
    if (n->getValueCount() > 0) {
        out += "[";
        for (int i = 0; i < n->getValueCount(); ++i)
            out += (i ? ",\"" : "\"") + n->getValue(i)->getString() + "\"";
        out += "]";
    }
    if (n->countChildren() > 0) {
        out += "{";
        for (int i = 0; Node* c = n->getChild(i); ++i)
            out += (i ? "," : "") + describe(c);
        out += "}";
    }
    return out;
}
