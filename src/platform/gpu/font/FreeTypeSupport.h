#pragma once
// FreeType handles shared by the registry and the device fonts of this folder (not for use
// outside it). Main thread only: a FreeType library and its faces are not thread-safe.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::gpu::detail {

/// Owns one FT_Library. Faces hold a shared_ptr to it so that it outlives them.
class FreeTypeLibrary {
public:
    FreeTypeLibrary();
    ~FreeTypeLibrary();
    FreeTypeLibrary(const FreeTypeLibrary&) = delete;
    FreeTypeLibrary& operator=(const FreeTypeLibrary&) = delete;

    /// Null when FreeType could not be initialised.
    FT_Library get() const { return library_; }

private:
    FT_Library library_ = nullptr;
};

/// One open FT_Face together with what it reads from: the library and, for a face opened from
/// memory, the bytes (shared, so that removing an installed font never frees bytes a face reads).
class FreeTypeFace {
public:
    FreeTypeFace() = default;
    ~FreeTypeFace();
    FreeTypeFace(const FreeTypeFace&) = delete;
    FreeTypeFace& operator=(const FreeTypeFace&) = delete;

    /// Opens face `index` of a file on disk (UTF-8 path) or of the given bytes. False on failure.
    bool openFile(std::shared_ptr<FreeTypeLibrary> library, const std::string& path, long index);
    bool openMemory(std::shared_ptr<FreeTypeLibrary> library,
                    std::shared_ptr<const std::vector<std::uint8_t>> bytes, long index);

    FT_Face get() const { return face_; }

private:
    std::shared_ptr<FreeTypeLibrary> library_;
    std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
    FT_Face face_ = nullptr;
};

/// The family names a face is known by: the English family name first, then localised ones and
/// FreeType's own name, UTF-8, without duplicates. Empty when the face names none.
std::vector<std::string> familyNamesOf(FT_Face face);

/// True when the face is itself bold (weight class 600 or more, or flagged bold) or italic.
bool faceIsBold(FT_Face face);
bool faceIsItalic(FT_Face face);

} // namespace platform::gpu::detail
