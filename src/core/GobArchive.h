#pragma once
// The resource archive: one file holding the game's data files uncompressed.
//
// Layout (integers unsigned 32-bit little-endian, offsets from the start of the file):
//   0   4          magic "GOB" and a zero byte
//   4   4          entry count, not 0
//   8   268 each   entries: data offset, data size, 260-byte zero-terminated name ('\' separates)
//   member data anywhere after the table.
//
// The handle is an open file. The table is read once at open into an index that keeps, for each
// distinct name, only the place of its entry in the table and a 32-bit hash of the name as lookups
// compare it (letters A to Z without regard to case; '/' and '\' alike, doubled separators as
// one): 8 bytes a slot, whatever the names' lengths. A lookup reads the few entries whose hash
// matches back from the table to compare their names, so it costs the same however many members
// the archive has, and the names themselves are never held. A lookup takes the first entry in
// table order whose name matches and leaves the file positioned at the member's first byte; the
// caller reads the bytes right away, before any other lookup moves the position. Entries whose
// data lies past the end of the file are treated as absent (a later entry of the same name is
// then served). Each lookup tests the header again, so an archive replaced under the open handle
// serves nothing. Main thread only.
#include "platform/base/Files.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class GobArchive {
public:
    static constexpr std::uint32_t kHeaderSize = 8;
    static constexpr std::uint32_t kEntrySize = 268;
    static constexpr std::uint32_t kNameSize = 260;

    /// Opens the archive for binary reading. Null when the file cannot be opened (why names what
    /// is in the way: "it is not a regular file" for a FIFO, "it is a folder", missing rights),
    /// is shorter than its header, has the wrong magic or an entry count of 0; why (may be null)
    /// then says which. An archive whose table runs past the end of the file opens (the members inside the
    /// file stay readable) and why says so.
    static std::unique_ptr<GobArchive> open(std::string_view path, std::string* why = nullptr);
    /// Closes the archive (null is fine) and clears the handle.
    static void close(std::unique_ptr<GobArchive>& archive);
    /// Looks the member up and positions the archive at its data. size (may be null) receives
    /// the member's size. Returns archive, or null when the archive is null, the name empty,
    /// the header no longer valid or no usable entry matches.
    static GobArchive* find(GobArchive* archive, std::string_view name, std::uint32_t* size);
    /// Copies a member into the file target (binary, replacing it). The target path, or empty
    /// when the member is missing, cannot be read whole or the target cannot be written.
    static std::string extract(GobArchive* archive, std::string_view name, std::string_view target);
    /// Empties and deletes a file made by extract and clears the path.
    static void removeExtracted(std::string& path);

    /// The name as the table compares it: '/' turned into '\', runs of separators made one.
    static std::string normalizeName(std::string_view name);
    /// normalizeName with the letters A to Z made lower case: the index's key.
    static std::string indexKey(std::string_view name);

    /// How many names the index holds (the distinct usable member names).
    std::size_t indexedNames() const { return slotsUsed; }

    /// Reads up to n bytes at the current position (after find: the member's data).
    std::size_t read(void* buffer, std::size_t n);
    /// find, then the whole member's bytes; nothing when it is missing or cannot be read whole.
    std::optional<std::vector<std::uint8_t>> readMember(std::string_view name);

    /// The open file (the position is shared with find).
    platform::File& file() { return stream; }

private:
    /// One slot of the open-addressed index.
    struct Slot {
        std::uint32_t entry = 0; ///< the entry's place in the table + 1; 0 for an empty slot
        std::uint32_t hash = 0;  ///< the hash of the entry's name as indexKey makes it
    };
    /// One table entry as read back from the file.
    struct Entry {
        std::uint32_t offset = 0;
        std::uint32_t size = 0;
        std::string key; ///< the name as indexKey makes it
    };

    GobArchive() = default;
    bool headerValid();
    /// Reads the table (count entries after the header) into the index; returns how many entries
    /// have data past the end of the file.
    std::uint32_t buildIndex(std::uint32_t count, std::uint64_t fileSize);
    /// Reads the entry at that place of the table (the file position moves). False when the file
    /// does not hold it.
    bool readEntry(std::uint32_t at, Entry& out);
    /// The entry of that key (read back from the table), or false.
    bool lookup(std::string_view key, Entry& out);
    void grow();

    platform::File stream;
    /// Open addressing; the size is a power of two.
    std::vector<Slot> slots;
    std::size_t slotsUsed = 0;
};

/// A member copied into a temporary file and opened for reading, for consumers that need a real
/// file. The file lies in the given folder, named "<tick count>_<next rand()>.tmp"; closing the
/// stream (or destroying it) empties and deletes it.
class GobTempFile {
public:
    /// folder: where temporary files go (the settings folder), with or without a trailing
    /// separator.
    explicit GobTempFile(std::string folder);
    ~GobTempFile();
    GobTempFile(const GobTempFile&) = delete;
    GobTempFile& operator=(const GobTempFile&) = delete;

    /// Closes what was held, copies the member into a new temporary file and opens it for
    /// binary reading. The stream (owned by this object) or null when the member is missing or
    /// the file cannot be written.
    platform::File* open(std::string_view name, GobArchive* archive);
    /// Closes the stream and deletes the temporary file.
    void close();
    const std::string& getPath() const { return path; }

private:
    std::string folder;
    std::string path;
    std::unique_ptr<platform::File> stream;
};
