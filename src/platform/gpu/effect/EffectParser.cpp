// Effect file front end.
//   1. Lexer: tokens with their line and column
//   2. Preprocessor: #define (object-like), #undef, #ifdef/#ifndef/#else/#endif, #pragma
//   3. Parser: types, declarations, annotations, sampler states, functions, statements,
//      expressions, techniques and passes
#include "platform/gpu/effect/EffectAst.h"

#include "platform/base/Text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>

namespace platform::gpu::fx {

namespace {

// Bounds that keep hostile input from exhausting the stack, memory or time.
constexpr int kMaxNesting = 128;             // expression and statement nesting
// 131072. The same limit guards three counts: the raw tokens in lex, the tokens after expansion,
// and the number of macro expansions. The last one matters for macros with empty bodies, which
// cost time but add no tokens.
constexpr std::size_t kMaxTokens = 1u << 17; // after macro expansion
// Counts macros being expanded inside one another. Each of them is a recursive call of expand, so
// this bounds the stack.
constexpr int kMaxMacroDepth = 32;

// ---- 1. Lexer ------------------------------------------------------------------------------

enum class Tok { Ident, Number, String, Punct, End };

// Text holds an identifier, an operator or the contents of a string with its escapes already
// resolved. For a number it stays empty, and number and isInt carry the value instead.
struct Token {
    Tok kind = Tok::End;
    std::string text;
    double number = 0;
    bool isInt = false;
    // Set on the first token after a line break. The preprocessor relies on it twice: a '#' starts
    // a directive only when it is set, and the directive ends at the next token that has it.
    bool firstOnLine = false;
    Loc loc;
};

// The order matters, because lex takes the first entry that matches: a longer operator must stand
// before its own beginnings. If "<" came before "<<=", the text "a <<= b" would yield "<", "<="
// instead of one operator.
const char* const kPuncts[] = {
    "<<=", ">>=", "++", "--", "+=", "-=", "*=", "/=", "%=", "==", "!=", "<=", ">=", "&&", "||", "<<",
    ">>",  "&=",  "|=", "^=", "::", "{",  "}",  "[",  "]",  "(",  ")",  ";",  ",",  ".",  ":",  "?",
    "<",   ">",   "=",  "+",  "-",  "*",  "/",  "%",  "!",  "~",  "&",  "|",  "^",  "#"};

// Turns the bytes into tokens in one pass. White space and comments yield no token and only
// influence firstOnLine and the positions. No end token is added here; the constructor of Parser
// appends it after preprocessing.
std::vector<Token> lex(std::string_view src) {
    std::vector<Token> out;
    std::size_t i = 0;
    int line = 1, col = 1;
    bool newLine = true;
    // A UTF-8 byte order mark is stepped over without advance(), so the first visible character
    // still counts as column 1.
    if (src.size() >= 3 && std::memcmp(src.data(), "\xEF\xBB\xBF", 3) == 0)
        i = 3;
    // Every later move through the source goes through here, which keeps line and col in step with
    // i. A CR followed by LF changes nothing and leaves the count to the LF, so CRLF is one line
    // break; a lone CR is one too. Columns count bytes, and a tab counts as one.
    auto advance = [&](std::size_t n) {
        for (std::size_t k = 0; k < n && i < src.size(); ++k, ++i) {
            if (src[i] == '\n') {
                ++line;
                col = 1;
            } else if (src[i] == '\r') {
                if (i + 1 >= src.size() || src[i + 1] != '\n') {
                    ++line;
                    col = 1;
                }
            } else {
                ++col;
            }
        }
    };
    while (i < src.size()) {
        char c = src[i];
        if (c == '\n' || c == '\r') {
            newLine = true;
            advance(1);
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\0') {
            advance(1);
            continue;
        }
        // newLine is deliberately left alone here. The next token then does not count as first on
        // its line, and a #define continued this way keeps collecting tokens.
        if (c == '\\' && i + 1 < src.size() && (src[i + 1] == '\n' || src[i + 1] == '\r')) {
            // Line continuation: the next line belongs to this one.
            advance(1);
            // CRLF is two bytes and both must go. An LF left behind would be taken by the main
            // loop as an ordinary line break and would end the directive.
            if (src[i] == '\r' && i + 1 < src.size() && src[i + 1] == '\n')
                advance(1);
            advance(1);
            continue;
        }
        if (c == '/' && i + 1 < src.size() && src[i + 1] == '/') {
            while (i < src.size() && src[i] != '\n' && src[i] != '\r')
                advance(1);
            continue;
        }
        if (c == '/' && i + 1 < src.size() && src[i + 1] == '*') {
            Loc start{line, col};
            advance(2);
            // A comment that spans lines counts as a line break, so a '#' right after it can still
            // start a directive.
            while (i < src.size() && !(src[i] == '*' && i + 1 < src.size() && src[i + 1] == '/')) {
                if (src[i] == '\n' || src[i] == '\r')
                    newLine = true;
                advance(1);
            }
            // Reported where the comment opens, since the end of the file would not show which
            // comment is meant.
            if (i >= src.size())
                fail(start, "unterminated comment");
            advance(2);
            continue;
        }
        Token t;
        t.loc = {line, col};
        t.firstOnLine = newLine;
        newLine = false;
        auto isIdentChar = [](char ch) {
            return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                   ch == '_';
        };
        // A dot starts a number only when a digit follows: ".5" is one number, while the dot in
        // "v.x" becomes an operator for parsePostfix.
        bool digitStart = (c >= '0' && c <= '9') ||
                          (c == '.' && i + 1 < src.size() && src[i + 1] >= '0' && src[i + 1] <= '9');
        if (digitStart) {
            std::size_t s = i;
            t.kind = Tok::Number;
            if (c == '0' && i + 1 < src.size() && (src[i + 1] == 'x' || src[i + 1] == 'X')) {
                std::size_t e = i + 2;
                while (e < src.size() && std::isxdigit(static_cast<unsigned char>(src[e])))
                    ++e;
                unsigned long long v = 0;
                // from_chars takes no "0x" prefix, so it starts two characters in. A prefix
                // without digits fails, and so does a value that needs more than 64 bits. "0xFF"
                // gives 255 with isInt set.
                auto r = std::from_chars(src.data() + i + 2, src.data() + e, v, 16);
                if (e == i + 2 || r.ec != std::errc())
                    fail(t.loc, "malformed hexadecimal number");
                t.number = double(v);
                t.isInt = true;
                while (e < src.size() && (src[e] == 'u' || src[e] == 'U' || src[e] == 'l' || src[e] == 'L'))
                    ++e;
                advance(e - s);
            } else {
                std::size_t e = i;
                bool isFloat = false;
                while (e < src.size() && src[e] >= '0' && src[e] <= '9')
                    ++e;
                if (e < src.size() && src[e] == '.') {
                    isFloat = true;
                    ++e;
                    while (e < src.size() && src[e] >= '0' && src[e] <= '9')
                        ++e;
                }
                // The exponent is taken only if a digit follows the optional sign, so "1e-3" is
                // read whole. In "2e" the 'e' is left where it is and the check for trailing
                // identifier characters below rejects the number.
                if (e < src.size() && (src[e] == 'e' || src[e] == 'E')) {
                    std::size_t x = e + 1;
                    if (x < src.size() && (src[x] == '+' || src[x] == '-'))
                        ++x;
                    if (x < src.size() && src[x] >= '0' && src[x] <= '9') {
                        isFloat = true;
                        e = x;
                        while (e < src.size() && src[e] >= '0' && src[e] <= '9')
                            ++e;
                    }
                }
                double v = 0;
                // Only the digits, point and exponent are passed, not the suffix. from_chars does
                // not depend on the locale, so the decimal point is '.' on every system.
                auto r = std::from_chars(src.data() + s, src.data() + e, v, std::chars_format::general);
                if (r.ec == std::errc::result_out_of_range)
                    v = 3.4e38;
                else if (r.ec != std::errc())
                    fail(t.loc, "malformed number");
                // The suffix alone makes a number a float: "1f" has isInt false, whereas "1" and
                // "1u" stay integers. The parser needs isInt for array sizes and state indices.
                while (e < src.size() && (src[e] == 'f' || src[e] == 'F' || src[e] == 'h' || src[e] == 'H')) {
                    isFloat = true;
                    ++e;
                }
                while (e < src.size() && (src[e] == 'u' || src[e] == 'U' || src[e] == 'l' || src[e] == 'L'))
                    ++e;
                // Without this check "3abc" would be split into the number 3 and the name abc, and
                // the error would turn up later in a less helpful place.
                if (e < src.size() && isIdentChar(src[e]))
                    fail(t.loc, "malformed number");
                t.number = v;
                t.isInt = !isFloat;
                advance(e - s);
            }
            out.push_back(std::move(t));
        } else if (isIdentChar(c)) {
            std::size_t e = i;
            while (e < src.size() && isIdentChar(src[e]))
                ++e;
            t.kind = Tok::Ident;
            t.text.assign(src.substr(i, e - i));
            advance(e - i);
            out.push_back(std::move(t));
        } else if (c == '"') {
            t.kind = Tok::String;
            advance(1);
            while (true) {
                if (i >= src.size() || src[i] == '\n' || src[i] == '\r')
                    fail(t.loc, "unterminated string");
                char ch = src[i];
                if (ch == '"') {
                    advance(1);
                    break;
                }
                // The escape is consumed as a pair, so an escaped quote does not end the string
                // and a doubled backslash gives one. Apart from 'n' and 't', an escaped character
                // stands for itself.
                if (ch == '\\' && i + 1 < src.size()) {
                    char e = src[i + 1];
                    t.text += e == 'n' ? '\n' : e == 't' ? '\t' : e;
                    advance(2);
                    continue;
                }
                t.text += ch;
                advance(1);
            }
            out.push_back(std::move(t));
        } else {
            bool found = false;
            for (const char* p : kPuncts) {
                std::size_t n = std::strlen(p);
                if (src.substr(i, n) == p) {
                    t.kind = Tok::Punct;
                    t.text = p;
                    advance(n);
                    found = true;
                    break;
                }
            }
            if (!found) {
                unsigned char uc = static_cast<unsigned char>(c);
                char buf[48];
                // A byte outside printable ASCII is shown as hexadecimal, which keeps the message
                // readable whatever the encoding of the file.
                if (uc >= 0x20 && uc < 0x7F)
                    std::snprintf(buf, sizeof buf, "unexpected character '%c'", c);
                else
                    std::snprintf(buf, sizeof buf, "unexpected character 0x%02X", uc);
                fail(t.loc, buf);
            }
            out.push_back(std::move(t));
        }
        // Checked after each token and not at the end, so memory stays bounded while an oversized
        // file is being read.
        if (out.size() > kMaxTokens)
            fail(out.back().loc, "file too large");
    }
    return out;
}

// ---- 2. Preprocessor -----------------------------------------------------------------------

class Preprocessor {
public:
    // Splits the tokens into directive lines and ordinary text. Directives update macros_ and
    // active and yield no output; ordinary tokens go through expand when every open conditional
    // keeps them. Since this happens in order, a macro affects only the text after its #define. A
    // '#' in the middle of a line is passed on like any other token.
    std::vector<Token> run(std::vector<Token> raw) {
        std::vector<Token> out;
        std::vector<bool> active; // one entry per open #ifdef: whether its text is kept
        std::size_t i = 0;
        while (i < raw.size()) {
            Token& t = raw[i];
            if (t.kind == Tok::Punct && t.text == "#" && t.firstOnLine) {
                Loc where = t.loc;
                std::size_t j = i + 1;
                std::vector<Token> line;
                // The rest of the line is copied without expansion, so #ifdef and #undef see the
                // macro's name and not its body.
                while (j < raw.size() && !raw[j].firstOnLine)
                    line.push_back(raw[j++]);
                i = j;
                directive(where, line, active);
                continue;
            }
            ++i;
            if (!keeping(active))
                continue;
            std::vector<const std::string*> expanding;
            expand(t, t.loc, out, expanding);
        }
        if (!active.empty())
            fail(raw.empty() ? Loc{} : raw.back().loc, "#ifdef without #endif");
        return out;
    }

private:
    // A section is kept only if all the sections around it are. With A undefined and B defined,
    // "#ifdef A" followed by "#ifdef B" gives {false, true}, and the text inside is dropped
    // although B exists.
    static bool keeping(const std::vector<bool>& active) {
        for (bool a : active)
            if (!a)
                return false;
        return true;
    }

