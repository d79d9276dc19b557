/*
 * Opens an archive file, indexes its table of members by name and reads members through one shared
 * stream. open checks the header and has buildIndex fill a hash table that holds only entry
 * numbers and hashes; the names stay in the file and are read back for comparison. find looks a
 * name up there and leaves the stream at the member's first byte, so read has to follow before
 * another call moves the position. GobTempFile builds on this by extracting a member to a
 * temporary file, which it removes when closed.
 */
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
    if (!archive->stream.open(path, "rb")) {
        // What is in the way (a FIFO, a folder, missing rights) is said as what it is.
        if (const std::optional<std::string> refused = platform::whyNotReadable(path))
            return fail(refused->starts_with("is ") ? "it " + *refused
                                                    : "it cannot be read (" + *refused + ")");
        return fail(platform::fileExists(path) ? "it cannot be read" : "there is no such file");
    }
    // The header is read a second time only to name the reason. The tests run from empty to short
    // to wrong mark, so what remains at the end is a member count of zero.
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
    const std::uint32_t count = platform::readLe32(head + 4);
    // Computed in 64 bits because the count comes from the file and its product with the entry
    // size could overflow 32.
    const std::uint64_t tableEnd = kHeaderSize + std::uint64_t(count) * kEntrySize;
    const std::uint64_t fileSize = std::uint64_t(std::max<std::int64_t>(archive->stream.size(), 0));
    // A shortened archive still opens with the members that are whole. A non-null result with text
    // in why is therefore a warning, while a null result is a refusal.
    const std::uint32_t outside = archive->buildIndex(count, fileSize);
    if (why && tableEnd > fileSize)
        *why = "its table of " + std::to_string(count) +
               " members runs past the end of the file; it is cut short";
    else if (why && outside > 0) // a whole table whose members' data is not all there
        *why = std::to_string(outside) + " of its " + std::to_string(count) +
               " members lie past the end of the file; it is cut short";
    return archive;
}

void GobArchive::close(std::unique_ptr<GobArchive>& archive) {
    archive.reset();
}

// Moves the stream position, so whoever calls this has to seek before reading anything else.
bool GobArchive::headerValid() {
    unsigned char head[kHeaderSize];
    if (!stream.seek(0) || stream.read(head, sizeof head) != sizeof head)
        return false;
    return std::memcmp(head, "GOB\0", 4) == 0 && platform::readLe32(head + 4) != 0;
}

std::string GobArchive::normalizeName(std::string_view name) {
    return platform::withSeparator(name, '\\');
}

// Makes lookups ignore case for the letters A to Z only: "LevelData\Objekte.CFG" becomes
// "leveldata\objekte.cfg", while bytes outside that range keep their value. The table's names and
// the requested names both pass through here, which is what makes them comparable.
std::string GobArchive::indexKey(std::string_view name) {
    std::string key = normalizeName(name);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return key;
}

namespace {

// FNV-1a over the key, folded to 32 bits: the slot's place comes from it and it is all a slot
// keeps of the name.
std::uint32_t hashKey(std::string_view key) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : key) {
        h ^= c;
        h *= 1099511628211ull;
    }
    // Mixes the upper half into the lower one, since the slot is chosen from the low bits alone.
    return std::uint32_t(h ^ (h >> 32));
}

std::uint64_t entryPosition(std::uint32_t at) {
    return GobArchive::kHeaderSize + std::uint64_t(at) * GobArchive::kEntrySize;
}

// The name field's key: a name without its terminating zero is taken as the whole field.
std::string fieldKey(const unsigned char* entry) {
    const char* field = reinterpret_cast<const char*>(entry + 8);
    return GobArchive::indexKey(std::string_view(field, strnlen(field, GobArchive::kNameSize)));
}

} // namespace

// Fetches one table entry from disk and moves the stream position. out is changed only when the
// entry was read whole.
bool GobArchive::readEntry(std::uint32_t at, Entry& out) {
    unsigned char entry[kEntrySize];
    if (!stream.seek(std::int64_t(entryPosition(at))) || stream.read(entry, sizeof entry) != sizeof entry)
        return false;
    out.offset = platform::readLe32(entry);
    out.size = platform::readLe32(entry + 4);
    out.key = fieldKey(entry);
    return true;
}

// Probes from the hash's slot onwards until the name matches or a free slot shows that it is
// absent. The loop ends because buildIndex keeps at least a quarter of the slots free. After a
// false result out may hold another entry that merely had the same hash.
bool GobArchive::lookup(std::string_view key, Entry& out) {
    if (slots.empty())
        return false;
    const std::uint32_t h = hashKey(key);
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
        const Slot slot = slots[i];
        if (slot.entry == 0)
            return false;
        // Comparing the hash first spares a disk read for nearly every slot that belongs to
        // another name.
        if (slot.hash == h && readEntry(slot.entry - 1, out) && out.key == key)
            return true;
    }
}

// Sizes start at 64 and double, so they stay powers of two and size - 1 works as a mask. The
// entries are placed again from their stored hashes, without reading the file; their names are
// already known to differ, so only a free slot is sought.
void GobArchive::grow() {
    std::vector<Slot> bigger(slots.empty() ? 64 : slots.size() * 2);
    const std::size_t mask = bigger.size() - 1;
    for (const Slot& slot : slots) {
        if (slot.entry == 0)
            continue;
        std::size_t i = slot.hash & mask;
        while (bigger[i].entry != 0)
            i = (i + 1) & mask;
        bigger[i] = slot;
    }
    slots = std::move(bigger);
}

