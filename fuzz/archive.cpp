// Fuzz target: archive lookups. Input: an archive file's bytes; the names looked up are the
// names its own table holds (spelled in other ways) plus a few fixed ones.
#include "core/GobArchive.h"
#include "core/Node.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string scratchPath() {
    static const std::string path = "/tmp/fuzz_archive_" + std::to_string(::getpid()) + ".gob";
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = scratchPath();
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    auto archive = GobArchive::open(path);
    if (!archive)
        return 0;

    std::vector<std::string> names = {"Menu//sprache.lng", "game\\game.cfg", "x"};
    // The first names of the table, as far as the input holds them.
    for (std::size_t e = 0; e < 4; ++e) {
        const std::size_t at = 8 + e * GobArchive::kEntrySize + 8;
        if (at >= size)
            break;
        std::string name(reinterpret_cast<const char*>(data) + at,
                         std::min<std::size_t>(GobArchive::kNameSize, size - at));
        name.resize(strnlen(name.c_str(), name.size()));
        names.push_back(name);
        for (char& c : name)
            c = c == '\\' ? '/' : char(std::toupper(static_cast<unsigned char>(c)));
        names.push_back(name);
    }
    for (const auto& name : names) {
        std::uint32_t memberSize = 0;
        if (GobArchive::find(archive.get(), name, &memberSize) && memberSize > size)
            __builtin_trap(); // a member never reaches past the file
        (void)archive->readMember(name);
        (void)Node::load(name, archive.get());
    }
    return 0;
}
