// X file loader: the text and binary formats, each plain or compressed.
//   1. Header check
//   2. Tokens of the text format
//   2a. Tokens of the binary format
//   2b. Compressed files
//   3. Generic object tree (templates skipped)
//   4. Reading data values
//   5. Mesh, normals, texture coordinates, materials
//   6. Frames and joining the meshes
//   7. Entry points
#include "platform/gpu/mesh/XFile.h"

#include "platform/base/Files.h"
#include "platform/base/Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <unordered_map>

#include <zlib.h>

namespace platform::gpu {
namespace {

/// Nesting deeper than this is refused, so hostile input cannot exhaust the stack.
constexpr int kMaxDepth = 64;

/// Thrown inside the loader only; turned into a result code at the entry points.
struct LoadError {
    // Every failure carries kMeshInvalidData unless the throw names another code; only a failed
    // inflateInit2 does so, with E_OUTOFMEMORY.
    HRESULT code = kMeshInvalidData;
    std::string message;
};

// Being noreturn lets functions such as Lexer::next() end in a call to it without a return value.
// The number is whatever the token source counts in: lines for text, byte offsets for binary,
// where loadXFileFromMemory later swaps the leading "line " for "byte ". Keep that prefix at the
// very start of the message, or the swap no longer finds it.
[[noreturn]] void fail(std::size_t line, const std::string& what) {
    throw LoadError{kMeshInvalidData, "line " + std::to_string(line) + ": " + what};
}

// ---- 1. Header check ---------------------------------------------------------------------------

/// What the header says of the body that follows it.
struct Header {
    bool binary = false;
    bool compressed = false;
    bool doubles = false; // floats of the binary format are 8 bytes ("0064")
};

// Four fields of four bytes each. The body starts here in a plain file; in a compressed one the
// 4-byte total size comes first, and that total counts these 16 bytes too.
constexpr std::size_t kHeaderSize = 16;

/// The header is "xof ", a four-digit version, a four-letter format ("txt ", "bin ", "tzip",
/// "bzip": text or binary, plain or compressed) and the float size ("0032" or "0064").
Header checkHeader(std::string_view text) {
    // The length is tested first, so the fixed substr calls below always find their four
    // characters. The version digits at offsets 4 to 7 are not looked at, so any version is let
    // through.
    if (text.size() < kHeaderSize || text.substr(0, 4) != "xof ")
        throw LoadError{kMeshInvalidData, "not an X file (the header must start with \"xof \")"};
    const std::string_view format = text.substr(8, 4);
    Header h;
    // The trailing space is part of the plain format names, so "txt" must be followed by a blank
    // to match.
    if (format == "bin " || format == "bzip")
        h.binary = true;
    else if (format != "txt " && format != "tzip")
        throw LoadError{kMeshInvalidData, "unknown X file format \"" + std::string(format) + "\""};
    h.compressed = format == "tzip" || format == "bzip";
    const std::string_view floats = text.substr(12, 4);
    if (floats != "0032" && floats != "0064")
        throw LoadError{kMeshInvalidData, "unknown float size \"" + std::string(floats) + "\""};
    h.doubles = floats == "0064";
    return h;
}

// ---- 2. Tokens of the text format -------------------------------------------------------------

enum class TokenKind { End, Name, Number, String, Guid, Punct };

// The text is a view into the body, or into a string literal for the binary format's punctuation
// and keywords. It is valid only while the body is, which is why parseXFile keeps the unpacked
// body alive until the meshes are joined. A GUID from the binary lexer has no text; the parser
// only skips GUIDs and never reads it.
struct Token {
    TokenKind kind = TokenKind::End;
    std::string_view text;
    double number = 0;
    // True only for numbers written without a point or exponent. Reader::count and Reader::index
    // insist on it, so "2.0" is refused as a count although its value is whole.
    bool integer = false;
    std::size_t line = 1;
};

/// Where the object tree takes its tokens from: the text or the binary lexer.
class TokenSource {
public:
    virtual ~TokenSource() = default;
    /// The next token; kind End at the end of the body.
    virtual Token next() = 0;
};

class Lexer final : public TokenSource {
public:
    Lexer(std::string_view text, std::size_t at) : text_(text), pos_(at) {}