std::uint32_t GobArchive::buildIndex(std::uint32_t count, std::uint64_t fileSize) {
    std::uint32_t outside = 0;
    // The table is read in runs of entries; a count larger than the table the file holds ends at
    // the end of the file.
    constexpr std::uint32_t kRun = 4096;
    std::vector<unsigned char> run(std::size_t(kRun) * kEntrySize);
    // The name of an earlier entry whose hash matched, read back from the file; a table that
    // repeats one name many times compares with the same entry each time.
    std::uint32_t earlierAt = 0;
    std::string earlierKey;
    bool earlierRead = false;
    // Does the entry at that place (before the one being indexed) have this key?
    auto sameName = [&](std::uint32_t at, std::uint32_t runStart, const std::string& key) {
        // Entries of the current run are still in memory; an older one has to be read from the
        // file.
        if (at >= runStart)
            return fieldKey(run.data() + std::size_t(at - runStart) * kEntrySize) == key;
        if (!earlierRead || earlierAt != at) {
            Entry earlier;
            // Saved and restored because the outer loop reads the table sequentially from this
            // same stream.
            const std::int64_t position = stream.tell();
            earlierRead = readEntry(at, earlier);
            stream.seek(position);
            earlierAt = at;
            earlierKey = std::move(earlier.key);
        }
        return earlierRead && earlierKey == key;
    };
    stream.seek(kHeaderSize);
    for (std::uint32_t done = 0; done < count;) {
        const std::uint32_t want = std::min(kRun, count - done);
        // The division drops an incomplete entry at the end of a shortened table.
        const std::size_t got = stream.read(run.data(), std::size_t(want) * kEntrySize) / kEntrySize;
        for (std::size_t e = 0; e < got; ++e) {
            const unsigned char* entry = run.data() + e * kEntrySize;
            const std::uint32_t offset = platform::readLe32(entry);
            const std::uint32_t length = platform::readLe32(entry + 4);
            // The sum needs 64 bits: offset 4294967280 plus length 32 would wrap to 16 and pass
            // the test. As such an entry is skipped before it claims its name, a later whole entry
            // of that name can still be indexed.
            if (std::uint64_t(offset) + length > fileSize) {
                ++outside; // the data is not in the file: the entry is absent
                continue;
            }
            const std::string key = fieldKey(entry);
            if (key.empty())
                continue;
            // Keeps the table at most three quarters full: with 64 slots the 48th name still fits
            // (48 * 4 = 192), and the next one doubles the table. It also makes the first slots,
            // and has to come before the mask is taken because the size may change.
            if ((slotsUsed + 1) * 4 > slots.size() * 3)
                grow();
            const std::uint32_t h = hashKey(key);
            const std::size_t mask = slots.size() - 1;
            std::size_t i = h & mask;
            bool taken = false; // the first entry of a name wins
            // When no match is found, i stops at the free slot used below. After a match it has
            // already moved one further and is not used.
            for (; slots[i].entry != 0 && !taken; i = (i + 1) & mask)
                taken = slots[i].hash == h && sameName(slots[i].entry - 1, done, key);
            if (taken)
                continue;
            // The entry number is stored plus one, since zero marks a free slot; readers subtract
            // it again.
            slots[i] = Slot{done + std::uint32_t(e) + 1, h};
            ++slotsUsed;
        }
        if (got < want)
            break;
        done += want;
    }
    return outside;
}

// Returns the archive itself as the sign of success. The member's size is the caller's only bound,
// since read does not stop where the member ends.
GobArchive* GobArchive::find(GobArchive* archive, std::string_view name, std::uint32_t* size) {
    if (!archive || name.empty())
        return nullptr;
    // Checked again at each lookup, because the index was built at opening and the file may have
    // changed since.
    if (!archive->headerValid())
        return nullptr;
    Entry m;
    if (!archive->lookup(indexKey(name), m))
        return nullptr;
    // The file may have lost its end since it was opened.
    const std::uint64_t fileSize = std::uint64_t(std::max<std::int64_t>(archive->stream.size(), 0));
    if (std::uint64_t(m.offset) + m.size > fileSize || !archive->stream.seek(m.offset))
        return nullptr;
    if (size)
        *size = m.size;
    return archive;
}

std::size_t GobArchive::read(void* buffer, std::size_t n) {
    return stream.read(buffer, n);
}

// An empty member gives an empty vector; no value means it is absent or could not be read whole.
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
    // The flush is part of the test because buffered data may fail to reach the disk only at that
    // point.
    if (out.write(bytes->data(), bytes->size()) != bytes->size() || !out.flush())
        return {};
    return std::string(target);
}

// Clears the caller's path as well, so a repeated call does nothing.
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

// Ends the previous extraction first, so a pointer returned by an earlier call is no longer valid.
// The returned file stays owned by this object.
platform::File* GobTempFile::open(std::string_view name, GobArchive* archive) {
    close();
    if (!archive)
        return nullptr;
    std::string file =
        platform::formatC("%d_%d.tmp", int(platform::clock().tickCount()), platform::crtRand());
    // With the folder "tmp" the target becomes "tmp/" plus the file name; an empty folder leaves
    // the bare name, relative to the working folder.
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
    // The stream is closed first because Windows normally refuses to delete a file that is still
    // open.
    stream.reset();
    GobArchive::removeExtracted(path);
}
