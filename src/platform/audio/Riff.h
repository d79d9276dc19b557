#pragma once
// RIFF chunk files: the chunk walk a WAVE loader needs (descend into a chunk, optionally finding
// one by id or by form type, read, seek, ascend) and a writer that creates chunks and fixes their
// sizes when it ascends out of them.
//
// Layout: a chunk is a four-character id, a 32-bit little-endian size and that many data bytes,
// followed by one pad byte when the size is odd. "RIFF" and "LIST" chunks start their data with a
// four-character form type and hold further chunks after it.
//
// Every chunk header is checked before it is trusted: a chunk must lie inside its parent and
// inside the file, so a damaged size fails the descend instead of leading to a large allocation
// or a read past the end. A missing pad byte after the last chunk of a file is tolerated.
//
// The stream objects are not thread-safe; one thread uses one object.
#include "platform/base/Files.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace platform::audio {

/// The four-character code of a chunk id or form type, as stored in the file (first char lowest).
constexpr std::uint32_t fourCC(char a, char b, char c, char d) {
    return std::uint32_t(std::uint8_t(a)) | (std::uint32_t(std::uint8_t(b)) << 8) |
           (std::uint32_t(std::uint8_t(c)) << 16) | (std::uint32_t(std::uint8_t(d)) << 24);
}
constexpr std::uint32_t fourCC(const char (&s)[5]) {
    return fourCC(s[0], s[1], s[2], s[3]);
}

inline constexpr std::uint32_t kChunkRiff = fourCC("RIFF");
inline constexpr std::uint32_t kChunkList = fourCC("LIST");

/// What a descend or ascend found.
enum class RiffStatus {
    Ok,
    NotOpen,  ///< no file or memory block is open
    NotFound, ///< the wanted chunk is not inside the parent (or the file)
    Corrupt,  ///< a chunk header is cut short or its size runs past its parent or the file
    IoError,  ///< reading, writing or seeking the underlying file failed
};

/// One chunk as the walk sees it.
struct ChunkInfo {
    std::uint32_t id = 0;        ///< chunk id
    std::uint32_t size = 0;      ///< data size in bytes (for RIFF/LIST it includes the form type)
    std::uint32_t formType = 0;  ///< form type of a RIFF or LIST chunk, else 0
    std::int64_t dataOffset = 0; ///< file offset of the data (for RIFF/LIST: of the form type)
    bool created = false;        ///< made by RiffWriter::createChunk: ascend writes the real size

    /// Offset just past the data (without the pad byte).
    std::int64_t dataEnd() const { return dataOffset + std::int64_t(size); }
    bool isContainer() const { return id == kChunkRiff || id == kChunkList; }
};

/// How descend() chooses the chunk.
enum class RiffFind {
    Next,  ///< the chunk that starts at the current position
    Chunk, ///< the first chunk from the current position whose id equals chunk.id
    Riff,  ///< the first "RIFF" chunk whose form type equals chunk.formType
    List,  ///< the first "LIST" chunk whose form type equals chunk.formType
};

/// The chunk walk shared by the reader and the writer. Positions are byte offsets in the file.
class RiffStream {
public:
    virtual ~RiffStream() = default;

    bool isOpen() const { return io_ != nullptr; }
    /// Size of the file or memory block in bytes (0 when nothing is open).
    std::int64_t size() const;
    std::int64_t tell() const;
    /// Moves the position (origin SEEK_SET, SEEK_CUR or SEEK_END). Positions outside 0 ... size()
    /// are refused and the position is kept.
    bool seek(std::int64_t offset, int origin = SEEK_SET);

    /// Reads up to n bytes from the current position, never past the end of the file, and
    /// when `within` is given never past the end of that chunk's data. Returns the count read.
    std::size_t read(void* buf, std::size_t n, const ChunkInfo* within = nullptr);

    /// Descends into a chunk. For RiffFind::Next the chunk at the current position is read into
    /// `chunk`; otherwise the search starts at the current position, compares chunk.id (Chunk)
    /// or chunk.formType (Riff, List) and skips other chunks. With a parent the chunk must lie
    /// inside the parent's data; the search ends at the parent's end (NotFound). On Ok the
    /// position is at the chunk's data (past the form type for RIFF/LIST) and `chunk` holds it;
    /// on failure `chunk` keeps what the caller asked for.
    RiffStatus descend(ChunkInfo& chunk, const ChunkInfo* parent = nullptr, RiffFind find = RiffFind::Next);

    /// Moves past the chunk's data and pad byte. A chunk made by RiffWriter::createChunk first
    /// gets its real size written (and a pad byte when that size is odd).
    RiffStatus ascend(ChunkInfo& chunk);

    /// The byte source or sink behind a stream (memory or a file); an implementation detail.
    struct Io {
        virtual ~Io() = default;
        virtual std::size_t readAt(std::int64_t pos, void* buf, std::size_t n) = 0;
        virtual std::size_t writeAt(std::int64_t pos, const void* buf, std::size_t n) = 0;
        virtual std::int64_t size() const = 0;
        virtual bool flush() { return true; }
    };

protected:
    std::unique_ptr<Io> io_;
    std::int64_t pos_ = 0;

private:
    RiffStatus readHeader(std::int64_t at, std::int64_t limit, ChunkInfo& out);
};

/// Reads RIFF data from a file (buffered, through platform::File) or from a block of memory.
class RiffReader final : public RiffStream {
public:
    RiffReader() = default;
    ~RiffReader() override = default;
    RiffReader(const RiffReader&) = delete;
    RiffReader& operator=(const RiffReader&) = delete;

    /// Opens a file for reading (path as the game spells it; see platform::resolvePath).
    bool openFile(std::string_view path);
    /// Reads from a copy of the bytes that the reader owns.
    void openMemory(std::vector<std::uint8_t> bytes);
    /// Reads from memory the caller owns and keeps unchanged until close().
    void openMemoryView(const void* data, std::size_t n);
    void close();
};

/// Writes a RIFF file. The file is opened for reading and writing, so chunks already written can
/// be found again with descend() and patched.
class RiffWriter final : public RiffStream {
public:
    RiffWriter() = default;
    ~RiffWriter() override;
    RiffWriter(const RiffWriter&) = delete;
    RiffWriter& operator=(const RiffWriter&) = delete;

    /// Creates (or truncates) the file. False when it cannot be created.
    bool create(std::string_view path);
    /// Writes a chunk header at the current position: chunk.id (set to "RIFF" or "LIST" by the
    /// caller for a container, whose chunk.formType is then written too) and chunk.size as a
    /// placeholder. The position is left at the data; ascend() writes the real size.
    RiffStatus createChunk(ChunkInfo& chunk);
    /// Writes n bytes at the current position. Returns the count written.
    std::size_t write(const void* buf, std::size_t n);
    /// Flushes and closes. False when some write failed since create().
    bool close();

private:
    bool failed_ = false;
};

/// Executable-module resources do not exist on this system: the lookup always reports "not
/// found" (false) and leaves `out` untouched. Kept so that loaders keep their fall-back path.
bool loadModuleResource(std::string_view name, std::string_view type, std::vector<std::uint8_t>* out);

} // namespace platform::audio