    // The order of the tests matters: isNameChar also accepts digits, '-' and '.', so numbers must
    // be tried before names. "-1.5" becomes a number this way, while "-abc" fails isNumberStart
    // and is read as a name.
    Token next() override {
        skipSpace();
        Token t;
        t.line = line_;
        if (pos_ >= text_.size())
            return t;
        const char c = text_[pos_];
        const std::size_t start = pos_;
        if (c == '{' || c == '}' || c == ',' || c == ';' || c == '[' || c == ']') {
            ++pos_;
            t.kind = TokenKind::Punct;
            t.text = text_.substr(start, 1);
            return t;
        }
        if (c == '"')
            return enclosed(t, '"', TokenKind::String, "unterminated string");
        if (c == '<')
            return enclosed(t, '>', TokenKind::Guid, "unterminated GUID");
        if (isNumberStart(pos_)) {
            t = run(t, TokenKind::Number, isNumberChar);
            std::string_view digits = t.text;
            // std::from_chars accepts a leading minus but no plus, so "+1.5" is parsed from "1.5".
            // The token keeps its sign in the text for messages.
            if (!digits.empty() && digits[0] == '+')
                digits.remove_prefix(1);
            const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), t.number);
            // The whole run must be used up. isNumberChar gathers signs, points and exponents in
            // any order, so "1-2" arrives here as one run; from_chars stops after the "1" and the
            // leftover "-2" makes it an error instead of two numbers.
            if (ec != std::errc() || ptr != digits.data() + digits.size() || !std::isfinite(t.number))
                fail(line_, "bad number \"" + std::string(t.text) + "\"");
            t.integer = t.text.find_first_of(".eE") == std::string_view::npos;
            return t;
        }
        if (isNameChar(c))
            return run(t, TokenKind::Name, isNameChar);
        fail(line_, "unexpected character '" + std::string(1, c) + "'");
    }

private:
    /// t as the token of kind between the opening character at the position and the next close
    /// (a string in quotes, a GUID in angle brackets), which may span lines.
    Token enclosed(Token t, char close, TokenKind kind, const char* unterminated) {
        const std::size_t end = text_.find(close, pos_ + 1);
        if (end == std::string_view::npos)
            fail(line_, unterminated);
        t.kind = kind;
        t.text = text_.substr(pos_ + 1, end - pos_ - 1);
        // The token's own line was set before this, so it stays the line of the opening character,
        // while later tokens are counted from the line of the closing one. There are no escapes:
        // the first closing character ends the token.
        line_ += std::size_t(std::count(t.text.begin(), t.text.end(), '\n'));
        pos_ = end + 1;
        return t;
    }
    /// t as the token of kind that starts at the position and runs on over the characters that
    /// inRun accepts (a number, a name); the position moves past it.
    Token run(Token t, TokenKind kind, bool (*inRun)(char)) {
        // The first character was already judged by the caller, so the scan starts at the one
        // after it and the run is never empty.
        std::size_t end = pos_ + 1;
        while (end < text_.size() && inRun(text_[end]))
            ++end;
        t.kind = kind;
        t.text = text_.substr(pos_, end - pos_);
        pos_ = end;
        return t;
    }
    /// A digit, or a sign or point that a digit (or a point and a digit) follows.
    bool isNumberStart(std::size_t at) const {
        // The bounds test inside the lambda lets the callers below ask about positions past the
        // end, as with a lone '-' as the last character.
        auto digit = [&](std::size_t i) { return i < text_.size() && text_[i] >= '0' && text_[i] <= '9'; };
        const char c = text_[at];
        if (digit(at))
            return true;
        if (c == '.')
            return digit(at + 1);
        if (c == '-' || c == '+')
            return digit(at + 1) || (at + 1 < text_.size() && text_[at + 1] == '.' && digit(at + 2));
        return false;
    }
    static bool isNumberChar(char c) {
        return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+';
    }
    // Bytes from 0x80 up are accepted one by one, so names in UTF-8 or in a legacy code page pass
    // through unchanged. The cast is needed because char may be signed, in which case such bytes
    // would compare as negative.
    static bool isNameChar(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-' || c == '.' || (static_cast<unsigned char>(c) >= 0x80);
    }

    void skipSpace() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v' || c == '\0') {
                ++pos_;
            } else if (c == '#' || (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/')) {
                // The newline is left for the next turn of the loop, which counts it; consuming it
                // here would put all later line numbers one too low.
                while (pos_ < text_.size() && text_[pos_] != '\n')
                    ++pos_;
            } else {
                break;
            }
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t line_ = 1;
};

// ---- 2a. Tokens of the binary format -----------------------------------------------------------

/// The binary format is a stream of 16-bit little-endian token codes, some followed by their
/// data: names and strings with a 32-bit length, integers, GUIDs, and lists of integers or floats
/// with a 32-bit count. Lists are handed out one number at a time, so the object tree sees the
/// same tokens as from a text file. A token's "line" is its byte offset in the body.
class BinaryLexer final : public TokenSource {
public:
    // The body must start at the first token, behind the header. The flag comes from the header
    // because a float list does not say itself how wide its elements are.
    BinaryLexer(std::string_view body, bool doubles) : data_(body), doubles_(doubles) {}

    Token next() override {
        Token t;
        // An open list goes before everything else, even the end-of-body test, since the bytes at
        // the position are raw numbers and not a token code until the list is used up. The count
        // was checked against the remaining bytes when the list was opened.
        if (listLeft_ > 0) {
            --listLeft_;
            t.line = pos_;
            t.kind = TokenKind::Number;
            t.integer = listIntegers_;
            if (listIntegers_) {
                t.number = double(u32("a list's integer"));
            } else if (doubles_) {
                const std::uint64_t bits = u64("a list's float");
                double d = 0;
                // Copying the bits is the defined way to reinterpret them as a floating-point
                // value; the integer has already been assembled from little-endian bytes, so this
                // works whatever the byte order of the machine.
                std::memcpy(&d, &bits, sizeof d);
                t.number = d;
            } else {
                const std::uint32_t bits = u32("a list's float");
                float f = 0;
                std::memcpy(&f, &bits, sizeof f);
                t.number = double(f);
            }
            // Infinities and NaNs are stopped here, as the text lexer stops them, so neither
            // format lets them into positions, normals or matrices.
            if (!std::isfinite(t.number))
                fail(t.line, "bad number (not finite)");
            return t;
        }
        // A string's terminator is a separator of its own; it is read with the string.
        if (pos_ >= data_.size())
            return t;
        t.line = pos_;
        const std::uint16_t code = u16("a token");
        switch (code) {
        case 1:   // name
        case 2: { // string, followed by its terminator (a comma or semicolon token)
            const std::uint32_t length = u32("a length");
            // Comparing with the bytes left, and not adding the length to the position, keeps a
            // huge length from wrapping around and passing the test.
            if (length > data_.size() - pos_)
                fail(t.line, "a name or string runs past the end of the file");
            t.text = data_.substr(pos_, length);
            pos_ += length;
            t.kind = code == 1 ? TokenKind::Name : TokenKind::String;
            if (code == 2) {
                const std::uint16_t end = u16("a string's terminator");
                // Only these two may follow a string. The separator is swallowed here, which costs
                // nothing because the object tree drops separators anyway.
                if (end != kComma && end != kSemicolon)
                    fail(t.line, "a string must end with a comma or semicolon");
            }
            return t;
        }
        case 3: // integer
            t.kind = TokenKind::Number;
            t.integer = true;
            // Binary integers are read as unsigned, so a stored -1 arrives as 4294967295 and is
            // then caught as out of range when it is used as an index. A double holds every 32-bit
            // value exactly.
            t.number = double(u32("an integer"));
            return t;
        case 5: // GUID
            need(16, "a GUID");
            pos_ += 16;
            t.kind = TokenKind::Guid;
            return t;
        case 6:   // integer list
        case 7: { // float list
            const std::uint32_t count = u32("a list's count");
            // Integers are always 4 bytes; only floats widen to 8. With doubles and 20 bytes left,
            // 20 / 8 gives 2, so a list claiming 3 elements is refused. Dividing avoids a product
            // that could overflow where std::size_t has 32 bits.
            const std::size_t each = code == 6 ? 4 : (doubles_ ? 8 : 4);
            if (count > (data_.size() - pos_) / each)
                fail(t.line, "a list of " + std::to_string(count) + " numbers is more than the file holds");
            listLeft_ = count;
            listIntegers_ = code == 6;
            return next();
        }
        default:
            break;
        }
        // Codes without data are looked up in two tables of disjoint codes. Each returns null for
        // a code it does not know, and only when both do is the code an error.
        if (const char* punct = punctuation(code)) {
            t.kind = TokenKind::Punct;
            t.text = punct;
            return t;
        }
        if (const char* word = keyword(code)) {
            t.kind = TokenKind::Name;
            t.text = word;
            return t;
        }
        fail(t.line, "unknown token " + std::to_string(code));
    }

private:
    static constexpr std::uint16_t kComma = 19;
    static constexpr std::uint16_t kSemicolon = 20;

