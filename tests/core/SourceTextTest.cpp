// The program's own sources are UTF-8 text: identifiers and comments with umlauts read the same
// in every editor and tool (a single byte of another code page makes grep call the file binary
// and shows as garbage beside its neighbours). Data keys in cp1252 are written as byte escapes.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace {

/// The offset of the first byte that does not belong to a well-formed UTF-8 sequence, or -1.
long firstBadByte(const std::string& text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        std::size_t len = 0;
        unsigned min = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            min = 0x800;
        } else if ((c & 0xF8) == 0xF0 && c <= 0xF4) {
            len = 4;
            min = 0x10000;
        } else {
            return long(i);
        }
        if (i + len > n)
            return long(i);
        unsigned code = c & (0x7F >> len);
        for (std::size_t k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                return long(i);
            code = (code << 6) | (s[i + k] & 0x3F);
        }
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return long(i);
        i += len;
    }
    return -1;
}

} // namespace

TEST(SourceText, TheCheckTellsUtf8FromOtherBytes) {
    const struct {
        std::string text;
        long bad;
    } cases[] = {
        {"plain ASCII", -1},
        {"Geb\xC3\xA4ude", -1},   // Gebäude in UTF-8
        {"Geb\xE4ude", 3},        // the same in cp1252
        {"\xC3", 0},              // cut short
        {"\xC0\xAF", 0},          // an overlong slash
        {"\xED\xA0\x80", 0},      // a surrogate
        {"\xF0\x9F\x8C\xBE", -1}, // a sheaf of rice
    };
    for (const auto& c : cases)
        EXPECT_EQ(firstBadByte(c.text), c.bad) << c.text;
}

TEST(SourceText, EverySourceFileIsUtf8) {
    namespace fs = std::filesystem;
    const fs::path root = DW_SOURCE_DIR;
    int read = 0;
    for (const char* folder : {"src", "tests", "bench", "fuzz", "tools"}) {
        if (!fs::is_directory(root / folder))
            continue;
        for (const auto& e : fs::recursive_directory_iterator(root / folder)) {
            const std::string ext = e.path().extension().string();
            if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".cc" && ext != ".hpp"))
                continue;
            std::ifstream in(e.path(), std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            ++read;
            EXPECT_EQ(firstBadByte(text), -1) << fs::relative(e.path(), root).string();
        }
    }
    EXPECT_GT(read, 0) << "the sources were found under " << root;
}
