/*
 * Converts between cp1252 bytes, code points and UTF-8, and folds or compares text without case.
 * decodeUtf8 validates one sequence; walkUtf8 steps over a whole text with it and hands stray
 * bytes to a separate callback, so malformed input is converted instead of rejected. cp1252 bytes
 * 0x80 to 0x9F go through kHigh, while the others equal their code points.
 */
#include "platform/base/Text.h"

namespace platform {

namespace {
// cp1252 bytes 0x80..0x9F; the undefined ones map to themselves.
constexpr char32_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Decodes one UTF-8 sequence at s[i]; returns its length, or 0 when it is not valid.
std::size_t decodeUtf8(std::string_view s, std::size_t i, char32_t& cp) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t len = 0;
    if (c < 0x80) {
        cp = c;
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        len = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid; this also keeps the reads below in
    // bounds.
    if (i + len > s.size())
        return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const unsigned char cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: C3 A9 starts as 3, then (3 << 6) | 0x29 gives
        // 0xE9.
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms are refused, such as C0 80 for zero, as is anything above 0x10FFFF.
    // Surrogates pass: ED A0 80 decodes to 0xD800.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0;
    return len;
}

// Walks text: sequence(cp) for every valid UTF-8 sequence, byte(b) for every byte that starts none.
template <class Sequence, class Byte> void walkUtf8(std::string_view text, Sequence sequence, Byte byte) {
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const std::size_t len = decodeUtf8(text, i, cp);
        if (len == 0) {
            byte(static_cast<unsigned char>(text[i]));
            // Advance by one byte only, so a valid sequence starting right after the bad byte is
            // still found.
            ++i;
            continue;
        }
        sequence(cp);
        i += len;
    }
}

char foldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

char32_t foldCodePoint(char32_t cp) {
    if (cp >= 'A' && cp <= 'Z')
        return cp + 32;
    // The Latin-1 capitals lie 32 below their small letters; 0xD7 is the multiplication sign and
    // has no case.
    if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7)
        return cp + 32;
    return cp;
}
} // namespace

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

char32_t cp1252ToUnicode(unsigned char c) {
    if (c >= 0x80 && c < 0xA0)
        return kHigh[c - 0x80];
    return c;
}

unsigned char unicodeToCp1252(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return static_cast<unsigned char>(cp);
    // The undefined bytes are in the table as themselves, so 0x81 converts to 0x81 and back
    // without loss.
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == cp)
            return static_cast<unsigned char>(0x80 + i);
    return '?';
}

std::string cp1252ToUtf8(std::string_view cp1252) {
    // Text that already reads as UTF-8 is copied unchanged, so converting twice does no harm; the
    // bytes C3 A9 therefore stay one character even if they were meant as two cp1252 ones.
    if (looksLikeUtf8(cp1252))
        return std::string(cp1252);
    std::string out;
    out.reserve(cp1252.size());
    for (char c : cp1252)
        appendUtf8(out, cp1252ToUnicode(static_cast<unsigned char>(c)));
    return out;
}

std::string utf8ToCp1252(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    walkUtf8(
        utf8, [&](char32_t cp) { out.push_back(char(unicodeToCp1252(cp))); },
        [&](unsigned char b) { out.push_back(char(b)); });
    return out;
}

// Plain ASCII and empty text give false, although both encodings agree on them.
bool looksLikeUtf8(std::string_view text) {
    bool multi = false;
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const std::size_t len = decodeUtf8(text, i, cp);
        if (len == 0)
            return false;
        multi = multi || len > 1;
        i += len;
    }
    return multi;
}

// A lone E9 byte and the pair C3 A9 both come out as C3 A9, so the two compare equal.
std::string foldCaseUtf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    // A byte that is not UTF-8 is folded as cp1252.
    walkUtf8(
        utf8, [&](char32_t cp) { appendUtf8(out, foldCodePoint(cp)); },
        [&](unsigned char b) { appendUtf8(out, foldCodePoint(cp1252ToUnicode(b))); });
    return out;
}

std::string toLowerCp1252(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Outside the Latin-1 range, 0x8A, 0x8C and 0x8E have small forms 16 higher (0x8A becomes
        // 0x9A), while 0x9F maps to 0xFF.
        if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7))
            c = char(u + 32);
        else if (u == 0x8A || u == 0x8C || u == 0x8E)
            c = char(u + 16);
        else if (u == 0x9F)
            c = char(0xFF);
    }
    return out;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    // Folding maps byte to byte, so texts of unequal length cannot match and are turned away
    // before any copy is made.
    return a.size() == b.size() && toLowerCp1252(a) == toLowerCp1252(b);
}

std::string toLowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = foldAscii(c);
    return out;
}

bool equalsNoCaseAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (foldAscii(a[i]) != foldAscii(b[i]))
            return false;
    return true;
}

} // namespace platform
