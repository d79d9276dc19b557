/*
 * Resolves a family name with bold, italic and pitch bits to a FaceChoice that tells a font where
 * to load its face. Installed files are parsed once, at installation, into case-folded names and
 * style flags, so a later search among them compares strings without opening a face. When no
 * installed name matches, fontconfig is asked, its answer is opened with FreeType to prove it
 * readable, and the result is cached by request. Installed files are searched before that cache,
 * so installing or removing one takes effect on the next lookup without clearing anything.
 */
#include "platform/gpu/font/FontRegistry.h"

#include "platform/base/Text.h"
#include "platform/gpu/font/FreeTypeSupport.h"

#include <fontconfig/fontconfig.h>

#include <climits>
#include <cstring>
#include <map>

namespace platform::gpu {

namespace {

struct InstalledFace {
    // The face's number inside its file, not its position in the faces vector: if face 1 of 3
    // cannot be opened, the vector holds indices 0 and 2.
    long index = 0;
    // Every family name the face states, folded for matching; family below keeps the unfolded name
    // that is reported.
    std::vector<std::string> foldedNames;
    std::string family;
    std::string style;
    bool bold = false;
    bool italic = false;
};

struct InstalledFile {
    FontResourceHandle handle = 0;
    // Shared with each FaceChoice made from this file, so the bytes outlive removal for as long as
    // a choice still holds them.
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    std::vector<InstalledFace> faces;
};

// The generic fontconfig family for a request's pitch and family bits.
const char* genericFamily(std::uint32_t pitchAndFamily) {
    // Tested before the family bits, so fixed pitch wins: 0x11 gives monospace although 0x10 alone
    // gives serif.
    if ((pitchAndFamily & 0x3) == 1) // fixed pitch
        return "monospace";
    switch (pitchAndFamily & 0xF0) {
    case 0x10:
        return "serif";
    case 0x30:
        return "monospace";
    case 0x40:
        return "cursive";
    case 0x50:
        return "fantasy";
    default:
        return "sans-serif";
    }
}

// Faces of the usual Debian packages, for a system where fontconfig finds nothing.
constexpr const char* kLastResortFaces[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
};

} // namespace

struct FontRegistry::Impl {
    std::shared_ptr<detail::FreeTypeLibrary> library = std::make_shared<detail::FreeTypeLibrary>();
    std::vector<InstalledFile> files;
    // Starts at 1 because 0 means no file, and is not lowered by a removal, so an old handle does
    // not come to name a later file.
    FontResourceHandle nextHandle = 1;
    bool fontconfigReady = false;
    // fontconfig answers by request; system faces do not change while the program runs.
    mutable std::map<std::string, FaceChoice> systemCache;

    // If fontconfig fails to start, matchSystem reports nothing found and findSystem moves on to
    // the fixed paths.
    Impl() { fontconfigReady = FcInit() == FcTrue; }

    // Describes the face a file on disk holds, or found = false when FreeType cannot read it.
    FaceChoice describeFile(const std::string& path, long index) const {
        FaceChoice choice;
        detail::FreeTypeFace face;
        if (!face.openFile(library, path, index))
            return choice;
        choice.path = path;
        choice.faceIndex = index;
        // FreeType leaves these names null for a face that states none, and a std::string must not
        // be built from null. They are copied here because the face closes on return.
        choice.family = face.get()->family_name != nullptr ? face.get()->family_name : "";
        choice.style = face.get()->style_name != nullptr ? face.get()->style_name : "";
        choice.found = true;
        return choice;
    }

    FaceChoice matchSystem(const std::string& familyUtf8, bool bold, bool italic, const char* generic) const {
        FaceChoice choice;
        if (!fontconfigReady)
            return choice;
        FcPattern* pattern = FcPatternCreate();
        if (pattern == nullptr)
            return choice;
        // Order is preference in a fontconfig pattern: the requested family goes in first, and the
        // generic one added after it serves as the fallback.
        if (!familyUtf8.empty())
            FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(familyUtf8.c_str()));
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(generic));
        FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        // Both substitutions must run before FcFontMatch: they apply the configured aliases and
        // fill in the properties the request left open.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        FcPatternDestroy(pattern);
        if (match == nullptr)
            return choice;
        FcChar8* file = nullptr;
        int index = 0;
        // The file string belongs to match, so describeFile has to copy it before match is
        // destroyed. index stays 0 when the pattern holds none.
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr) {
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            choice = describeFile(reinterpret_cast<const char*>(file), index);
        }
        FcPatternDestroy(match);
        return choice;
    }

    FaceChoice findSystem(const std::string& familyUtf8, bool bold, bool italic,
                          std::uint32_t pitchAndFamily) const {
        const char* generic = genericFamily(pitchAndFamily);
        // The key holds the generic family rather than the raw bits, so requests that differ only
        // in irrelevant bits share an entry. "Arial", bold, upright, with pitch bits 0 becomes
        // "arial", "sans-serif" and "b-", separated by newlines.
        std::string key = foldCaseUtf8(familyUtf8);
        key += '\n';
        key += generic;
        key += bold ? "\nb" : "\n-";
        key += italic ? "i" : "-";
        if (auto it = systemCache.find(key); it != systemCache.end())
            return it->second;
        FaceChoice choice = matchSystem(familyUtf8, bold, italic, generic);
        if (!choice.found)
            choice = matchSystem("", bold, italic, "sans-serif");
        for (const char* path : kLastResortFaces) {
            if (choice.found)
                break;
            choice = describeFile(path, 0);
        }
        // A failed search is stored too, so the same request does not go through fontconfig and
        // the fixed paths again.
        systemCache[key] = choice;
        return choice;
    }
};