    // These strings give the parser the same text as the text lexer would. The round and angle
    // brackets and the point have no counterpart among the text format's punctuation; the parser
    // passes over them inside templates and refuses them inside an object.
    static const char* punctuation(std::uint16_t code) {
        switch (code) {
        case 10:
            return "{";
        case 11:
            return "}";
        case 12:
            return "(";
        case 13:
            return ")";
        case 14:
            return "[";
        case 15:
            return "]";
        case 16:
            return "<";
        case 17:
            return ">";
        case 18:
            return ".";
        case kComma:
            return ",";
        case kSemicolon:
            return ";";
        default:
            return nullptr;
        }
    }
    /// The words of template declarations.
    static const char* keyword(std::uint16_t code) {
        switch (code) {
        case 31:
            return "template";
        case 40:
            return "WORD";
        case 41:
            return "DWORD";
        case 42:
            return "FLOAT";
        case 43:
            return "DOUBLE";
        case 44:
            return "CHAR";
        case 45:
            return "UCHAR";
        case 46:
            return "SWORD";
        case 47:
            return "SDWORD";
        case 48:
            return "void";
        case 49:
            return "string";
        case 50:
            return "unicode";
        case 51:
            return "cstring";
        case 52:
            return "array";
        default:
            return nullptr;
        }
    }

    void need(std::size_t bytes, const char* what) const {
        // The position never passes the end, because each reader calls this before it moves on;
        // that is what keeps the unsigned subtraction from wrapping.
        if (data_.size() - pos_ < bytes)
            fail(pos_, std::string("the file ends inside ") + what);
    }
    std::uint16_t u16(const char* what) {
        need(2, what);
        const auto* p = reinterpret_cast<const unsigned char*>(data_.data() + pos_);
        pos_ += 2;
        return std::uint16_t(p[0] | (p[1] << 8));
    }
    std::uint32_t u32(const char* what) {
        need(4, what);
        const auto* p = reinterpret_cast<const unsigned char*>(data_.data() + pos_);
        pos_ += 4;
        // Each byte is widened before it is shifted. As a plain int, a top byte of 0x80 or more
        // shifted by 24 would reach the sign bit.
        return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
               (std::uint32_t(p[3]) << 24);
    }
    std::uint64_t u64(const char* what) {
        need(8, what);
        // The low half is read in a statement of its own because the order in which the two
        // operands of | are evaluated is not fixed, and both calls move the position.
        const std::uint64_t low = u32(what);
        return low | (std::uint64_t(u32(what)) << 32);
    }

    std::string_view data_;
    std::size_t pos_ = 0;
    bool doubles_ = false;
    // Elements still to be handed out from the current list; the kind of that list is kept
    // alongside because its token code is no longer at hand by then.
    std::uint32_t listLeft_ = 0;
    bool listIntegers_ = false;
};

// ---- 2b. Compressed files -----------------------------------------------------------------------

/// A compressed file holds, after its header, the size of the whole file uncompressed (header
/// included) and then blocks of at most 32 KiB of the body each: the uncompressed and the
/// compressed size (16 bits each; the compressed size counts the block's "CK" signature), "CK",
/// and a deflate stream that may refer back into the previous block's bytes.
constexpr std::size_t kBlockLimit = 32768;
/// Larger files are refused before anything is allocated for them.
constexpr std::uint32_t kMaxUncompressed = 64u << 20;