    void directive(Loc where, const std::vector<Token>& line, std::vector<bool>& active) {
        if (line.empty() || line[0].kind != Tok::Ident)
            fail(where, "expected a preprocessor directive after '#'");
        const std::string& d = line[0].text;
        // The conditionals are handled before the keeping() test below, so they are tracked in
        // dropped text as well. Otherwise the #endif of an inner dropped section would close the
        // outer one.
        if (d == "ifdef" || d == "ifndef") {
            if (line.size() < 2 || line[1].kind != Tok::Ident)
                fail(where, "#" + d + " needs a macro name");
            bool defined = macros_.count(line[1].text) != 0;
            active.push_back(d == "ifdef" ? defined : !defined);
            return;
        }
        if (d == "else") {
            if (active.empty())
                fail(where, "#else without #ifdef");
            // Only the innermost section is flipped. If an enclosing one is dropped, keeping()
            // still returns false for both halves.
            active.back() = !active.back();
            return;
        }
        if (d == "endif") {
            if (active.empty())
                fail(where, "#endif without #ifdef");
            active.pop_back();
            return;
        }
        // From here on dropped text has no effect: its #define and #undef leave macros_ unchanged,
        // and its #error or unknown directives are not reported.
        if (!keeping(active))
            return;
        if (d == "pragma")
            return;
        if (d == "define") {
            if (line.size() < 2 || line[1].kind != Tok::Ident)
                fail(where, "#define needs a macro name");
            // A parenthesis that touches the name means a macro with parameters. In "#define A(x)"
            // the name is at column 9 with length 1 and the parenthesis at column 10, so it is
            // refused. In "#define A (x)" it is at column 11 and belongs to the body.
            if (line.size() > 2 && line[2].kind == Tok::Punct && line[2].text == "(" &&
                line[2].loc.column == line[1].loc.column + int(line[1].text.size()))
                fail(line[1].loc, "macros with parameters are not supported");
            // A second #define of the same name replaces the first without an error. The body is
            // stored unexpanded, so names in it are resolved with the macros in force where it is
            // used. With no tokens after the name the body is empty and each use disappears.
            macros_[line[1].text] = std::vector<Token>(line.begin() + 2, line.end());
            return;
        }
        if (d == "undef") {
            if (line.size() < 2 || line[1].kind != Tok::Ident)
                fail(where, "#undef needs a macro name");
            macros_.erase(line[1].text);
            return;
        }
        if (d == "include")
            fail(where, "#include is not supported");
        if (d == "error")
            fail(where, "#error");
        fail(where, "unsupported preprocessor directive '#" + d + "'");
    }

