#pragma once
// Texts of the language table for the game's screens, and the one way numbers and names are put
// into them. Language texts come from data files, so none of them is ever used as a printf
// format: formatText substitutes the values the caller hands over into the conversions of the
// text, in order, and prints everything else as it stands. Main thread only.
#include <initializer_list>
#include <string>
#include <string_view>

/// The key's text in the active language of the hub's text table, or "" when the key is unknown,
/// has no text in that language, or there is no table.
std::string gameText(const std::string& key);

/// One value for formatText: a whole number, a floating-point number or a text.
class FormatArg {
public:
    enum class Kind { Int, Double, Text };
    FormatArg(int v) : kind(Kind::Int), i(v) {}
    FormatArg(long v) : kind(Kind::Int), i(v) {}
    FormatArg(unsigned v) : kind(Kind::Int), i(long(v)) {}
    FormatArg(double v) : kind(Kind::Double), d(v) {}
    FormatArg(const char* v) : kind(Kind::Text), s(v ? v : "") {}
    FormatArg(std::string v) : kind(Kind::Text), s(std::move(v)) {}

    Kind kind;
    long i = 0;
    double d = 0.0;
    std::string s;
};

/// pattern with its conversions replaced by args, in order. A conversion is "%" with optional
/// flags (-+ #0), width, precision and length letters (h, l), then one of d i u x X c (a number),
/// f F e E g G (a number), s (a text). It takes the next value when that value fits it (numbers for
/// the number conversions, a text for s); a conversion that does not fit, or finds no value left,
/// is printed as it stands and the value waits for the next conversion. "%%" prints one '%'; any
/// other '%' prints as it stands. Widths and precisions above 64 are printed as they stand too.
std::string formatText(std::string_view pattern, std::initializer_list<FormatArg> args);