// Returns the body alone, without the 16 header bytes, so the caller can use it just like the body
// of a plain file. An uncompressed size of 16 gives an empty body and no block is read.
std::string inflateBody(std::string_view file) {
    std::string_view in = file.substr(kHeaderSize);
    auto le16 = [](std::string_view b, std::size_t at) {
        return std::uint32_t(static_cast<unsigned char>(b[at])) |
               (std::uint32_t(static_cast<unsigned char>(b[at + 1])) << 8);
    };
    if (in.size() < 4)
        throw LoadError{kMeshInvalidData, "compressed X file without its size"};
    const std::uint32_t total = le16(in, 0) | (le16(in, 2) << 16);
    if (total < kHeaderSize || total > kMaxUncompressed)
        throw LoadError{kMeshInvalidData,
                        "compressed X file with an impossible size of " + std::to_string(total) + " bytes"};
    // The stored size includes the header, which is not part of any block: a size of 1016 means
    // that the blocks must add up to exactly 1000 bytes.
    const std::size_t wanted = total - kHeaderSize;
    in.remove_prefix(4);
    std::string body;

    z_stream z{};
    // A negative window size tells zlib to expect a raw deflate stream with no zlib header or
    // checksum, which is what follows each "CK".
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        throw LoadError{E_OUTOFMEMORY, "cannot start decompressing"};
    // Releases the zlib state on every way out, including the throws inside the loop. It is
    // declared only after the init succeeded, so there is always a state to end.
    struct End {
        z_stream& z;
        ~End() { inflateEnd(&z); }
    } end{z};
    std::size_t offset = kHeaderSize + 4;
    std::size_t previous = 0; // where the previous block's bytes start in body
    while (body.size() < wanted) {
        if (in.size() < 6)
            throw LoadError{kMeshInvalidData,
                            "compressed X file cut short at byte " + std::to_string(offset) + " (" +
                                std::to_string(body.size()) + " of " + std::to_string(wanted) + " bytes)"};
        // With a packed size of 102, the block has 100 bytes of deflate data starting at offset 6,
        // and the next block starts at 4 + 102 = 106.
        const std::uint32_t size = le16(in, 0), packed = le16(in, 2);
        // These tests must all pass before the body grows or zlib is pointed at the input. A size
        // of 0 would let the loop run on without progress, and packed < 2 would make the
        // subtraction for avail_in wrap around.
        if (size == 0 || size > kBlockLimit || size > wanted - body.size() || packed < 2 ||
            packed > in.size() - 4 || in[4] != 'C' || in[5] != 'K')
            throw LoadError{kMeshInvalidData, "malformed compressed block at byte " + std::to_string(offset)};
        // Each block is a complete deflate stream, so the state starts afresh. A reset also
        // forgets the window, and the previous block's output has to be given back as the
        // dictionary for references into it to resolve. A block is at most 32 KiB, so it fits the
        // deflate window whole.
        inflateReset(&z);
        if (!body.empty())
            inflateSetDictionary(&z, reinterpret_cast<const Bytef*>(body.data() + previous),
                                 uInt(body.size() - previous));
        const std::size_t start = body.size();
        body.resize(start + size);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data() + 6));
        z.avail_in = uInt(packed - 2);
        // Set only after the resize, which may have moved the buffer.
        z.next_out = reinterpret_cast<Bytef*>(body.data() + start);
        z.avail_out = uInt(size);
        const int rc = inflate(&z, Z_FINISH);
        // Both conditions are needed: the stream must reach its end, and it must have filled the
        // block. A stream that is too long runs out of output space before its end, and one that
        // is too short leaves avail_out above 0.
        if (rc != Z_STREAM_END || z.avail_out != 0)
            throw LoadError{kMeshInvalidData, "compressed block at byte " + std::to_string(offset) +
                                                  " does not unpack to its " + std::to_string(size) +
                                                  " bytes"};
        previous = start;
        in.remove_prefix(4 + packed);
        offset += 4 + packed;
    }
    return body;
}

// ---- 3. Generic object tree --------------------------------------------------------------------

/// One value of an object's own data (numbers and strings; separators are not kept).
struct Value {
    // Tells which of the other fields count: the number and its integer flag, or the text. For a
    // number read from a text file the text holds its spelling, kept for messages.
    bool isString = false;
    double number = 0;
    bool integer = false;
    std::string_view text;
    std::size_t line = 0;
};

struct Object;

/// A child of an object: a nested object or a reference by name to one defined elsewhere.
struct Child {
    // Null for a reference, in which case the name below is the one to look up. Code that walks
    // the children must test this first.
    std::unique_ptr<Object> object;
    std::string_view reference;
    std::size_t line = 0;
};

struct Object {
    std::string_view type;
    std::string_view name;
    std::size_t line = 0;
    // Nested lists are flattened: "2; 0,1,2;, 3,4,5;;" becomes the seven numbers 2, 0, 1, 2, 3, 4,
    // 5. The counts in the data are what gives it back its structure, and Reader walks it in file
    // order.
    std::vector<Value> data;
    std::vector<Child> children;
};

class TreeParser {
public:
    // One token is always read ahead, so the constructor itself can already throw on a bad first
    // token. The methods below start with their first token in tok_ and leave it on the first
    // token after what they read.
    explicit TreeParser(TokenSource& lexer) : lexer_(lexer) { advance(); }

    std::vector<std::unique_ptr<Object>> parseFile() {
        std::vector<std::unique_ptr<Object>> top;
        while (tok_.kind != TokenKind::End) {
            // Stray separators between top-level objects are tolerated.
            if (tok_.kind == TokenKind::Punct && (tok_.text == ";" || tok_.text == ",")) {
                advance();
                continue;
            }
            if (tok_.kind != TokenKind::Name)
                fail(tok_.line, "expected a template or a data object");
            if (tok_.text == "template") {
                skipTemplate();
                continue;
            }
            top.push_back(parseObject(1));
        }
        return top;
    }

private:
    void advance() { tok_ = lexer_.next(); }
    bool isPunct(char c) const { return tok_.kind == TokenKind::Punct && tok_.text[0] == c; }

    void skipTemplate() {
        const std::size_t line = tok_.line;
        advance(); // "template"
        if (tok_.kind != TokenKind::Name)
            fail(line, "template without a name");
        advance();
        if (!isPunct('{'))
            fail(line, "template without a body");
        // The loop starts on the opening brace, which raises the depth to 1 before the first test.
        // It steps over the closing brace as well and so ends on the token after the template.
        int depth = 0;
        do {
            if (tok_.kind == TokenKind::End)
                fail(line, "unterminated template");
            if (isPunct('{'))
                ++depth;
            else if (isPunct('}'))
                --depth;
            advance();
        } while (depth > 0);
    }

    /// At the object's type name.
    std::unique_ptr<Object> parseObject(int depth) {
        // Top-level objects have depth 1, so 64 levels are accepted and the 65th is refused. Later
        // recursive walks over the tree rely on this limit too.
        if (depth > kMaxDepth)
            fail(tok_.line, "objects nested too deeply");
        auto obj = std::make_unique<Object>();
        obj->type = tok_.text;
        obj->line = tok_.line;
        advance();
        if (tok_.kind == TokenKind::Name) {
            obj->name = tok_.text;
            advance();
        }
        if (tok_.kind == TokenKind::Guid)
            advance();
        if (!isPunct('{'))
            fail(tok_.line, "expected '{' after \"" + std::string(obj->type) + "\"");
        advance();
        if (tok_.kind == TokenKind::Guid)
            advance();
        for (;;) {
            switch (tok_.kind) {
            case TokenKind::End:
                fail(tok_.line, "unexpected end of file inside \"" + std::string(obj->type) + "\" (line " +
                                    std::to_string(obj->line) + ")");
            case TokenKind::Number:
                obj->data.push_back(Value{false, tok_.number, tok_.integer, tok_.text, tok_.line});
                advance();
                break;
            case TokenKind::String:
                obj->data.push_back(Value{true, 0, false, tok_.text, tok_.line});
                advance();
                break;
            case TokenKind::Guid:
                advance();
                break;
            case TokenKind::Name:
                obj->children.push_back(Child{parseObject(depth + 1), {}, tok_.line});
                break;
            case TokenKind::Punct:
                if (isPunct('}')) {
                    advance();
                    return obj;
                }
                if (isPunct('{')) {
                    obj->children.push_back(parseReference());
                } else if (isPunct(',') || isPunct(';')) {
                    advance();
                } else {
                    fail(tok_.line, "unexpected '" + std::string(tok_.text) + "'");
                }
                break;
            }
        }
    }

