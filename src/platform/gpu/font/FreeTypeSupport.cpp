/*
 * Owns FreeType's library and face handles, and reads from an open face the names, weight and
 * slant that faces are matched by. A face that opens successfully keeps a share of its library,
 * and of its bytes when it came from memory, so callers may let go of theirs. A failed open
 * returns false and leaves the object as it was, while one that already holds a face refuses
 * another. Names in either encoding come out as UTF-8, so they can be compared with each other.
 */
#include "platform/gpu/font/FreeTypeSupport.h"

#include "platform/base/Text.h"

#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>

namespace platform::gpu::detail {

FreeTypeLibrary::FreeTypeLibrary() {
    // A null handle records the failure; both open methods check for it and return false.
    if (FT_Init_FreeType(&library_) != 0)
        library_ = nullptr;
}

FreeTypeLibrary::~FreeTypeLibrary() {
    if (library_ != nullptr)
        FT_Done_FreeType(library_);
}

FreeTypeFace::~FreeTypeFace() {
    // The destructor body runs before the members are released, so the library and the bytes are
    // still alive while the face closes.
    if (face_ != nullptr)
        FT_Done_Face(face_);
}

bool FreeTypeFace::openFile(std::shared_ptr<FreeTypeLibrary> library, const std::string& path, long index) {
    if (!library || library->get() == nullptr || face_ != nullptr)
        return false;
    FT_Face face = nullptr;
    if (FT_New_Face(library->get(), path.c_str(), index, &face) != 0)
        return false;
    face_ = face;
    library_ = std::move(library);
    return true;
}

bool FreeTypeFace::openMemory(std::shared_ptr<FreeTypeLibrary> library,
                              std::shared_ptr<const std::vector<std::uint8_t>> bytes, long index) {
    if (!library || library->get() == nullptr || !bytes || bytes->empty() || face_ != nullptr)
        return false;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library->get(), bytes->data(), FT_Long(bytes->size()), index, &face) != 0)
        return false;
    face_ = face;
    library_ = std::move(library);
    // FreeType reads a memory face from the caller's buffer in place, so the bytes must live as
    // long as the face.
    bytes_ = std::move(bytes);
    return true;
}

namespace {

// A name-table string as UTF-8: UTF-16BE for the Windows and Unicode platforms, else bytes taken
// as Latin text.
std::string decodeName(const FT_SfntName& name) {
    std::string out;
    const bool utf16 =
        name.platform_id == TT_PLATFORM_MICROSOFT || name.platform_id == TT_PLATFORM_APPLE_UNICODE;
    if (utf16) {
        std::u32string cps;
        // Steps by two-byte units; an odd byte at the end is ignored.
        for (FT_UInt i = 0; i + 1 < name.string_len; i += 2) {
            char32_t unit = (char32_t(name.string[i]) << 8) | name.string[i + 1];
            if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < name.string_len) {
                const char32_t low = (char32_t(name.string[i + 2]) << 8) | name.string[i + 3];
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                    // The extra step below skips the low half.
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    i += 2;
                }
            }
            cps.push_back(unit);
        }
        for (char32_t cp : cps) {
            if (cp == 0)
                break;
            appendUtf8(out, cp);
        }
        return out;
    }
    std::string raw;
    for (FT_UInt i = 0; i < name.string_len && name.string[i] != 0; ++i)
        raw.push_back(char(name.string[i]));
    return cp1252ToUtf8(raw);
}

} // namespace

std::vector<std::string> familyNamesOf(FT_Face face) {
    std::vector<std::string> names;
    if (face == nullptr)
        return names;
    auto addName = [&](std::string n) {
        if (!n.empty() && std::find(names.begin(), names.end(), n) == names.end())
            names.push_back(std::move(n));
    };
    std::string english;
    std::vector<std::string> others;
    const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
    for (FT_UInt i = 0; i < count; ++i) {
        FT_SfntName name{};
        if (FT_Get_Sfnt_Name(face, i, &name) != 0 || name.name_id != TT_NAME_ID_FONT_FAMILY)
            continue;
        std::string text = decodeName(name);
        // The first US English Windows name is held back to lead the list; any further one joins
        // the others, where addName drops duplicates.
        if (name.platform_id == TT_PLATFORM_MICROSOFT &&
            name.language_id == TT_MS_LANGID_ENGLISH_UNITED_STATES && english.empty())
            english = text;
        else
            others.push_back(std::move(text));
    }
    addName(english);
    for (auto& n : others)
        addName(std::move(n));
    // Covers formats without a name table, for which the count above is 0.
    if (face->family_name != nullptr)
        addName(face->family_name);
    return names;
}

bool faceIsBold(FT_Face face) {
    if (face == nullptr)
        return false;
    // FreeType marks an absent OS/2 table with version 0xFFFF. A stated weight overrides the style
    // flag: 700 is bold and 500 is not, whatever the flag says; a weight of 0 falls back to the
    // flag.
    if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        os2 != nullptr && os2->version != 0xFFFF && os2->usWeightClass != 0)
        return os2->usWeightClass >= 600;
    return (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
}

bool faceIsItalic(FT_Face face) {
    return face != nullptr && (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
}

} // namespace platform::gpu::detail
