/*
 * Reads a whole data file either from an open archive or from the loose files, under one size
 * limit. readGameFileChecked does the work and reports a refusal as text; readGameFile wraps it,
 * logs that text and passes on only the bytes. An archive that lacks the member ends the search,
 * without a look at the loose files.
 */
#include "core/GameFile.h"

#include "core/DataBounds.h"
#include "core/GobArchive.h"
#include "core/Logger.h"
#include "platform/base/Files.h"
#include "platform/base/Text.h"

#include <new>

namespace {

constexpr int kLogChannel = 0;

std::string_view withoutLeadingBackslash(std::string_view name) {
    if (!name.empty() && name.front() == '\\')
        name.remove_prefix(1);
    return name;
}

} // namespace

// Reasons that start with "is " already form a clause and only need a subject; others, such as a
// system error text, are put in brackets.
std::string refusalText(std::string_view refused) {
    if (refused.substr(0, 3) == "is ")
        return "it " + std::string(refused);
    return "it cannot be read (" + std::string(refused) + ")";
}

GameFileRead readGameFileChecked(std::string_view name, GobArchive* archive, GameFileMode mode) {
    name = withoutLeadingBackslash(name);
    GameFileRead out;
    constexpr std::uint64_t limit = databounds::kLargestFileBytes;
    const std::string tooLarge = "is larger than " + std::to_string(limit) + " bytes";
    // Below the ceiling a file may still be more than this machine can hold at the moment.
    try {
        if (archive) {
            std::uint32_t size = 0;
            if (!GobArchive::find(archive, name, &size))
                return out;
            // Checked before the buffer is allocated, since the size comes straight from the
            // archive's table.
            if (size > limit) {
                out.refused = tooLarge;
                return out;
            }
            // find left the archive at the member's first byte.
            std::vector<std::uint8_t> bytes(size);
            // An empty member counts as read and gives an empty vector, which differs from no
            // value at all.
            if (size == 0 || archive->read(bytes.data(), size) == size)
                out.bytes = std::move(bytes);
            return out;
        }
        platform::FileReadResult file = platform::readConfinedFile(name, limit, mode == GameFileMode::Text);
        if (file.status == platform::FileReadResult::Status::Read)
            out.bytes = std::move(file.bytes);
        else if (file.status == platform::FileReadResult::Status::Unreadable)
            out.refused = file.error;
    } catch (const std::bad_alloc&) {
        out.bytes.reset();
        out.refused = "is too large to be held in memory";
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> readGameFile(std::string_view name, GobArchive* archive,
                                                      GameFileMode mode) {
    GameFileRead read = readGameFileChecked(name, archive, mode);
    if (!read.refused.empty())
        logLine(kLogChannel, 2,
                "readGameFile   " + std::string(withoutLeadingBackslash(name)) +
                    " is not used: " + refusalText(read.refused));
    // The explicit move is needed because a member of a local object would otherwise be copied on
    // return.
    return std::move(read.bytes);
}