    // Appends t to out, replacing macro names by their bodies (a macro is not expanded inside its
    // own expansion). Expanded tokens take the place of the name they replace.
    void expand(const Token& t, Loc at, std::vector<Token>& out, std::vector<const std::string*>& expanding) {
        // With "#define A B" and "#define B A + 1", the text A expands to B, then to A + 1; the
        // inner A is already in expanding, so it is put out as it stands and the recursion ends.
        // The pointers in expanding refer to keys of macros_, which std::map keeps in place and
        // which no directive changes during an expansion.
        if (t.kind == Tok::Ident) {
            auto it = macros_.find(t.text);
            if (it != macros_.end() &&
                std::find(expanding.begin(), expanding.end(), &it->first) == expanding.end()) {
                if (int(expanding.size()) >= kMaxMacroDepth)
                    fail(at, "macros nested too deeply");
                // The size of the output alone does not bound the work. In a chain where each
                // macro names the next one twice and the last is empty, the expansions double at
                // every level while out does not grow.
                if (++expansions_ > kMaxTokens)
                    fail(at, "file too large after macro expansion");
                expanding.push_back(&it->first);
                for (const Token& body : it->second)
                    expand(body, at, out, expanding);
                expanding.pop_back();
                return;
            }
        }
        out.push_back(t);
        // Tokens from a macro body take the position of its use in the text, so a parser error
        // points there and not at the #define.
        out.back().loc = at;
        out.back().firstOnLine = false;
        if (out.size() > kMaxTokens)
            fail(at, "file too large after macro expansion");
    }

    // Runs over the whole file and is not reset for each token.
    std::size_t expansions_ = 0;
    std::map<std::string, std::vector<Token>> macros_;
};

// ---- 3. Parser -----------------------------------------------------------------------------

class Parser {
public:
    // The end token makes toks_ non-empty and gives peek() something to return past the last real
    // token. It borrows the position of that token, so "found end of file" errors point at the end
    // of the text.
    explicit Parser(std::vector<Token> toks) : toks_(std::move(toks)) {
        Token end;
        end.kind = Tok::End;
        end.loc = toks_.empty() ? Loc{} : toks_.back().loc;
        toks_.push_back(end);
    }

    // A stray ';' between declarations is skipped. What is neither a struct nor a technique must
    // be a global variable or a function. The module is moved out at the end, so a Parser can be
    // used only once.
    Module parseModule() {
        while (!at(Tok::End)) {
            if (acceptPunct(";"))
                continue;
            if (isWord("struct")) {
                parseStruct();
                continue;
            }
            if (isWordLower("technique") || isWordLower("technique9")) {
                parseTechnique();
                continue;
            }
            parseGlobal();
        }
        return std::move(mod_);
    }

private:
    // -- token helpers
    const Token& peek(std::size_t k = 0) const {
        // Looking past the end yields the end token, so callers may test several tokens ahead
        // without checking bounds.
        std::size_t i = pos_ + k;
        return i < toks_.size() ? toks_[i] : toks_.back();
    }
    // Does not move beyond the end token: at the end of the file it returns that token again and
    // again. A loop that skips tokens must therefore test for Tok::End itself or it would not
    // finish. The reference stays valid, since toks_ does not change after construction.
    const Token& take() {
        const Token& t = peek();
        if (pos_ + 1 < toks_.size())
            ++pos_;
        return t;
    }
    bool at(Tok k) const { return peek().kind == k; }
    bool isPunct(const char* p, std::size_t k = 0) const {
        return peek(k).kind == Tok::Punct && peek(k).text == p;
    }
    bool isWord(const char* w, std::size_t k = 0) const {
        return peek(k).kind == Tok::Ident && peek(k).text == w;
    }
    // Ignores case in the source, but w itself must be given in lower case.
    bool isWordLower(const char* w, std::size_t k = 0) const {
        return peek(k).kind == Tok::Ident && toLowerAscii(peek(k).text) == w;
    }
    bool acceptPunct(const char* p) {
        if (!isPunct(p))
            return false;
        take();
        return true;
    }
    static std::string describe(const Token& t) {
        switch (t.kind) {
        case Tok::End:
            return "end of file";
        case Tok::String:
            return "string \"" + t.text + "\"";
        case Tok::Number:
            return "number";
        default:
            return "'" + t.text + "'";
        }
    }
    [[noreturn]] void unexpected(const std::string& wanted) const {
        fail(peek().loc, "expected " + wanted + ", found " + describe(peek()));
    }
    void expectPunct(const char* p) {
        if (!acceptPunct(p))
            unexpected(std::string("'") + p + "'");
    }
    std::string expectIdent(const char* what) {
        if (!at(Tok::Ident))
            unexpected(what);
        return take().text;
    }