    /// At '{' of "{ Name }" or "{ Name <guid> }" or "{ <guid> }".
    Child parseReference() {
        // A reference that holds only a GUID leaves the name empty; GUIDs are not resolved.
        Child ref;
        ref.line = tok_.line;
        advance();
        if (tok_.kind == TokenKind::Name) {
            ref.reference = tok_.text;
            advance();
        }
        if (tok_.kind == TokenKind::Guid)
            advance();
        if (!isPunct('}'))
            fail(ref.line, "malformed reference");
        advance();
        return ref;
    }

    TokenSource& lexer_;
    Token tok_;
};

// ---- 4. Reading data values --------------------------------------------------------------------

class Reader {
public:
    // Keeps a reference to the object and a position in its data, so the object must outlive the
    // reader. Values are taken strictly in order; each method checks the value it consumes, and
    // expectEnd() then proves that none are left over.
    explicit Reader(const Object& obj) : obj_(obj) {}

    std::size_t remaining() const { return obj_.data.size() - at_; }
    std::size_t line() const { return at_ < obj_.data.size() ? obj_.data[at_].line : obj_.line; }

    float number(const char* what) {
        const Value& v = take(what);
        if (v.isString)
            fail(v.line, std::string(what) + " must be a number");
        return float(v.number);
    }

    /// A count of elements that take at least `valuesEach` data values, checked against what the
    /// object really holds before anyone allocates for it.
    std::uint32_t count(const char* what, std::size_t valuesEach) {
        const Value& v = take(what);
        if (v.isString || !v.integer || v.number < 0)
            fail(v.line, std::string(what) + " must be a whole number of at least 0");
        // The count itself has already been taken, so remaining() is what follows it. A vertex
        // count of 3 at 3 values each needs 9 more; with 8 left, 8 / 3 is about 2.67 and the count
        // is refused. The 32-bit limit comes first because converting a larger double would be
        // undefined; it is the only upper limit when valuesEach is 0.
        if (v.number > 4294967295.0 ||
            (valuesEach > 0 && v.number > double(remaining()) / double(valuesEach)))
            fail(v.line, std::string(what) + " " + shown(v) + " is more than the data holds");
        return std::uint32_t(v.number);
    }

    // Accepts 0 up to limit - 1. A limit of 0 refuses every index, so a face of a mesh without
    // vertices fails here.
    std::uint32_t index(const char* what, std::uint32_t limit) {
        const Value& v = take(what);
        if (v.isString || !v.integer || v.number < 0 || v.number >= double(limit))
            fail(v.line, std::string(what) + " " + shown(v) + " is out of range");
        return std::uint32_t(v.number);
    }

    std::string_view string(const char* what) {
        const Value& v = take(what);
        if (!v.isString)
            fail(v.line, std::string(what) + " must be a string");
        return v.text;
    }

    void expectEnd() const {
        if (remaining() != 0)
            fail(line(), "more data than \"" + std::string(obj_.type) + "\" declares");
    }

private:
    /// The value as the file wrote it (a binary file's numbers have no text).
    static std::string shown(const Value& v) {
        // Only for messages. Binary numbers are formatted again from their value, which gives the
        // shortest text that reads back the same.
        if (!v.text.empty())
            return std::string(v.text);
        char buffer[32];
        const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v.number);
        return ec == std::errc() ? std::string(buffer, end) : std::string("?");
    }

    const Value& take(const char* what) {
        if (at_ >= obj_.data.size())
            fail(obj_.line, "\"" + std::string(obj_.type) + "\" ends before its " + what);
        return obj_.data[at_++];
    }

    const Object& obj_;
    std::size_t at_ = 0;
};

// ---- 5. Mesh, normals, texture coordinates, materials ------------------------------------------

/// The materials of the file by name, so that material lists may refer to them.
using MaterialIndex = std::unordered_map<std::string_view, const Object*>;

// Walks the whole tree, so materials nested in frames or in another mesh's list can be referred to
// as well. emplace keeps the first of several materials with the same name. The index holds views
// and pointers into the tree, which must stay alive and unmoved while it is used.
void indexMaterials(const Object& obj, MaterialIndex& index) {
    if (equalsNoCaseAscii(obj.type, "Material") && !obj.name.empty())
        index.emplace(obj.name, &obj);
    for (const Child& c : obj.children)
        if (c.object)
            indexMaterials(*c.object, index);
}

MeshMaterial readMaterial(const Object& obj) {
    Reader r(obj);
    MeshMaterial m;
    // The numbers come in a fixed order of 11: four for the face colour, one for the power, then
    // three each for specular and emissive. Those last two have no alpha in the file, so it is set
    // to 1 below. Swapping any reads would silently mix up the colours.
    m.diffuse.r = r.number("face colour");
    m.diffuse.g = r.number("face colour");
    m.diffuse.b = r.number("face colour");
    m.diffuse.a = r.number("face colour");
    m.power = r.number("power");
    m.specular.r = r.number("specular colour");
    m.specular.g = r.number("specular colour");
    m.specular.b = r.number("specular colour");
    m.emissive.r = r.number("emissive colour");
    m.emissive.g = r.number("emissive colour");
    m.emissive.b = r.number("emissive colour");
    m.specular.a = 1.f;
    m.emissive.a = 1.f;
    r.expectEnd();
    for (const Child& c : obj.children) {
        if (c.object && equalsNoCaseAscii(c.object->type, "TextureFilename")) {
            Reader t(*c.object);
            m.textureFilename = std::string(t.string("file name"));
            t.expectEnd();
            // The first file name wins; a material carries one texture.
            break;
        }
    }
    return m;
}

