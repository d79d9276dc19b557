#include "core/GameFile.h"

#include "core/GobArchive.h"
#include "platform/base/Files.h"

#include <algorithm>

std::optional<std::vector<std::uint8_t>> readGameFile(std::string_view name, GobArchive* archive,
                                                      GameFileMode mode) {
    if (!name.empty() && name.front() == '\\')
        name.remove_prefix(1);
    if (archive)
        return archive->readMember(name);
    if (mode == GameFileMode::Binary)
        return platform::readFileBytes(name);
    std::optional<std::string> text = platform::readFileText(name);
    if (!text)
        return std::nullopt;
    return std::vector<std::uint8_t>(text->begin(), text->end());
}
