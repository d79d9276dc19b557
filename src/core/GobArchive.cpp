#include "core/GobArchive.h"

#include "platform/base/Bytes.h"
#include "platform/base/CRuntime.h"
#include "platform/base/Clock.h"
#include "platform/base/Files.h"
#include "platform/base/Text.h"

#include <algorithm>
#include <cstring>

// ---- Archive ---------------------------------------------------------------------------------

std::unique_ptr<GobArchive> GobArchive::open(std::string_view path, std::string* why) {
    auto fail = [&](std::string reason) {
        if (why)
            *why = std::move(reason);
        return nullptr;
    };
    if (why)
        why->clear();
    std::unique_ptr<GobArchive> archive(new GobArchive());
    if (!archive->stream.open(path, "rb"))
        return fail(platform::fileExists(path) ? "it cannot be read" : "there is no such file");
    if (!archive->headerValid()) {
        const std::int64_t size = archive->stream.size();
        unsigned char head[kHeaderSize] = {};
        archive->stream.seek(0);
        const std::size_t got = archive->stream.read(head, sizeof head);
        if (size == 0)
            return fail("it is empty");
        if (got < sizeof head)
            return fail("it is cut short inside its header (" + std::to_string(size) + " bytes)");
        if (std::memcmp(head, "GOB\0", 4) != 0)
            return fail("it does not start with the archive mark \"GOB\"");
        return fail("its table lists no members");
    }
    unsigned char head[kHeaderSize];
    archive->stream.seek(0);
    archive->stream.read(head, sizeof head);
    const std::uint64_t tableEnd = kHeaderSize + std::uint64_t(platform::readLe32(head + 4)) * kEntrySize;
    const std::uint64_t fileSize = std::uint64_t(std::max<std::int64_t>(archive->stream.size(), 0));
    const std::uint32_t count = platform::readLe32(head + 4);
    if (why && tableEnd > fileSize) {
        *why = "its table of " + std::to_string(count) +
               " members runs past the end of the file; it is cut short";
    } else if (why) {
        // A whole table whose members' data is not all there: the file lost its end.
        std::uint32_t outside = 0;
        unsigned char entry[kEntrySize];
        for (std::uint32_t i = 0; i < count && archive->stream.read(entry, sizeof entry) == sizeof entry; ++i)
            if (std::uint64_t(platform::readLe32(entry)) + platform::readLe32(entry + 4) > fileSize)
                ++outside;
        if (outside > 0)
            *why = std::to_string(outside) + " of its " + std::to_string(count) +
                   " members lie past the end of the file; it is cut short";
    }
    return archive;
}

void GobArchive::close(std::unique_ptr<GobArchive>& archive) {
    archive.reset();
}

bool GobArchive::headerValid() {
    unsigned char head[kHeaderSize];
    if (!stream.seek(0) || stream.read(head, sizeof head) != sizeof head)
        return false;
    return std::memcmp(head, "GOB\0", 4) == 0 && platform::readLe32(head + 4) != 0;
}

std::string GobArchive::normalizeName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        if (c == '/')
            c = '\\';
        if (c == '\\' && !out.empty() && out.back() == '\\')
            continue;
        out.push_back(c);
    }
    return out;
}

GobArchive* GobArchive::find(GobArchive* archive, std::string_view name, std::uint32_t* size) {
    if (!archive || name.empty())
        return nullptr;
    const std::string want = normalizeName(name);
    if (!archive->headerValid())
        return nullptr;
    unsigned char head[kHeaderSize];
    archive->stream.seek(0);
    archive->stream.read(head, sizeof head);
    const std::uint32_t count = platform::readLe32(head + 4);
    const std::uint64_t fileSize = std::uint64_t(std::max<std::int64_t>(archive->stream.size(), 0));

    unsigned char entry[kEntrySize];
    for (std::uint32_t i = 0; i < count; ++i) {
        // A count larger than the table the file holds ends at the end of the file.
        if (archive->stream.read(entry, sizeof entry) != sizeof entry)
            return nullptr;
        const std::uint32_t offset = platform::readLe32(entry);
        const std::uint32_t length = platform::readLe32(entry + 4);
        const char* field = reinterpret_cast<const char*>(entry + 8);
        // A name without its terminating zero is taken as the whole field.
        const std::size_t nameLen = strnlen(field, kNameSize);
        const std::string entryName = normalizeName(std::string_view(field, nameLen));
        if (!platform::equalsNoCaseAscii(entryName, want))
            continue;
        if (std::uint64_t(offset) + length > fileSize)
            continue; // the data is not in the file: the entry is absent
        if (!archive->stream.seek(offset))
            return nullptr;
        if (size)
            *size = length;
        return archive;
    }
    return nullptr;
}

std::size_t GobArchive::read(void* buffer, std::size_t n) {
    return stream.read(buffer, n);
}

std::optional<std::vector<std::uint8_t>> GobArchive::readMember(std::string_view name) {
    std::uint32_t size = 0;
    if (!find(this, name, &size))
        return std::nullopt;
    std::vector<std::uint8_t> bytes(size);
    if (size > 0 && read(bytes.data(), size) != size)
        return std::nullopt;
    return bytes;
}

std::string GobArchive::extract(GobArchive* archive, std::string_view name, std::string_view target) {
    if (!archive)
        return {};
    const auto bytes = archive->readMember(name);
    if (!bytes)
        return {};
    platform::File out;
    if (!out.open(target, "wb"))
        return {};
    if (out.write(bytes->data(), bytes->size()) != bytes->size() || !out.flush())
        return {};
    return std::string(target);
}

void GobArchive::removeExtracted(std::string& path) {
    if (path.empty())
        return;
    {
        platform::File f;
        f.open(path, "wb"); // empties it
    }
    platform::removeFile(path);
    path.clear();
}

// ---- Temporary-file stream -------------------------------------------------------------------

GobTempFile::GobTempFile(std::string dir) : folder(std::move(dir)) {}

GobTempFile::~GobTempFile() {
    close();
}

platform::File* GobTempFile::open(std::string_view name, GobArchive* archive) {
    close();
    if (!archive)
        return nullptr;
    std::string file =
        platform::formatC("%d_%d.tmp", int(platform::clock().tickCount()), platform::crtRand());
    std::string target = folder;
    if (!target.empty() && target.back() != '\\' && target.back() != '/')
        target.push_back('/');
    target += file;
    path = GobArchive::extract(archive, name, target);
    if (path.empty())
        return nullptr;
    stream = std::make_unique<platform::File>();
    if (!stream->open(path, "rb")) {
        stream.reset();
        GobArchive::removeExtracted(path);
        return nullptr;
    }
    return stream.get();
}

void GobTempFile::close() {
    stream.reset();
    GobArchive::removeExtracted(path);
}