/// One Mesh object as read, before splitting vertices.
struct RawMesh {
    std::vector<Vec3> positions;
    // For a triangle followed by a quad this is {0, 3, 7}: polygon p owns the corners from
    // faceStart[p] up to but not including faceStart[p + 1]. The extra end entry means the polygon
    // count is always the size minus one.
    std::vector<std::uint32_t> faceStart; // into corners, one per polygon, plus the end
    std::vector<std::uint32_t> corners;   // position indices
    std::vector<Vec3> normals;
    std::vector<std::uint32_t> normalCorners; // normal index per corner; empty without normals
    std::vector<Vec2> texCoords;              // one per position; empty without
    std::vector<std::uint32_t> polygonMaterial;
    std::vector<MeshMaterial> materials;
    bool hasMaterialList = false;
};

// A count (named countName in messages) and that many vectors of three numbers (each named what).
std::vector<Vec3> readVectors(Reader& r, const char* countName, const char* what) {
    // Each vector takes three values, so the count is proved against the data before the vector is
    // allocated.
    std::vector<Vec3> out(r.count(countName, 3));
    for (Vec3& v : out) {
        v.x = r.number(what);
        v.y = r.number(what);
        v.z = r.number(what);
    }
    return out;
}

void readNormals(const Object& obj, RawMesh& mesh) {
    Reader r(obj);
    mesh.normals = readVectors(r, "normal count", "normal");
    const auto n = std::uint32_t(mesh.normals.size());
    // Needs the faces of the mesh, with their end entry, to be read already; readMesh handles the
    // children only after that.
    const std::size_t polygons = mesh.faceStart.size() - 1;
    const std::uint32_t faces = r.count("normal face count", 1);
    if (faces != polygons)
        fail(obj.line,
             "MeshNormals has " + std::to_string(faces) + " faces, the mesh " + std::to_string(polygons));
    mesh.normalCorners.resize(mesh.corners.size());
    for (std::size_t p = 0; p < polygons; ++p) {
        const std::uint32_t size = r.count("normal face size", 1);
        const std::uint32_t want = mesh.faceStart[p + 1] - mesh.faceStart[p];
        // Normals are stored per corner in parallel to the position indices, so both face lists
        // must have the same shape. A quad in the mesh paired with a normal face of three corners
        // would shift every later normal by one.
        if (size != want)
            fail(r.line(), "normal face " + std::to_string(p) + " has " + std::to_string(size) +
                               " corners, the mesh face " + std::to_string(want));
        for (std::uint32_t k = 0; k < size; ++k)
            mesh.normalCorners[mesh.faceStart[p] + k] = r.index("normal index", n);
    }
    r.expectEnd();
}

void readTexCoords(const Object& obj, RawMesh& mesh) {
    Reader r(obj);
    const std::uint32_t n = r.count("texture coordinate count", 2);
    if (n != mesh.positions.size())
        fail(obj.line, "MeshTextureCoords has " + std::to_string(n) + " entries for " +
                           std::to_string(mesh.positions.size()) + " vertices");
    mesh.texCoords.resize(n);
    for (Vec2& t : mesh.texCoords) {
        t.x = r.number("texture coordinate");
        t.y = r.number("texture coordinate");
    }
    r.expectEnd();
}

void readMaterialList(const Object& obj, const MaterialIndex& named, RawMesh& mesh) {
    Reader r(obj);
    // The materials are children and take no data values, so this count cannot be checked against
    // the data here. Nothing is allocated from it; the number of materials really found is
    // compared with it at the end.
    const std::uint32_t materials = r.count("material count", 0);
    const std::uint32_t faces = r.count("material face count", 1);
    const std::size_t polygons = mesh.faceStart.size() - 1;
    mesh.polygonMaterial.assign(polygons, 0);
    for (std::uint32_t i = 0; i < faces; ++i) {
        // Entries beyond the last polygon are still read and checked for range, because
        // expectEnd() would otherwise find them left over; they are then dropped.
        const std::uint32_t m = r.index("material index", materials);
        if (i < polygons)
            mesh.polygonMaterial[i] = m;
    }
    // A shorter list lets its last entry stand for the remaining faces.
    if (faces > 0)
        for (std::size_t i = faces; i < polygons; ++i)
            mesh.polygonMaterial[i] = mesh.polygonMaterial[faces - 1];
    r.expectEnd();
    for (const Child& c : obj.children) {
        // Once the declared number is reached, further children are ignored. Inline materials and
        // references are counted together in file order, since that order is what the material
        // indices refer to.
        if (mesh.materials.size() == materials)
            break;
        if (c.object) {
            if (equalsNoCaseAscii(c.object->type, "Material"))
                mesh.materials.push_back(readMaterial(*c.object));
        } else {
            auto it = named.find(c.reference);
            if (it == named.end())
                fail(c.line, "unknown material \"" + std::string(c.reference) + "\"");
            mesh.materials.push_back(readMaterial(*it->second));
        }
    }
    if (mesh.materials.size() != materials)
        fail(obj.line, "material list declares " + std::to_string(materials) + " materials but gives " +
                           std::to_string(mesh.materials.size()));
    mesh.hasMaterialList = true;
}