    // Counts the active recursive calls for statements, expressions and initialiser lists
    // together. One pair of parentheses passes through parseAssignment, parseBinary, parseUnary
    // and parsePrimary and so costs four levels: of the 128, a statement directly in a function
    // body can use about 30 nested pairs.
    struct DepthGuard {
        Parser& p;
        explicit DepthGuard(Parser& parser, Loc loc) : p(parser) {
            if (++p.depth_ > kMaxNesting)
                fail(loc, "nested too deeply");
        }
        ~DepthGuard() { --p.depth_; }
    };

    // -- types
    bool typeAt(std::size_t k, Type* out) const {
        const Token& t = peek(k);
        if (t.kind != Tok::Ident)
            return false;
        return parseTypeWord(t.text, out);
    }
    // Returns whether w names a type and writes to out, which may be null, only if it does.
    // Texture and sampler words match in any case, the others exactly. A numeric type is a stem
    // plus a size: "float3" has 3 columns, "float3x4" has 3 rows and 4 columns. "half" becomes
    // Float and "uint" becomes Int, so the distinction is gone after this point.
    bool parseTypeWord(const std::string& w, Type* out) const {
        Type t;
        std::string l = toLowerAscii(w);
        if (l == "texture" || l == "texture2d") {
            t.base = Base::Texture;
        } else if (l == "sampler" || l == "sampler2d") {
            t.base = Base::Sampler;
        } else if (w == "void") {
            t.base = Base::Void;
        } else if (w == "string") {
            t.base = Base::String;
        } else {
            std::string stem;
            Base b = Base::Void;
            for (auto [name, base] : {std::pair{"float", Base::Float},
                                      {"half", Base::Float},
                                      {"int", Base::Int},
                                      {"uint", Base::Int},
                                      {"bool", Base::Bool}}) {
                if (w.rfind(name, 0) == 0) {
                    stem = name;
                    b = base;
                    break;
                }
            }
            if (stem.empty()) {
                // Only structs parsed so far are found, so a struct has to be declared before its
                // first use.
                for (std::size_t i = 0; i < mod_.structs.size(); ++i) {
                    if (mod_.structs[i].name == w) {
                        t.base = Base::Struct;
                        t.structId = int(i);
                        if (out)
                            *out = t;
                        return true;
                    }
                }
                return false;
            }
            std::string rest = w.substr(stem.size());
            t.base = b;
            if (rest.empty()) {
            } else if (rest.size() == 1 && rest[0] >= '1' && rest[0] <= '4') {
                t.cols = rest[0] - '0';
            } else if (rest.size() == 3 && rest[0] >= '1' && rest[0] <= '4' && rest[1] == 'x' &&
                       rest[2] >= '1' && rest[2] <= '4') {
                t.rows = rest[0] - '0';
                t.cols = rest[2] - '0';
            } else {
                // An ordinary name may begin with a stem: "interval" starts with "int", but
                // "erval" is not a size, so it is not a type.
                return false;
            }
        }
        if (out)
            *out = t;
        return true;
    }
    Type parseType() {
        Type t;
        if (!typeAt(0, &t))
            unexpected("a type");
        take();
        return t;
    }
    // Expects the '[' to be consumed already and takes the ']' itself. The size must be a literal,
    // which may come from a #define but not from a constant variable. The range is tested on the
    // double before the conversion, so a huge number cannot overflow the int.
    int parseArraySize() {
        Loc where = peek().loc;
        if (!at_number_int())
            fail(where, "array size must be a positive integer constant");
        double v = take().number;
        if (v < 1 || v > 4096)
            fail(where, "array size must be between 1 and 4096");
        expectPunct("]");
        return int(v);
    }
    // The index is checked and then dropped. A negative one is refused too, because its '-' is a
    // separate token and not a number.
    void parseStateIndex() {
        if (!at_number_int() || peek().number > 255)
            fail(peek().loc, "a state index must be an integer from 0 to 255");
        take();
        expectPunct("]");
    }
    bool at_number_int() const { return peek().kind == Tok::Number && peek().isInt; }

    // -- declarations
    void parseStruct() {
        take();
        StructDef def;
        Loc where = peek().loc;
        def.name = expectIdent("a struct name");
        Type dummy;
        // Refuses the name of an earlier struct as well as built-in words such as "float2", which
        // would otherwise make later declarations ambiguous.
        if (parseTypeWord(def.name, &dummy))
            fail(where, "'" + def.name + "' is already a type");
        expectPunct("{");
        while (!acceptPunct("}")) {
            if (at(Tok::End))
                unexpected("'}'");
            Type mt = parseType();
            if (!mt.numeric())
                fail(peek().loc, "struct members must be numeric");
            // Members separated by commas share mt, but each takes its own copy before the array
            // size is set: in "float a[2], b;" only a is an array.
            do {
                StructMember m;
                m.type = mt;
                m.name = expectIdent("a member name");
                if (acceptPunct("["))
                    m.type.elements = parseArraySize();
                if (acceptPunct(":"))
                    m.semantic = parseSemantic();
                for (const auto& o : def.members)
                    if (o.name == m.name)
                        fail(where, "duplicate member '" + m.name + "'");
                def.members.push_back(std::move(m));
            } while (acceptPunct(","));
            expectPunct(";");
        }
        expectPunct(";");
        // The name becomes a type only now, after the closing brace and semicolon.
        mod_.structs.push_back(std::move(def));
    }

    std::string parseSemantic() {
        // A semantic or register binding: NAME, or register(c0) which is accepted and ignored.
        if (isWord("register")) {
            take();
            expectPunct("(");
            while (!acceptPunct(")")) {
                if (at(Tok::End))
                    unexpected("')'");
                take();
            }
            return {};
        }
        return expectIdent("a semantic");
    }

    // Takes modifiers in any order. It only ever sets the flags, so callers must initialise them.
    // With a null dir the words in, out and inout are not modifiers and end the loop; with a null
    // uniform that word is accepted without effect.
    void parseModifiers(bool& isStatic, bool& isConst, bool* uniform, ParamDir* dir) {
        while (at(Tok::Ident)) {
            const std::string& w = peek().text;
            if (w == "static")
                isStatic = true;
            else if (w == "const")
                isConst = true;
            else if (w == "uniform") {
                if (uniform)
                    *uniform = true;
            } else if (w == "extern" || w == "shared" || w == "volatile" || w == "row_major" ||
                       w == "column_major" || w == "inline" || w == "precise")
                ;
            else if (dir && w == "in")
                *dir = ParamDir::In;
            else if (dir && w == "out")
                *dir = ParamDir::Out;
            else if (dir && w == "inout")
                *dir = ParamDir::InOut;
            else
                break;
            take();
        }
    }

