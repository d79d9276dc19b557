/*
 * Looks up game texts by key and fills printf-style patterns from a typed argument list.
 * formatText() copies plain characters and hands each '%' to parseConversion(), which accepts a
 * limited set of conversions; print() then lets snprintf format the one argument. The argument's
 * kind is checked before printing, so a pattern that doesn't match its arguments leaves the
 * conversion visible in the result.
 */
#include "ui/GameText.h"

#include "core/Engine.h"
#include "ui/Textmanager.h"

#include <cctype>
#include <cstdio>
#include <vector>

// A missing engine, table or key gives an empty string, so callers can't tell these apart from an
// empty text.
std::string gameText(const std::string& key) {
    if (!Engine::exists())
        return {};
    const Textmanager* table = Engine::getInstance()->getTextmanager();
    const std::string* text = table ? table->getText(key) : nullptr;
    return text ? *text : std::string();
}

namespace {

constexpr int kMaxWidth = 64;

/// The conversion that starts at pattern[start] ('%'), or length 0 when none starts there.
struct Conversion {
    std::size_t length = 0;
    std::string spec; // flags, width and precision with the conversion letter, length letters dropped
    char letter = 0;
};

// Needs '%' at start. "%05.2lf" gives length 7, letter f and spec "%05.2"; print() appends the
// letter itself. Letters outside the list, and '*', leave length at 0.
Conversion parseConversion(std::string_view p, std::size_t start) {
    Conversion c;
    std::size_t k = start + 1;
    std::string spec = "%";
    while (k < p.size() && std::string_view("-+ #0").find(p[k]) != std::string_view::npos)
        spec += p[k++];
    // Copies a run of digits (a width or a precision) into spec; false when its number goes over
    // kMaxWidth, which makes the whole conversion invalid.
    auto copyNumber = [&]() {
        int value = 0;
        while (k < p.size() && std::isdigit(static_cast<unsigned char>(p[k]))) {
            value = value * 10 + (p[k] - '0');
            // Checked after each digit, so value stays far below overflow however long the run is.
            // An empty run is accepted, as width and precision are optional.
            if (value > kMaxWidth)
                return false;
            spec += p[k++];
        }
        return true;
    };
    if (!copyNumber())
        return c;
    if (k < p.size() && p[k] == '.') {
        spec += p[k++];
        if (!copyNumber())
            return c;
    }
    // Length letters are skipped because print() picks the length that fits the type it really
    // passes.
    while (k < p.size() && (p[k] == 'h' || p[k] == 'l'))
        ++k;
    if (k >= p.size())
        return c;
    const char letter = p[k];
    if (std::string_view("diuxXcfFeEgGs").find(letter) == std::string_view::npos)
        return c;
    c.letter = letter;
    c.length = k + 1 - start;
    c.spec = spec;
    return c;
}

bool isNumberConversion(char letter) {
    return letter != 's';
}

/// The value printed by the conversion (which fits it).
std::string print(const Conversion& c, const FormatArg& arg) {
    char buf[256];
    std::string spec = c.spec;
    int n = 0;
    switch (c.letter) {
    case 's':
        spec += 's';
        n = std::snprintf(buf, sizeof buf, spec.c_str(), arg.s.c_str());
        // snprintf returns the full length even when it cuts the text, so a second pass with n + 1
        // bytes, one for the terminator, holds it all.
        if (n >= int(sizeof buf)) {
            std::vector<char> big(std::size_t(n) + 1);
            std::snprintf(big.data(), big.size(), spec.c_str(), arg.s.c_str());
            return std::string(big.data(), std::size_t(n));
        }
        break;
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
    case 'c': {
        // A Double is cut toward zero for whole-number conversions: 3.9 prints as 3.
        const long v = arg.kind == FormatArg::Kind::Int ? arg.i : long(arg.d);
        if (c.letter == 'c') {
            spec += 'c';
            n = std::snprintf(buf, sizeof buf, spec.c_str(), int(static_cast<unsigned char>(v)));
        } else {
            spec += 'l';
            spec += c.letter == 'i' ? 'd' : c.letter;
            n = std::snprintf(buf, sizeof buf, spec.c_str(), v);
        }
        break;
    }
    default: {
        const double v = arg.kind == FormatArg::Kind::Double ? arg.d : double(arg.i);
        spec += c.letter;
        n = std::snprintf(buf, sizeof buf, spec.c_str(), v);
        break;
    }
    }
    if (n < 0)
        return {};
    // A number longer than the buffer, such as 1e300 with %f, is cut to 255 characters.
    return std::string(buf, std::size_t(std::min(n, int(sizeof buf) - 1)));
}

} // namespace

std::string formatText(std::string_view pattern, std::initializer_list<FormatArg> args) {
    std::string out;
    out.reserve(pattern.size() + 16);
    auto next = args.begin();
    for (std::size_t k = 0; k < pattern.size();) {
        if (pattern[k] != '%') {
            out += pattern[k++];
            continue;
        }
        if (k + 1 < pattern.size() && pattern[k + 1] == '%') {
            out += '%';
            k += 2;
            continue;
        }
        const Conversion c = parseConversion(pattern, k);
        // Only the '%' is copied and reading goes on behind it, so "50% off" comes out unchanged.
        if (c.length == 0) {
            out += pattern[k++];
            continue;
        }
        const bool fits =
            next != args.end() && (isNumberConversion(c.letter) ? next->kind != FormatArg::Kind::Text
                                                                : next->kind == FormatArg::Kind::Text);
        if (fits) {
            out += print(c, *next);
            ++next;
        } else {
            // The argument isn't used up and waits for the next conversion: "%d %s" with the
            // single text "x" gives "%d x".
            out.append(pattern.substr(k, c.length));
        }
        k += c.length;
    }
    return out;
}
