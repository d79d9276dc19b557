#pragma once
// Text at the layer's boundary: the game's texts and keys are cp1252 bytes; file names, window
// titles and glyph lookups are UTF-8 or Unicode code points.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

/// The Unicode code point of a cp1252 byte (undefined bytes map to themselves, like Windows does).
char32_t cp1252ToUnicode(unsigned char c);
/// The cp1252 byte of a code point, or '?' when cp1252 has none.
unsigned char unicodeToCp1252(char32_t cp);

/// Appends the UTF-8 bytes of one code point to out (one to four bytes; values are not checked,
/// so a lone surrogate is written as its three-byte form).
void appendUtf8(std::string& out, char32_t cp);

std::string cp1252ToUtf8(std::string_view cp1252);
/// Invalid UTF-8 bytes are taken as cp1252 bytes; code points outside cp1252 become '?'.
std::string utf8ToCp1252(std::string_view utf8);
/// True when the text is valid UTF-8 and holds at least one multi-byte sequence.
bool looksLikeUtf8(std::string_view text);

/// Lower-cases ASCII and the Latin-1 capitals of a UTF-8 text, for comparisons without case.
std::string foldCaseUtf8(std::string_view utf8);
/// Lower-cases ASCII and the cp1252 capitals (A-Z, the Latin-1 capitals) of a cp1252 text.
std::string toLowerCp1252(std::string_view cp1252);
/// Compares two cp1252 texts without regard to case.
bool equalsNoCase(std::string_view a, std::string_view b);

/// Lower-cases A-Z only; every other byte stays as it is (for keywords and names of formats that
/// fold ASCII letters alone).
std::string toLowerAscii(std::string_view text);
/// Compares two texts with A-Z and a-z taken as equal; every other byte must match exactly.
bool equalsNoCaseAscii(std::string_view a, std::string_view b);

} // namespace platform
