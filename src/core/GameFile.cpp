#include "core/GameFile.h"

#include "core/GobArchive.h"
#include "core/Logger.h"
#include "platform/base/Files.h"
#include "platform/base/Text.h"

namespace {

// The size limits: the largest file of each kind in the sample data times 64, so that data made
// for the game has room to grow while a name pointing at a huge file cannot fill the memory.
struct Kind {
    const char* extension;
    std::uint64_t maxBytes;
};
constexpr std::uint64_t kLargest = 64;
constexpr Kind kKinds[] = {
    {"lng", 8446 * kLargest},   // language files
    {"cfg", 8497 * kLargest},   // configuration trees
    {"ani", 11717 * kLargest},  // animation lists
    {"prt", 4757 * kLargest},   // part lists
    {"efx", 2813 * kLargest},   // post-effect lists
    {"fx", 2299 * kLargest},    // shader effects
    {"fnt", 2206 * kLargest},   // the fonts tree
    {"png", 208181 * kLargest}, // pictures, one limit for every picture format
    {"jpg", 208181 * kLargest}, {"jpeg", 208181 * kLargest}, {"bmp", 208181 * kLargest},
    {"tga", 208181 * kLargest}, {"dds", 208181 * kLargest},  {"wav", 176444 * kLargest}, // sounds
    {"ttf", 759720 * kLargest},                                                          // font files
    {"otf", 759720 * kLargest},
};
// Any other kind (meshes, which the sample has none of, included): the largest sample file's.
constexpr std::uint64_t kOtherMaxBytes = 759720 * kLargest;

constexpr int kLogChannel = 0;

std::string_view withoutLeadingBackslash(std::string_view name) {
    if (!name.empty() && name.front() == '\\')
        name.remove_prefix(1);
    return name;
}

} // namespace

std::string refusalText(std::string_view refused) {
    if (refused.substr(0, 3) == "is ")
        return "it " + std::string(refused);
    return "it cannot be read (" + std::string(refused) + ")";
}

std::uint64_t gameFileLimit(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    const std::size_t sep = name.find_last_of("\\/");
    if (dot == std::string_view::npos || (sep != std::string_view::npos && dot < sep))
        return kOtherMaxBytes;
    const std::string ext = platform::toLowerAscii(name.substr(dot + 1));
    for (const Kind& k : kKinds)
        if (ext == k.extension)
            return k.maxBytes;
    return kOtherMaxBytes;
}

GameFileRead readGameFileChecked(std::string_view name, GobArchive* archive, GameFileMode mode) {
    name = withoutLeadingBackslash(name);
    GameFileRead out;
    const std::uint64_t limit = gameFileLimit(name);
    if (archive) {
        std::uint32_t size = 0;
        if (!GobArchive::find(archive, name, &size))
            return out;
        if (size > limit) {
            out.refused = "is larger than " + std::to_string(limit) + " bytes";
            return out;
        }
        out.bytes = archive->readMember(name);
        return out;
    }
    platform::FileReadResult file = platform::readConfinedFile(name, limit, mode == GameFileMode::Text);
    if (file.status == platform::FileReadResult::Status::Read)
        out.bytes = std::move(file.bytes);
    else if (file.status == platform::FileReadResult::Status::Unreadable)
        out.refused = file.error;
    return out;
}

std::optional<std::vector<std::uint8_t>> readGameFile(std::string_view name, GobArchive* archive,
                                                      GameFileMode mode) {
    GameFileRead read = readGameFileChecked(name, archive, mode);
    if (!read.refused.empty())
        logLine(kLogChannel, 2,
                "readGameFile   " + std::string(withoutLeadingBackslash(name)) +
                    " is not used: " + refusalText(read.refused));
    return std::move(read.bytes);
}