    // Variables and functions begin alike, so the type and name are read first and the '('
    // decides. The void check comes after that branch, because void is valid as a function result.
    void parseGlobal() {
        bool isStatic = false, isConst = false;
        parseModifiers(isStatic, isConst, nullptr, nullptr);
        Loc typeLoc = peek().loc;
        Type t = parseType();
        Loc nameLoc = peek().loc;
        std::string name = expectIdent("a name");
        if (isPunct("(")) {
            parseFunction(t, name, nameLoc);
            return;
        }
        if (t.base == Base::Void)
            fail(typeLoc, "a variable cannot be void");
        while (true) {
            VarDecl d;
            d.loc = nameLoc;
            d.type = t;
            d.name = name;
            d.isStatic = isStatic;
            d.isConst = isConst;
            parseDeclaratorRest(d, true);
            mod_.globals.push_back(std::move(d));
            if (!acceptPunct(","))
                break;
            nameLoc = peek().loc;
            name = expectIdent("a name");
        }
        expectPunct(";");
    }

    // Reads what may follow a name, in this fixed order: array size, semantic, annotations,
    // initialiser. Only globals can have annotations; for a local variable the '<' is left for the
    // caller, which rejects it.
    void parseDeclaratorRest(VarDecl& d, bool global) {
        if (acceptPunct("["))
            d.type.elements = parseArraySize();
        if (acceptPunct(":"))
            d.semantic = parseSemantic();
        if (global && isPunct("<"))
            d.annotations = parseAnnotations();
        if (acceptPunct("=")) {
            if (isWordLower("sampler_state")) {
                if (!global || d.type.base != Base::Sampler)
                    fail(peek().loc, "sampler_state initialises only a global sampler");
                take();
                parseSamplerState(d);
            } else if (at(Tok::String)) {
                d.init = node(ExprKind::String, peek().loc, take().text, {});
            } else if (isPunct("{")) {
                d.init = parseInitList();
            } else {
                // parseAssignment stops at a comma, which is needed here: in "float a = 1, b = 2;"
                // the comma starts the next variable.
                d.init = parseAssignment();
            }
        }
    }

    // Lists may be nested, as for arrays of vectors, and keep their shape in the tree. An empty
    // list and a comma before the closing brace are accepted: "{1, 2,}" has two kids.
    ExprPtr parseInitList() {
        DepthGuard g(*this, peek().loc);
        auto e = std::make_unique<Expr>();
        e->kind = ExprKind::InitList;
        e->loc = peek().loc;
        expectPunct("{");
        while (!acceptPunct("}")) {
            e->kids.push_back(isPunct("{") ? parseInitList() : parseAssignment());
            if (acceptPunct("}"))
                break;
            expectPunct(",");
        }
        // This node is put together without node(), so its depth has to be set here.
        finish(*e);
        return e;
    }

    // Plain values are read by parseBinary(9), which takes only + - and * / %, since comparisons
    // have precedence 7. "1 + 2 * 3" is read whole, while in "1 > 0" it stops after the 1 and the
    // missing ';' is reported. A comparison in parentheses is still possible.
    std::vector<AnnotationDecl> parseAnnotations() {
        std::vector<AnnotationDecl> out;
        expectPunct("<");
        while (!acceptPunct(">")) {
            AnnotationDecl a;
            a.loc = peek().loc;
            a.type = parseType();
            if (!a.type.numeric() && a.type.base != Base::String)
                fail(a.loc, "annotations hold numbers or strings");
            a.name = expectIdent("an annotation name");
            if (acceptPunct("["))
                a.type.elements = parseArraySize();
            expectPunct("=");
            if (at(Tok::String)) {
                auto e = std::make_unique<Expr>();
                e->kind = ExprKind::String;
                e->loc = peek().loc;
                e->name = take().text;
                a.value = std::move(e);
            } else if (isPunct("{")) {
                a.value = parseInitList();
            } else {
                // '>' closes the block, so the value stops before comparisons.
                a.value = parseBinary(9);
            }
            expectPunct(";");
            out.push_back(std::move(a));
        }
        return out;
    }

    // Fills either ident or value for each state. A name may be written as <name>, (name) or bare.
    // The second form is recognised by looking two tokens ahead, so a value such as "(1 + 2)"
    // still reaches parseBinary. As in annotations, precedence 9 keeps '<' and '>' out of the
    // value.
    void parseSamplerState(VarDecl& d) {
        d.hasSamplerState = true;
        expectPunct("{");
        while (!acceptPunct("}")) {
            SamplerStateDecl s;
            s.loc = peek().loc;
            s.name = expectIdent("a sampler state name");
            if (acceptPunct("["))
                parseStateIndex();
            expectPunct("=");
            if (acceptPunct("<")) {
                s.ident = expectIdent("a texture name");
                expectPunct(">");
            } else if (isPunct("(") && peek(1).kind == Tok::Ident && isPunct(")", 2)) {
                take();
                s.ident = take().text;
                take();
            } else if (at(Tok::Ident)) {
                s.ident = take().text;
            } else {
                s.value = parseBinary(9);
            }
            expectPunct(";");
            d.samplerStates.push_back(std::move(s));
        }
    }

    // The result type and the name are already consumed. A parameter may be numeric, a struct or a
    // sampler. The semantic after the parameter list belongs to the result.
    void parseFunction(const Type& result, const std::string& name, Loc loc) {
        FunctionDecl f;
        f.loc = loc;
        f.result = result;
        f.name = name;
        expectPunct("(");
        // "(void)" means no parameters. The ')' must follow directly; any other void goes on to
        // the loop and is refused as a parameter type.
        if (isWord("void") && isPunct(")", 1))
            take();
        while (!acceptPunct(")")) {
            ParamDecl p;
            bool st = false, cn = false;
            parseModifiers(st, cn, &p.uniform, &p.dir);
            p.loc = peek().loc;
            p.type = parseType();
            if (p.type.base == Base::Void || p.type.base == Base::String || p.type.base == Base::Texture)
                fail(p.loc, "parameter of type " + typeName(p.type, &mod_) + " is not supported");
            p.name = expectIdent("a parameter name");
            if (acceptPunct("["))
                p.type.elements = parseArraySize();
            if (acceptPunct(":"))
                p.semantic = parseSemantic();
            if (isPunct("="))
                fail(peek().loc, "default parameter values are not supported");
            f.params.push_back(std::move(p));
            if (acceptPunct(")"))
                break;
            expectPunct(",");
        }
        if (acceptPunct(":"))
            f.semantic = parseSemantic();
        // A prototype is added as an entry of its own with no body, so mod_.functions can hold the
        // same name more than once and readers have to expect a null body.
        if (acceptPunct(";")) {
            mod_.functions.push_back(std::move(f)); // a prototype; the definition follows
            return;
        }
        if (!isPunct("{"))
            unexpected("'{'");
        f.body = parseStatement();
        mod_.functions.push_back(std::move(f));
    }