RawMesh readMesh(const Object& obj, const MaterialIndex& named) {
    RawMesh mesh;
    Reader r(obj);
    mesh.positions = readVectors(r, "vertex count", "vertex");
    const auto vertices = std::uint32_t(mesh.positions.size());
    // The smallest face takes four values, its size and three corners, which bounds the count and
    // with it the reservation below.
    const std::uint32_t faces = r.count("face count", 4);
    mesh.faceStart.reserve(std::size_t(faces) + 1);
    for (std::uint32_t f = 0; f < faces; ++f) {
        // Taken before the size is read, because afterwards the reader already stands on the first
        // corner, which may be on another line.
        const std::size_t line = r.line();
        const std::uint32_t size = r.count("face size", 1);
        if (size < 3)
            fail(line, "face " + std::to_string(f) + " has fewer than three corners");
        mesh.faceStart.push_back(std::uint32_t(mesh.corners.size()));
        for (std::uint32_t k = 0; k < size; ++k)
            mesh.corners.push_back(r.index("vertex index", vertices));
    }
    // Closes the last polygon. With no faces this is the only entry, so readers that subtract one
    // from the size still get 0.
    mesh.faceStart.push_back(std::uint32_t(mesh.corners.size()));
    r.expectEnd();
    // The child readers compare their counts with the positions and faces, so they can run only
    // now. Nested objects of other types are ignored, and so are references.
    for (const Child& c : obj.children) {
        if (!c.object)
            continue;
        const std::string_view type = c.object->type;
        if (equalsNoCaseAscii(type, "MeshNormals"))
            readNormals(*c.object, mesh);
        else if (equalsNoCaseAscii(type, "MeshTextureCoords"))
            readTexCoords(*c.object, mesh);
        else if (equalsNoCaseAscii(type, "MeshMaterialList"))
            readMaterialList(*c.object, named, mesh);
    }
    return mesh;
}

// ---- 6. Frames and joining the meshes ----------------------------------------------------------

struct PlacedMesh {
    RawMesh mesh;
    Matrix world;
};

Matrix readFrameMatrix(const Object& obj) {
    Reader r(obj);
    Matrix m;
    // Sixteen numbers, row by row.
    for (auto& row : m.m)
        for (float& v : row)
            v = r.number("matrix element");
    r.expectEnd();
    return m;
}

void collectMeshes(const Object& obj, const Matrix& parent, const MaterialIndex& named,
                   std::vector<PlacedMesh>& out) {
    // A mesh gets the matrix of the frame it sits in, or the identity at the top level. Apart from
    // meshes, only frames are searched, so a mesh nested in any other kind of object is not picked
    // up.
    if (equalsNoCaseAscii(obj.type, "Mesh")) {
        out.push_back(PlacedMesh{readMesh(obj, named), parent});
        return;
    }
    if (!equalsNoCaseAscii(obj.type, "Frame"))
        return;
    Matrix world = parent;
    // The matrix is looked for in a pass of its own, so that it also applies to meshes and frames
    // listed before it. Each one found is combined with the parent and not with the one before, so
    // the last of several wins. The frame's own matrix stands on the left, which fits the row
    // vectors used in transformNormal.
    for (const Child& c : obj.children)
        if (c.object && equalsNoCaseAscii(c.object->type, "FrameTransformMatrix"))
            world = readFrameMatrix(*c.object) * parent;
    for (const Child& c : obj.children)
        if (c.object)
            collectMeshes(*c.object, world, named, out);
}

Vec3 transformNormal(const Matrix& inverseTranspose, const Vec3& n) {
    const auto& m = inverseTranspose.m;
    // The normal is a row vector and only the upper 3x3 part is used, so translation has no effect
    // on it. The result is scaled back to length 1; a zero vector is returned as it is, to avoid
    // dividing by zero.
    Vec3 r{n.x * m[0][0] + n.y * m[1][0] + n.z * m[2][0], n.x * m[0][1] + n.y * m[1][1] + n.z * m[2][1],
           n.x * m[0][2] + n.y * m[1][2] + n.z * m[2][2]};
    const float len = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
    if (len > 0)
        r = {r.x / len, r.y / len, r.z / len};
    return r;
}

