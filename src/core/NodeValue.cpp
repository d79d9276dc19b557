/*
 * Holds a value as text, converts it afresh on each numeric read, and cuts tokens out of raw file
 * bytes. The scan advances the caller's position, so Node::parseNode calls it repeatedly and keeps
 * the quoted tokens.
 */
#include "core/NodeValue.h"

#include "core/NodeSyntax.h"
#include "platform/base/CRuntime.h"

NodeValue::NodeValue(double v) : text(platform::formatC("%f", v)) {}
NodeValue::NodeValue(int v) : text(platform::formatC("%d", v)) {}
NodeValue::NodeValue(bool v) : text(v ? "1" : "0") {}
NodeValue::NodeValue(std::string t) : text(std::move(t)) {}
// Without this overload a string literal would pick the bool constructor, since pointer to bool
// outranks a conversion to std::string.
NodeValue::NodeValue(const char* t) : text(t ? t : "") {}

double NodeValue::toDouble() const {
    return platform::cAtof(text.c_str());
}
float NodeValue::toFloat() const {
    return float(platform::cAtof(text.c_str()));
}
int NodeValue::toInt() const {
    return platform::cAtoi(text.c_str());
}
bool NodeValue::toBool() const {
    return platform::cAtoi(text.c_str()) != 0;
}

std::unique_ptr<NodeValue> NodeValue::readToken(const char* data, std::size_t& pos, std::size_t len,
                                                const NodeSyntax& syntax) {
    auto value = std::make_unique<NodeValue>();
    value->quoted = readTokenInto(data, pos, len, syntax, value->text);
    return value;
}

bool NodeValue::readTokenInto(const char* data, std::size_t& pos, std::size_t len, const NodeSyntax& syntax,
                              std::string& text) {
    text.clear();
    const char open = syntax.getOpen();
    const char close = syntax.getClose();
    bool quoted = false;
    bool inside = false;
    while (pos < len) {
        const char c = data[pos];
        // Tag bytes and separators are plain text here, so a missing end quote takes everything up
        // to len.
        if (inside) {
            ++pos;
            if (c == '"')
                inside = false;
            else
                text.push_back(c);
            continue;
        }
        // pos stays on the tag byte, which parseNode must still see.
        if (c == open || c == close)
            break;
        ++pos;
        if (syntax.isSeparator(c))
            break;
        if (c == '"') {
            inside = true;
            // Stays set after the end quote, so "" counts as an empty value, not a dropped word.
            quoted = true;
            continue;
        }
        text.push_back(c);
    }
    return quoted;
}
