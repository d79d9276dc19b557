#include "core/NodeValue.h"

#include "core/NodeSyntax.h"
#include "platform/base/CRuntime.h"

NodeValue::NodeValue(double v) : text(platform::formatC("%f", v)) {}
NodeValue::NodeValue(int v) : text(platform::formatC("%d", v)) {}
NodeValue::NodeValue(bool v) : text(v ? "1" : "0") {}
NodeValue::NodeValue(std::string t) : text(std::move(t)) {}
NodeValue::NodeValue(const char *t) : text(t ? t : "") {}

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

std::unique_ptr<NodeValue> NodeValue::readToken(const char *data, std::size_t &pos, std::size_t len,
                                                const NodeSyntax &syntax) {
    auto value = std::make_unique<NodeValue>();
    bool inside = false;
    while (pos < len) {
        const char c = data[pos];
        if (inside) {
            ++pos;
            if (c == '"')
                inside = false;
            else
                value->text.push_back(c);
            continue;
        }
        if (c == syntax.getOpen() || c == syntax.getClose())
            break;
        ++pos;
        if (syntax.isSeparator(c))
            break;
        if (c == '"') {
            inside = true;
            value->quoted = true;
            continue;
        }
        value->text.push_back(c);
    }
    return value;
}