    // -- statements
    StmtPtr parseStatement() {
        DepthGuard g(*this, peek().loc);
        auto s = std::make_unique<Stmt>();
        s->loc = peek().loc;
        // A statement cannot begin with an index, so a '[' followed by a name can only be an
        // attribute here.
        while (isPunct("[") && peek(1).kind == Tok::Ident) {
            // Attributes such as [unroll] or [loop(8)] are hints; loops are always unrolled.
            take();
            take();
            if (acceptPunct("(")) {
                while (!acceptPunct(")")) {
                    if (at(Tok::End))
                        unexpected("')'");
                    take();
                }
            }
            expectPunct("]");
        }
        if (acceptPunct("{")) {
            s->kind = StmtKind::Block;
            while (!acceptPunct("}")) {
                if (at(Tok::End))
                    unexpected("'}'");
                s->kids.push_back(parseStatement());
            }
            return s;
        }
        if (acceptPunct(";")) {
            s->kind = StmtKind::Empty;
            return s;
        }
        // The condition is in expr, the first branch in kids[0] and an else branch, if there is
        // one, in kids[1]. An else belongs to the nearest if, because the recursive call for the
        // inner statement sees it first.
        if (isWord("if")) {
            take();
            s->kind = StmtKind::If;
            expectPunct("(");
            s->expr = parseExpression();
            expectPunct(")");
            s->kids.push_back(parseStatement());
            if (isWord("else")) {
                take();
                s->kids.push_back(parseStatement());
            }
            return s;
        }
        // Both loops share one layout: kids[0] is the initialiser, kids[1] the body, expr the
        // condition and steps the expressions after the second ';'. A while loop is stored with a
        // null initialiser and no steps. The null must be pushed, or the body would move to index
        // 0.
        if (isWord("for") || isWord("while")) {
            bool isWhile = isWord("while");
            take();
            s->kind = StmtKind::For;
            expectPunct("(");
            if (isWhile) {
                s->kids.push_back(nullptr);
                s->expr = parseExpression();
            } else {
                if (isPunct(";")) {
                    take();
                    s->kids.push_back(nullptr);
                } else if (startsDeclaration()) {
                    // The declaration consumes its own ';', whereas the expression form below has
                    // to do it explicitly.
                    s->kids.push_back(parseDeclarationStatement());
                } else {
                    auto init = std::make_unique<Stmt>();
                    init->kind = StmtKind::Expr;
                    init->loc = peek().loc;
                    init->expr = parseExpression();
                    expectPunct(";");
                    s->kids.push_back(std::move(init));
                }
                if (!isPunct(";"))
                    s->expr = parseExpression();
                expectPunct(";");
                // The steps are read one by one with parseAssignment, so "i++, j--" works here
                // although parseExpression refuses the comma.
                while (!isPunct(")")) {
                    s->steps.push_back(parseAssignment());
                    if (!acceptPunct(","))
                        break;
                }
            }
            expectPunct(")");
            s->kids.push_back(parseStatement());
            return s;
        }
        if (isWord("return")) {
            take();
            s->kind = StmtKind::Return;
            if (!isPunct(";"))
                s->expr = parseExpression();
            expectPunct(";");
            return s;
        }
        // These words must be tested before the expression case. The lexer gives them as plain
        // identifiers, so "discard;" would otherwise pass as an expression naming a variable.
        for (const char* w : {"break", "continue", "discard", "do", "switch", "goto", "typedef"})
            if (isWord(w))
                fail(s->loc, std::string("'") + w + "' is not supported");
        if (startsDeclaration())
            return parseDeclarationStatement();
        s->kind = StmtKind::Expr;
        s->expr = parseExpression();
        expectPunct(";");
        return s;
    }

    // Looks ahead without consuming anything. A type followed by a name is a declaration, as in
    // "float3 v"; a type followed by '(' is a constructor expression, as in "float3(1, 2, 3)".
    bool startsDeclaration() const {
        std::size_t k = 0;
        while (isWord("const", k) || isWord("static", k) || isWord("uniform", k))
            ++k;
        return typeAt(k, nullptr) && peek(k + 1).kind == Tok::Ident;
    }

    StmtPtr parseDeclarationStatement() {
        auto s = std::make_unique<Stmt>();
        s->kind = StmtKind::Decl;
        s->loc = peek().loc;
        bool isStatic = false, isConst = false;
        parseModifiers(isStatic, isConst, nullptr, nullptr);
        Loc typeLoc = peek().loc;
        Type t = parseType();
        // Void, strings, textures and samplers are refused here, at the position of the type.
        if (!t.numeric() && t.base != Base::Struct)
            fail(typeLoc, "local variables of type " + typeName(t, &mod_) + " are not supported");
        do {
            VarDecl d;
            d.loc = peek().loc;
            d.type = t;
            d.isConst = isConst;
            d.isStatic = isStatic;
            d.name = expectIdent("a variable name");
            parseDeclaratorRest(d, false);
            s->decls.push_back(std::move(d));
        } while (acceptPunct(","));
        expectPunct(";");
        return s;
    }

    // -- expressions
    void finish(Expr& e) {
        // A leaf has depth 1, any other node one more than its deepest kid. DepthGuard alone is
        // not enough: "a + b + c" is built in a loop, without deeper recursion, yet each operator
        // puts the tree so far one level down. The limit of 128 therefore allows 127 operators in
        // such a chain and bounds any recursion over the tree.
        int d = 0;
        for (const auto& k : e.kids)
            if (k && k->depth > d)
                d = k->depth;
        e.depth = d + 1;
        if (e.depth > kMaxNesting)
            fail(e.loc, "expression nested too deeply");
    }
    ExprPtr node(ExprKind k, Loc loc, std::string name, std::vector<ExprPtr> kids) {
        auto e = std::make_unique<Expr>();
        e->kind = k;
        e->loc = loc;
        e->name = std::move(name);
        e->kids = std::move(kids);
        finish(*e);
        return e;
    }
    // Moves each argument into the vector, in the order given. A braced initialiser would have to
    // copy its elements, which unique pointers do not permit.
    template <class... E> static std::vector<ExprPtr> list(E&&... e) {
        std::vector<ExprPtr> v;
        (v.push_back(std::move(e)), ...);
        return v;
    }

