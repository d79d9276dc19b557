// gobpack: writes a folder into a resource archive.
//
//   gobpack <folder> <out.gob> [--exclude <relpath>]...
//
// Every regular file under the folder becomes one member, named by its path relative to the
// folder with backslashes (cp1252), in the order of those paths. An --exclude names a file or a
// folder relative to the folder ('/' or '\', any letter case); a folder excludes everything in
// it. The output file itself is never packed. The archive is written atomically. A folder with
// nothing to pack writes no archive (the format needs at least one entry).
#include "core/GobArchive.h"
#include "platform/base/Files.h"
#include "platform/base/Text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Member {
    std::string name; // archive name, cp1252, backslashes
    fs::path file;
    std::uint64_t size = 0;
};

std::string folded(const std::string& relUtf8) {
    return platform::foldCaseUtf8(platform::normalizePath(relUtf8, true));
}

bool excluded(const std::string& relUtf8, const std::vector<std::string>& excludes) {
    const std::string rel = folded(relUtf8);
    for (const auto& e : excludes) {
        if (e.empty())
            continue;
        if (rel == e || (rel.size() > e.size() && rel.compare(0, e.size(), e) == 0 && rel[e.size()] == '/'))
            return true;
    }
    return false;
}

void putLe32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(char((v >> (8 * i)) & 0xFF));
}

int usage() {
    std::fprintf(stderr, "usage: gobpack <folder> <out.gob> [--exclude <relpath>]...\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return usage();
    const fs::path root = argv[1];
    const std::string outPath = argv[2];
    std::vector<std::string> excludes;
    for (int i = 3; i < argc; ++i) {
        if (std::string(argv[i]) == "--exclude" && i + 1 < argc) {
            std::string e = folded(argv[++i]);
            while (!e.empty() && e.back() == '/')
                e.pop_back();
            excludes.push_back(e);
        } else {
            return usage();
        }
    }

    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        std::fprintf(stderr, "gobpack: %s is not a folder\n", root.c_str());
        return 1;
    }
    const fs::path outAbs = fs::weakly_canonical(fs::absolute(outPath), ec);

    std::vector<Member> members;
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (ec)
            break;
        if (!it->is_regular_file(ec))
            continue;
        const fs::path rel = fs::relative(it->path(), root, ec);
        if (excluded(rel.generic_string(), excludes))
            continue;
        if (fs::weakly_canonical(fs::absolute(it->path()), ec) == outAbs)
            continue; // never the archive itself
        std::string name = platform::utf8ToCp1252(rel.generic_string());
        std::replace(name.begin(), name.end(), '/', '\\');
        if (name.size() >= GobArchive::kNameSize) {
            std::fprintf(stderr, "gobpack: name too long for an entry: %s\n", rel.c_str());
            return 1;
        }
        members.push_back({name, it->path(), std::uint64_t(it->file_size(ec))});
    }
    if (ec) {
        std::fprintf(stderr, "gobpack: cannot list %s: %s\n", root.c_str(), ec.message().c_str());
        return 1;
    }
    if (members.empty()) {
        // An archive must hold at least one entry; without one the game reads loose files.
        std::printf("gobpack: nothing to pack in %s, no archive written\n", root.c_str());
        return 0;
    }
    std::sort(members.begin(), members.end(),
              [](const Member& a, const Member& b) { return a.name < b.name; });

    std::uint64_t offset = GobArchive::kHeaderSize + std::uint64_t(GobArchive::kEntrySize) * members.size();
    std::string table;
    table.append("GOB", 4); // with its zero byte
    putLe32(table, std::uint32_t(members.size()));
    for (const auto& m : members) {
        if (offset + m.size > 0xFFFFFFFFull) {
            std::fprintf(stderr, "gobpack: archive would exceed 4 GiB\n");
            return 1;
        }
        putLe32(table, std::uint32_t(offset));
        putLe32(table, std::uint32_t(m.size));
        std::string field = m.name;
        field.resize(GobArchive::kNameSize, '\0');
        table += field;
        offset += m.size;
    }

    platform::AtomicWriter out;
    if (!out.begin(outPath, false) || !out.write(table)) {
        std::fprintf(stderr, "gobpack: cannot write %s\n", outPath.c_str());
        return 1;
    }
    std::vector<char> buf(1 << 16);
    for (const auto& m : members) {
        std::ifstream in(m.file, std::ios::binary);
        std::uint64_t left = m.size;
        while (left > 0 && in) {
            in.read(buf.data(), std::streamsize(std::min<std::uint64_t>(left, buf.size())));
            const std::streamsize got = in.gcount();
            if (got <= 0 || !out.write(std::string_view(buf.data(), std::size_t(got))))
                break;
            left -= std::uint64_t(got);
        }
        if (left != 0) {
            std::fprintf(stderr, "gobpack: cannot read %s\n", m.file.c_str());
            return 1;
        }
    }
    if (!out.commit()) {
        std::fprintf(stderr, "gobpack: cannot write %s\n", outPath.c_str());
        return 1;
    }
    std::printf("gobpack: %zu files into %s\n", members.size(), outPath.c_str());
    return 0;
}