XFileMesh joinMeshes(std::vector<PlacedMesh>& placed) {
    bool anyNormals = false, anyTexCoords = false, anyMaterials = false;
    for (const PlacedMesh& p : placed) {
        // The vertex format is shared by the whole result, so one mesh with normals or texture
        // coordinates turns them on for all. Vertices of meshes that lack them keep what
        // MeshVertex starts out with.
        anyNormals |= !p.mesh.normals.empty();
        anyTexCoords |= !p.mesh.texCoords.empty();
        anyMaterials |= p.mesh.hasMaterialList;
    }
    XFileMesh result;
    std::vector<MeshVertex> vertices;
    std::vector<std::uint32_t> indices;
    std::vector<std::uint32_t> attributes;
    for (PlacedMesh& p : placed) {
        RawMesh& raw = p.mesh;
        // Indices and material numbers count from 0 within each mesh, so both are shifted by what
        // the earlier meshes added. With 10 vertices already there, this mesh's position 2 becomes
        // vertex 12. The base includes vertices that earlier meshes gained by splitting.
        const std::uint32_t base = std::uint32_t(vertices.size());
        const std::uint32_t materialBase = std::uint32_t(result.materials.size());
        if (raw.hasMaterialList) {
            for (MeshMaterial& m : raw.materials)
                result.materials.push_back(std::move(m));
        } else if (anyMaterials) {
            // Some other mesh brings materials, so this one needs an entry of its own; without it,
            // its faces would take on the number of a neighbour's material.
            MeshMaterial white;
            white.diffuse = {1, 1, 1, 1};
            white.specular = {0, 0, 0, 1};
            white.emissive = {0, 0, 0, 1};
            result.materials.push_back(white);
            raw.polygonMaterial.assign(raw.faceStart.size() - 1, 0);
        } else {
            raw.polygonMaterial.assign(raw.faceStart.size() - 1, 0);
        }

        const bool identity = p.world == Matrix::identity();
        Matrix normalMatrix;
        if (!identity) {
            Matrix inv;
            normalMatrix = p.world;
            // Normals need the inverse transpose to stay at right angles to the surface under
            // uneven scaling. With x scaled by 2, the normal (0.707, 0.707, 0) becomes (0.354,
            // 0.707, 0) and, at length 1, (0.447, 0.894, 0), leaning away from the stretched axis.
            // If the matrix has no inverse, the world matrix itself is used.
            if (p.world.inverse(inv))
                for (int i = 0; i < 4; ++i)
                    for (int j = 0; j < 4; ++j)
                        normalMatrix.m[i][j] = inv.m[j][i];
        }
        // All positions go in first, used by a face or not, so that vertex base + pos is the
        // position pos. Split vertices are appended behind them and do not disturb this.
        for (std::size_t i = 0; i < raw.positions.size(); ++i) {
            MeshVertex v;
            v.position = identity ? raw.positions[i] : p.world.transformCoord(raw.positions[i]);
            if (!raw.texCoords.empty())
                v.texCoord = raw.texCoords[i];
            vertices.push_back(v);
        }
        // A position used with more than one normal becomes one vertex per normal; the first
        // normal a position meets stays on the original vertex.
        const bool hasNormals = !raw.normalCorners.empty();
        // Here kNoNeighbour marks a position that has not met a normal yet.
        std::vector<std::uint32_t> firstNormal(raw.positions.size(), kNoNeighbour);
        std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> split;
        std::vector<std::uint32_t> cornerVertex(raw.corners.size());
        for (std::size_t c = 0; c < raw.corners.size(); ++c) {
            const std::uint32_t pos = raw.corners[c];
            if (!hasNormals) {
                cornerVertex[c] = base + pos;
                continue;
            }
            const std::uint32_t nrm = raw.normalCorners[c];
            const Vec3 normal = identity ? raw.normals[nrm] : transformNormal(normalMatrix, raw.normals[nrm]);
            if (firstNormal[pos] == kNoNeighbour) {
                firstNormal[pos] = nrm;
                vertices[base + pos].normal = normal;
                cornerVertex[c] = base + pos;
            } else if (firstNormal[pos] == nrm) {
                cornerVertex[c] = base + pos;
            } else {
                // Corners that share both position and normal share the split vertex too. A cube
                // with 8 positions and 3 face normals at each keeps its 8 vertices and gains 16,
                // 24 in all. The placeholder 0 is replaced at once when the pair is new.
                auto [it, fresh] = split.emplace(std::make_pair(pos, nrm), 0u);
                if (fresh) {
                    // A copy, which carries over the position and texture coordinates, and not a
                    // reference, since push_back may move the vertices.
                    MeshVertex v = vertices[base + pos];
                    v.normal = normal;
                    vertices.push_back(v);
                    it->second = std::uint32_t(vertices.size() - 1);
                }
                cornerVertex[c] = it->second;
            }
        }
        for (std::size_t f = 0; f + 1 < raw.faceStart.size(); ++f) {
            const std::uint32_t first = raw.faceStart[f], end = raw.faceStart[f + 1];
            // Splits the polygon into a fan around its first corner: a quad a, b, c, d gives (a,
            // b, c) and (a, c, d), and n corners give n - 2 triangles. Each triangle repeats the
            // polygon's material, so attributes holds one entry for every three indices. The
            // winding order is kept.
            for (std::uint32_t k = first + 1; k + 1 < end; ++k) {
                indices.insert(indices.end(), {cornerVertex[first], cornerVertex[k], cornerVertex[k + 1]});
                attributes.push_back(materialBase + raw.polygonMaterial[f]);
            }
        }
    }
    std::uint32_t fvf = kFvfPosition;
    if (anyNormals)
        fvf |= kFvfNormal;
    if (anyTexCoords)
        fvf |= kFvfTex1;
    std::string why;
    if (FAILED(
            makeMesh(std::move(vertices), std::move(indices), std::move(attributes), fvf, result.mesh, &why)))
        throw LoadError{kMeshInvalidData, why};
    return result;
}

XFileMesh parseXFile(std::string_view text) {
    const Header header = checkHeader(text);
    // Tokens, objects and the material index are all views into the body, so this string must live
    // until joinMeshes is done. The result copies what it needs and keeps no view of it.
    std::string unpacked;
    std::string_view body = text.substr(kHeaderSize);
    if (header.compressed) {
        unpacked = inflateBody(text);
        body = unpacked;
    }
    std::unique_ptr<TokenSource> lexer;
    if (header.binary)
        lexer = std::make_unique<BinaryLexer>(body, header.doubles);
    else
        lexer = std::make_unique<Lexer>(body, 0);
    TreeParser parser(*lexer);
    const std::vector<std::unique_ptr<Object>> top = parser.parseFile();
    // All materials are indexed before any mesh is read, so a list may refer to a material that
    // comes later in the file.
    MaterialIndex named;
    for (const auto& obj : top)
        indexMaterials(*obj, named);
    std::vector<PlacedMesh> placed;
    for (const auto& obj : top)
        collectMeshes(*obj, Matrix::identity(), named, placed);
    // A mesh without faces is accepted next to others that have some; only a file with no faces at
    // all is refused.
    std::size_t faces = 0;
    for (const PlacedMesh& p : placed)
        faces += p.mesh.faceStart.size() - 1;
    if (placed.empty() || faces == 0)
        throw LoadError{kMeshInvalidData, "the file holds no mesh with faces"};
    return joinMeshes(placed);
}

} // namespace

// ---- 7. Entry points ---------------------------------------------------------------------------

HRESULT loadXFileFromMemory(const void* data, std::size_t size, XFileMesh& out, std::string* error) {
    out = XFileMesh{};
    // A null pointer with size 0 is let through to the header check, which then reports that this
    // is not an X file.
    if (!data && size > 0) {
        if (error)
            *error = "no data";
        return E_POINTER;
    }
    const std::string_view file(static_cast<const char*>(data), size);
    try {
        out = parseXFile(file);
        // The message is emptied on success, so text from an earlier call does not linger.
        if (error)
            error->clear();
        return S_OK;
    } catch (const LoadError& e) {
        if (error) {
            *error = e.message;
            // Positions in a binary body are byte offsets, not lines.
            if (file.size() >= kHeaderSize && file[8] == 'b' && error->compare(0, 5, "line ") == 0)
                error->replace(0, 5, "byte ");
        }
        // A failed load leaves the output empty, never half filled.
        out = XFileMesh{};
        return e.code;
    }
}

HRESULT loadXFile(std::string_view path, XFileMesh& out, std::string* error) {
    out = XFileMesh{};
    const auto bytes = readFileBytes(path);
    // A file that cannot be read gives E_FAIL, which callers can tell apart from the
    // kMeshInvalidData of bad content.
    if (!bytes) {
        if (error)
            *error = "cannot read \"" + std::string(path) + "\"";
        return E_FAIL;
    }
    return loadXFileFromMemory(bytes->data(), bytes->size(), out, error);
}

} // namespace platform::gpu
