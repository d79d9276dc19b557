#pragma once
// One text value of a configuration tree node. Numbers and switches are stored as text and
// converted on demand with the C runtime's atoi/atof rules in the C locale.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

class NodeSyntax;

class NodeValue {
public:
    /// An empty text.
    NodeValue() = default;
    /// "%f": 0.5 gives 0.500000.
    explicit NodeValue(double v);
    /// "%d".
    explicit NodeValue(int v);
    /// "%d" of 0 or 1.
    explicit NodeValue(bool v);
    /// The text unchanged.
    explicit NodeValue(std::string text);
    explicit NodeValue(const char* text);
    NodeValue(const NodeValue&) = default;
    NodeValue& operator=(const NodeValue&) = default;

    std::string getText() const { return text; }
    const std::string& getString() const { return text; }
    void setText(std::string t) { text = std::move(t); }

    /// atof of the text (C locale); 0.0 when it holds no number.
    double toDouble() const;
    float toFloat() const;
    /// atoi of the text (C locale): "12abc" gives 12, "1.9" gives 1, no number gives 0.
    int toInt() const;
    /// atoi of the text is not 0 ("true" and "yes" are false).
    bool toBool() const;

    /// True when the text was read between double quotes.
    bool isQuoted() const { return quoted; }
    void setQuoted(bool q) { quoted = q; }

    /// Reads one token from data starting at pos (advanced past what the token consumed).
    /// Outside quotes the open and close bytes end it (left in place) and a separator ends it
    /// (consumed); a double quote toggles quoting and is not stored; inside quotes every other
    /// byte is kept. Never reads at or past len.
    static std::unique_ptr<NodeValue> readToken(const char* data, std::size_t& pos, std::size_t len,
                                                const NodeSyntax& syntax);
    /// readToken into a caller's buffer (cleared first); returns whether the token was quoted.
    /// The parser uses it so that dropped words cost no allocation.
    static bool readTokenInto(const char* data, std::size_t& pos, std::size_t len, const NodeSyntax& syntax,
                              std::string& text);

private:
    std::string text;
    bool quoted = false;
};