    // For places where a comma has no meaning. Lists of arguments, declarations and loop steps
    // call parseAssignment instead and handle the comma themselves.
    ExprPtr parseExpression() {
        ExprPtr e = parseAssignment();
        if (isPunct(","))
            fail(peek().loc, "the comma operator is not supported");
        return e;
    }

    // The right side is parsed by the same method, so assignment groups to the right: "a = b = c"
    // becomes a = (b = c). Whether the left side can be assigned to is not checked here.
    ExprPtr parseAssignment() {
        DepthGuard g(*this, peek().loc);
        ExprPtr lhs = parseTernary();
        for (const char* op : {"=", "+=", "-=", "*=", "/=", "%="}) {
            if (isPunct(op)) {
                Loc loc = take().loc;
                ExprPtr rhs = parseAssignment();
                return node(ExprKind::Assign, loc, op, list(std::move(lhs), std::move(rhs)));
            }
        }
        for (const char* op : {"<<=", ">>=", "&=", "|=", "^="})
            if (isPunct(op))
                fail(peek().loc, "bitwise operators are not supported");
        return lhs;
    }

    // The last branch may itself be a ternary, so "a ? b : c ? d : e" groups as a ? b : (c ? d :
    // e). A condition without '?' is returned unchanged.
    ExprPtr parseTernary() {
        ExprPtr c = parseBinary(1);
        if (!isPunct("?"))
            return c;
        Loc loc = take().loc;
        ExprPtr a = parseAssignment();
        expectPunct(":");
        ExprPtr b = parseAssignment();
        return node(ExprKind::Ternary, loc, "?", list(std::move(c), std::move(a), std::move(b)));
    }

    // A higher number binds tighter, and 0 means that the token is no binary operator and ends the
    // expression. The bitwise operators have their usual places so that parseBinary recognises
    // them and can refuse them by name.
    static int precedence(const Token& t) {
        if (t.kind != Tok::Punct)
            return 0;
        const std::string& s = t.text;
        if (s == "||")
            return 1;
        if (s == "&&")
            return 2;
        if (s == "|")
            return 3;
        if (s == "^")
            return 4;
        if (s == "&")
            return 5;
        if (s == "==" || s == "!=")
            return 6;
        if (s == "<" || s == ">" || s == "<=" || s == ">=")
            return 7;
        if (s == "<<" || s == ">>")
            return 8;
        if (s == "+" || s == "-")
            return 9;
        if (s == "*" || s == "/" || s == "%")
            return 10;
        return 0;
    }

    // Reads an operand, then takes operators as long as they bind at least as tightly as minPrec.
    // The right side is read with p + 1, so an equal operator stays for this loop and groups to
    // the left. In "8 - 3 - 2" the call with 10 returns just 3, which gives (8 - 3) - 2 = 3. In "8
    // - 3 * 2" the same call takes the '*', which gives 8 - 6 = 2.
    ExprPtr parseBinary(int minPrec) {
        DepthGuard g(*this, peek().loc);
        ExprPtr lhs = parseUnary();
        while (true) {
            int p = precedence(peek());
            if (p == 0 || p < minPrec)
                return lhs;
            Token op = take();
            if (p == 3 || p == 4 || p == 5 || p == 8)
                fail(op.loc, "bitwise operators are not supported");
            ExprPtr rhs = parseBinary(p + 1);
            lhs = node(ExprKind::Binary, op.loc, op.text, list(std::move(lhs), std::move(rhs)));
        }
    }

    // Prefix operators and casts apply to another unary expression, and postfix parts bind
    // tighter: "-v.x" negates v.x.
    ExprPtr parseUnary() {
        DepthGuard g(*this, peek().loc);
        Loc loc = peek().loc;
        for (const char* op : {"-", "+", "!"}) {
            if (isPunct(op)) {
                take();
                return node(ExprKind::Unary, loc, op, list(parseUnary()));
            }
        }
        if (isPunct("~"))
            fail(loc, "bitwise operators are not supported");
        if (isPunct("++") || isPunct("--")) {
            std::string op = take().text;
            return node(ExprKind::PreIncrement, loc, op, list(parseUnary()));
        }
        Type t;
        // A cast is a type in parentheses, with ')' or an array size right after the type. In
        // "(float3(1, 2, 3))" the type is followed by '(', so it is left to parsePrimary as a
        // constructor in parentheses. The cast covers only the unary expression after it: "(int)a
        // * b" converts a and then multiplies.
        if (isPunct("(") && typeAt(1, &t) && (isPunct(")", 2) || isPunct("[", 2))) {
            take();
            take();
            if (acceptPunct("["))
                t.elements = parseArraySize();
            expectPunct(")");
            auto e = node(ExprKind::Cast, loc, "", list(parseUnary()));
            e->type = t;
            return e;
        }
        return parsePostfix(parsePrimary());
    }

    ExprPtr parsePrimary() {
        DepthGuard g(*this, peek().loc);
        Loc loc = peek().loc;
        const Token& t = peek();
        if (t.kind == Tok::Number) {
            auto e = node(ExprKind::Number, loc, "", {});
            e->number = t.number;
            e->isInt = t.isInt;
            take();
            return e;
        }
        if (t.kind == Tok::String)
            fail(loc, "strings are allowed only in annotations");
        if (isWord("true") || isWord("false")) {
            auto e = node(ExprKind::Bool, loc, "", {});
            e->number = isWord("true") ? 1 : 0;
            take();
            return e;
        }
        if (acceptPunct("(")) {
            ExprPtr e = parseExpression();
            expectPunct(")");
            return e;
        }
        Type ty;
        // Must be tested before the identifier case, as "float3" is also an identifier to the
        // lexer and would be stored as a call.
        if (typeAt(0, &ty) && isPunct("(", 1)) {
            take();
            take();
            auto e = node(ExprKind::Construct, loc, "", parseArguments());
            e->type = ty;
            return e;
        }
        // No name is looked up here. A following '(' makes it a call, and what the name refers to
        // is left to the users of the tree, so a function may be called before its definition.
        if (t.kind == Tok::Ident) {
            std::string name = take().text;
            if (isPunct("(")) {
                take();
                return node(ExprKind::Call, loc, name, parseArguments());
            }
            return node(ExprKind::Ident, loc, name, {});
        }
        unexpected("an expression");
    }