FontRegistry::FontRegistry() : impl_(std::make_unique<Impl>()) {}
// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
FontRegistry::~FontRegistry() = default;

FontRegistry& FontRegistry::process() {
    static FontRegistry registry;
    return registry;
}

std::shared_ptr<detail::FreeTypeLibrary> FontRegistry::library() const {
    return impl_->library;
}

// Opens face 0 to learn how many faces the file has, then opens each in turn to record its names
// and style. The faces are closed again; what stays is the records and the bytes.
FontResourceHandle FontRegistry::installFromMemory(const void* data, std::size_t size,
                                                   std::uint32_t* fontCount) {
    // Cleared first so that every early return reports no faces.
    if (fontCount != nullptr)
        *fontCount = 0;
    // FreeType takes the size as a signed long, so a larger buffer could not be passed on intact.
    if (data == nullptr || size == 0 || size > std::size_t(LONG_MAX) || impl_->library->get() == nullptr)
        return 0;
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(static_cast<const std::uint8_t*>(data),
                                                             static_cast<const std::uint8_t*>(data) + size);
    long faceCount = 0;
    {
        detail::FreeTypeFace probe;
        if (!probe.openMemory(impl_->library, bytes, 0))
            return 0;
        faceCount = probe.get()->num_faces;
    }
    InstalledFile file;
    file.bytes = bytes;
    for (long i = 0; i < faceCount; ++i) {
        detail::FreeTypeFace face;
        // One unreadable face does not reject the file; the others are still installed and
        // fontCount leaves it out.
        if (!face.openMemory(impl_->library, bytes, i))
            continue;
        InstalledFace entry;
        entry.index = i;
        const auto names = detail::familyNamesOf(face.get());
        for (const auto& n : names)
            entry.foldedNames.push_back(foldCaseUtf8(n));
        // familyNamesOf puts the US English Windows name first when there is one, so that becomes
        // the reported family.
        entry.family = names.empty() ? std::string() : names.front();
        entry.style = face.get()->style_name != nullptr ? face.get()->style_name : "";
        entry.bold = detail::faceIsBold(face.get());
        entry.italic = detail::faceIsItalic(face.get());
        file.faces.push_back(std::move(entry));
    }
    // Checked before a handle is taken, so a failed installation uses up no number.
    if (file.faces.empty())
        return 0;
    file.handle = impl_->nextHandle++;
    if (fontCount != nullptr)
        *fontCount = static_cast<std::uint32_t>(file.faces.size());
    const FontResourceHandle handle = file.handle;
    impl_->files.push_back(std::move(file));
    return handle;
}

bool FontRegistry::remove(FontResourceHandle handle) {
    for (auto it = impl_->files.begin(); it != impl_->files.end(); ++it) {
        if (it->handle == handle && handle != 0) {
            impl_->files.erase(it);
            // Returns straight away because erase has invalidated the iterator.
            return true;
        }
    }
    return false;
}

std::vector<std::string> FontRegistry::familiesOf(FontResourceHandle handle) const {
    std::vector<std::string> out;
    for (const auto& file : impl_->files) {
        if (file.handle == handle && handle != 0) {
            for (const auto& face : file.faces)
                out.push_back(face.family);
        }
    }
    return out;
}

FaceChoice FontRegistry::findFace(std::string_view familyCp1252, bool bold, bool italic,
                                  std::uint32_t pitchAndFamily) const {
    const std::string familyUtf8 = cp1252ToUtf8(familyCp1252);
    const std::string folded = foldCaseUtf8(familyUtf8);
    const InstalledFile* bestFile = nullptr;
    const InstalledFace* bestFace = nullptr;
    int bestScore = INT_MAX;
    // An empty request skips the installed files and goes straight to the generic family.
    if (!folded.empty()) {
        for (const auto& file : impl_->files) {
            for (const auto& face : file.faces) {
                bool named = false;
                for (const auto& n : face.foldedNames)
                    named = named || n == folded;
                if (!named)
                    continue;
                // A missing weight can be synthesised more faithfully than a missing slant.
                const int score = (face.italic != italic ? 2 : 0) + (face.bold != bold ? 1 : 0);
                // Strictly less, so the earliest installed face wins a tie. For a bold italic
                // request, a regular italic face scores 1 and beats a bold upright one at 2.
                if (score < bestScore) {
                    bestScore = score;
                    bestFile = &file;
                    bestFace = &face;
                }
            }
        }
    }
    // A name match is taken whatever its score, even 3 with both styles wrong, in preference to a
    // system face.
    if (bestFace != nullptr) {
        FaceChoice choice;
        choice.memory = bestFile->bytes;
        choice.faceIndex = bestFace->index;
        choice.family = bestFace->family;
        choice.style = bestFace->style;
        choice.fromMemory = true;
        choice.found = true;
        return choice;
    }
    return impl_->findSystem(familyUtf8, bold, italic, pitchAndFamily);
}

} // namespace platform::gpu
