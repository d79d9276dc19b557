#pragma once
// Where device fonts find their faces: font files installed from memory by the program, then the
// faces of the system (fontconfig), then a default sans face.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::gpu {

namespace detail {
class FreeTypeLibrary;
}

/// Names one font file installed from memory; 0 means none.
using FontResourceHandle = std::uintptr_t;

/// The face chosen for a font request.
struct FaceChoice {
    /// The installed bytes when the face comes from memory (shared with the registry), else null.
    std::shared_ptr<const std::vector<std::uint8_t>> memory;
    /// The face's file (UTF-8) when it comes from the system.
    std::string path;
    long faceIndex = 0;
    /// The face's family and style names as the face states them (UTF-8).
    std::string family;
    std::string style;
    bool fromMemory = false;
    /// False when no face at all could be found.
    bool found = false;
};

/// Font files installed from memory and the lookup of faces by family name.
/// Lookup order: installed faces whose family name equals the request (without regard to case;
/// the best match of bold and italic wins, then the earliest installed), then the system's faces
/// through fontconfig, which substitutes a similar face for an unknown family (metric-compatible
/// stand-ins for common Windows families where installed), then a default sans face.
/// Not thread-safe: main thread only. Device fonts keep what they read alive themselves, so the
/// registry may be destroyed or fonts removed while device fonts still exist.
class FontRegistry {
public:
    FontRegistry();
    ~FontRegistry();
    FontRegistry(const FontRegistry&) = delete;
    FontRegistry& operator=(const FontRegistry&) = delete;

    /// The registry of the process, created on first use.
    static FontRegistry& process();

    /// Installs the fonts of a font file (TrueType, OpenType or a collection) from memory. The
    /// registry copies the bytes: the caller may free its buffer at once. fontCount (may be null)
    /// receives the number of faces added, 0 on failure. Returns 0 when the data holds no face
    /// FreeType can read.
    FontResourceHandle installFromMemory(const void* data, std::size_t size, std::uint32_t* fontCount);

    /// Removes an installed file: its faces are no longer found. Device fonts made from them keep
    /// working. False for an unknown handle.
    bool remove(FontResourceHandle handle);

    /// The family names (UTF-8) of the faces of an installed file, one per face, as read from the
    /// file itself; empty for an unknown handle.
    std::vector<std::string> familiesOf(FontResourceHandle handle) const;

    /// Chooses a face for a family name (cp1252, as the game names faces), bold (weight 600 or
    /// more) and italic. pitchAndFamily's low bits (fixed pitch) and family bits (roman, swiss,
    /// modern, script, decorative) choose the generic family tried when the name is unknown.
    FaceChoice findFace(std::string_view familyCp1252, bool bold, bool italic,
                        std::uint32_t pitchAndFamily) const;

    /// The FreeType library the registry's faces are read with.
    std::shared_ptr<detail::FreeTypeLibrary> library() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace platform::gpu