    // The '(' is already consumed and the ')' is taken here. An empty list gives no arguments.
    std::vector<ExprPtr> parseArguments() {
        std::vector<ExprPtr> args;
        while (!acceptPunct(")")) {
            args.push_back(parseAssignment());
            if (acceptPunct(")"))
                break;
            expectPunct(",");
        }
        return args;
    }

    // Wraps e once for each suffix, from left to right: "m[1].x" becomes member x of element 1 of
    // m. A swizzle and a struct member give the same kind of node, since telling them apart needs
    // the type of the operand, which is not known here.
    ExprPtr parsePostfix(ExprPtr e) {
        while (true) {
            Loc loc = peek().loc;
            if (acceptPunct(".")) {
                std::string member = expectIdent("a member or swizzle");
                e = node(ExprKind::Member, loc, member, list(std::move(e)));
            } else if (acceptPunct("[")) {
                ExprPtr idx = parseExpression();
                expectPunct("]");
                e = node(ExprKind::Index, loc, "", list(std::move(e), std::move(idx)));
            } else if (isPunct("++") || isPunct("--")) {
                std::string op = take().text;
                // parsePrimary has already taken the parenthesis after a name, so one that remains
                // here follows something else, as in "f(x)(y)".
                e = node(ExprKind::PostIncrement, loc, op, list(std::move(e)));
            } else if (isPunct("(")) {
                fail(loc, "only functions can be called");
            } else {
                return e;
            }
        }
    }

    // -- techniques
    void parseTechnique() {
        // The names of the technique and its passes are optional and stay empty when left out. The
        // passes keep the order of the text.
        take();
        TechniqueDecl t;
        t.loc = peek().loc;
        if (at(Tok::Ident))
            t.name = take().text;
        if (isPunct("<"))
            t.annotations = parseAnnotations();
        expectPunct("{");
        while (!acceptPunct("}")) {
            if (!isWordLower("pass"))
                unexpected("'pass'");
            take();
            PassDecl p;
            p.loc = peek().loc;
            if (at(Tok::Ident))
                p.name = take().text;
            if (isPunct("<"))
                p.annotations = parseAnnotations();
            expectPunct("{");
            while (!acceptPunct("}"))
                p.states.push_back(parsePassState());
            t.passes.push_back(std::move(p));
        }
        mod_.techniques.push_back(std::move(t));
    }

    // The simple forms need a ';' directly after the value, which is why one more token is looked
    // at. "= 1;" is a Number, while "= 1 + 2;" and "= -1;" fall through to Other. For a compile
    // state the profile and function names are only recorded.
    PassStateDecl parsePassState() {
        PassStateDecl s;
        s.loc = peek().loc;
        s.name = expectIdent("a render state name");
        if (acceptPunct("["))
            parseStateIndex();
        expectPunct("=");
        if (isWordLower("compile")) {
            take();
            s.kind = PassStateDecl::Kind::Compile;
            s.profile = expectIdent("a shader profile");
            s.function = expectIdent("a function name");
            expectPunct("(");
            s.args = parseArguments();
        } else if (isWordLower("null") && isPunct(";", 1)) {
            take();
            s.kind = PassStateDecl::Kind::Null;
        } else if (at(Tok::Ident) && isPunct(";", 1)) {
            s.kind = PassStateDecl::Kind::Ident;
            s.ident = take().text;
        } else if (at(Tok::Number) && isPunct(";", 1)) {
            s.kind = PassStateDecl::Kind::Number;
            s.number = take().number;
        } else {
            // Any other value (a vector, an expression, a reference) belongs to a state the
            // compiler ignores; skip it with its brackets.
            int depth = 0;
            s.kind = PassStateDecl::Kind::Other;
            // A ';' ends the state only outside all brackets. The three kinds of bracket share one
            // counter. A closing bracket at depth 0 belongs to the enclosing pass, which means
            // that the ';' is missing, and it is reported instead of being skipped.
            while (!(depth == 0 && isPunct(";"))) {
                if (at(Tok::End))
                    unexpected("';'");
                if (isPunct("(") || isPunct("{") || isPunct("<"))
                    ++depth;
                else if (isPunct(")") || isPunct("}") || isPunct(">"))
                    --depth;
                if (depth < 0)
                    unexpected("';'");
                take();
            }
        }
        expectPunct(";");
        return s;
    }

    std::vector<Token> toks_;
    std::size_t pos_ = 0;
    // The current nesting level, changed only by DepthGuard.
    int depth_ = 0;
    // Filled as parsing goes on and also read during it: parseTypeWord looks up struct names here.
    Module mod_;
};

} // namespace

// The three stages run one after the other over the whole text, so a lexical error anywhere is
// reported before any syntax error. The tokens own their text and the module does not refer to
// source.
Module parseEffect(std::string_view source) {
    Preprocessor pp;
    Parser p(pp.run(lex(source)));
    return p.parseModule();
}

// Gives the type as error messages show it. The module is needed only for the name of a struct;
// with a null module or an unknown index the name becomes "?".
std::string typeName(const Type& t, const Module* m) {
    std::string s;
    switch (t.base) {
    case Base::Void:
        s = "void";
        break;
    case Base::Bool:
        s = "bool";
        break;
    case Base::Int:
        s = "int";
        break;
    case Base::Float:
        s = "float";
        break;
    case Base::String:
        s = "string";
        break;
    case Base::Texture:
        s = "texture";
        break;
    case Base::Sampler:
        s = "sampler";
        break;
    case Base::Struct:
        s = "struct ";
        s += (m && t.structId >= 0 && std::size_t(t.structId) < m->structs.size())
                 ? m->structs[t.structId].name
                 : std::string("?");
        break;
    }
    // A matrix shows both sizes, as in "float4x4", and a vector one, as in "float3". A type with
    // one row is shown as a vector, so "float1x3" also reads "float3".
    if (t.numeric()) {
        if (t.rows > 1)
            s += std::to_string(t.rows) + "x" + std::to_string(t.cols);
        else if (t.cols > 1)
            s += std::to_string(t.cols);
    }
    if (t.elements > 0)
        s += "[" + std::to_string(t.elements) + "]";
    return s;
}

} // namespace platform::gpu::fx
