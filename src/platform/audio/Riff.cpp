/*
 * Walks and writes chunked files through one cursor, pos_, which turns each request into an
 * absolute offset for an Io backend, so the walk does not care whether bytes come from memory or
 * from a file. Reading runs descend, read, ascend, and ascend leaves the cursor where the next
 * sibling's header starts. Writing runs createChunk, write, ascend, and ascend goes back to patch
 * the size from how far the cursor moved. Nested chunks must be ascended innermost first, since a
 * parent's size is measured from the same cursor.
 */
#include "platform/audio/Riff.h"

#include "platform/base/Bytes.h"

#include <algorithm>
#include <cstring>

namespace platform::audio {

namespace {

// A block of memory, owned or borrowed.
struct MemoryIo final : RiffStream::Io {
    // Stays empty for a borrowed block; data then points at the caller's memory instead of into
    // this vector.
    std::vector<std::uint8_t> owned;
    const std::uint8_t* data = nullptr;
    std::size_t n = 0;

    std::size_t readAt(std::int64_t pos, void* buf, std::size_t count) override {
        if (pos < 0 || std::uint64_t(pos) >= n)
            return 0;
        // pos is below n here, so the subtraction cannot wrap: with n = 10, pos = 8 and count = 4
        // this takes 2.
        const std::size_t take = std::min(count, n - std::size_t(pos));
        std::memcpy(buf, data + pos, take);
        return take;
    }
    // Writing nothing makes the callers see a short write and report failure.
    std::size_t writeAt(std::int64_t, const void*, std::size_t) override { return 0; }
    std::int64_t size() const override { return std::int64_t(n); }
};

// A file through platform::File. stdio buffers the bytes; the file's own position is tracked so
// that sequential reads and writes never seek, and a switch between reading and writing always
// seeks first, as stdio requires.
struct FileIo final : RiffStream::Io {
    File file;
    std::int64_t filePos = 0;
    std::int64_t fileSize = 0;
    enum class Last { None, Read, Write } last = Last::None;

    bool moveTo(std::int64_t pos, Last op) {
        // After an 8-byte read at 0 the tracked position is 8: a read at 8 goes straight through,
        // while a write at 8 still seeks because the operation changed. A failed seek leaves both
        // tracked values as they were.
        if (pos != filePos || (last != op && last != Last::None)) {
            if (!file.seek(pos, SEEK_SET))
                return false;
            filePos = pos;
        }
        last = op;
        return true;
    }
    std::size_t readAt(std::int64_t pos, void* buf, std::size_t count) override {
        if (pos < 0 || pos >= fileSize || !moveTo(pos, Last::Read))
            return 0;
        count = std::size_t(std::min<std::int64_t>(std::int64_t(count), fileSize - pos));
        const std::size_t got = file.read(buf, count);
        filePos += std::int64_t(got);
        return got;
    }
    std::size_t writeAt(std::int64_t pos, const void* buf, std::size_t count) override {
        if (pos < 0 || !moveTo(pos, Last::Write))
            return 0;
        const std::size_t put = file.write(buf, count);
        filePos += std::int64_t(put);
        // Patching a size field early in the file must not shrink the known size: 4 bytes written
        // at offset 4 of a 100-byte file leave it at 100.
        fileSize = std::max(fileSize, filePos);
        return put;
    }
    std::int64_t size() const override { return fileSize; }
    bool flush() override { return file.flush(); }
};

} // namespace

// ---- RiffStream: positions and reads ---------------------------------------------------------

std::int64_t RiffStream::size() const {
    return io_ ? io_->size() : 0;
}

std::int64_t RiffStream::tell() const {
    return io_ ? pos_ : 0;
}

bool RiffStream::seek(std::int64_t offset, int origin) {
    if (!io_)
        return false;
    std::int64_t base = 0;
    if (origin == SEEK_CUR)
        base = pos_;
    else if (origin == SEEK_END)
        base = io_->size();
    else if (origin != SEEK_SET)
        return false;
    const std::int64_t to = base + offset;
    if (to < 0 || to > io_->size())
        return false;
    pos_ = to;
    return true;
}

std::size_t RiffStream::read(void* buf, std::size_t n, const ChunkInfo* within) {
    if (!io_ || !buf)
        return 0;
    std::int64_t end = io_->size();
    if (within)
        end = std::min(end, within->dataEnd());
    // Only the end is bounded by the chunk; the position must already be in its data, as descend
    // leaves it. With data at 20 ... 30 and the position at 28, a request for 8 bytes yields 2.
    if (pos_ >= end)
        return 0;
    n = std::size_t(std::min<std::int64_t>(std::int64_t(n), end - pos_));
    const std::size_t got = io_->readAt(pos_, buf, n);
    pos_ += std::int64_t(got);
    return got;
}

// ---- RiffStream: the chunk walk --------------------------------------------------------------

// Reads and checks the header of the chunk at `at`; the chunk must end by `limit`.
RiffStatus RiffStream::readHeader(std::int64_t at, std::int64_t limit, ChunkInfo& out) {
    std::uint8_t head[12] = {};
    // Ending exactly at the limit is the normal end of a walk, while 1 to 7 leftover bytes are a
    // cut header. The start can also lie one past the limit, when an odd-sized last chunk lacks
    // its pad byte, and that counts as the end too.
    if (at + 8 > limit)
        return at >= limit ? RiffStatus::NotFound : RiffStatus::Corrupt;
    if (io_->readAt(at, head, 8) != 8)
        return RiffStatus::IoError;
    ChunkInfo c;
    c.id = readLe32(head);
    c.size = readLe32(head + 4);
    c.dataOffset = at + 8;
    // The end is computed in 64 bits, so even a size of 0xFFFFFFFF cannot wrap around and pass
    // this check.
    if (c.dataEnd() > limit)
        return RiffStatus::Corrupt;
    if (c.isContainer()) {
        if (c.size < 4)
            return RiffStatus::Corrupt;
        if (io_->readAt(at + 8, head + 8, 4) != 4)
            return RiffStatus::IoError;
        c.formType = readLe32(head + 8);
    }
    out = c;
    return RiffStatus::Ok;
}

RiffStatus RiffStream::descend(ChunkInfo& chunk, const ChunkInfo* parent, RiffFind find) {
    if (!io_)
        return RiffStatus::NotOpen;
    std::int64_t limit = io_->size();
    std::int64_t at = pos_;
    if (parent) {
        // Children of a container start after its form type.
        const std::int64_t first = parent->dataOffset + (parent->isContainer() ? 4 : 0);
        limit = std::min(limit, parent->dataEnd());
        // A position before the children is moved up to the first one; a later position is kept,
        // so repeated calls with the same parent continue from sibling to sibling.
        at = std::max(at, first);
    }
    // Each skip advances by at least the 8 header bytes, so the search ends. pos_ changes only on
    // a match, so a failed search leaves the cursor in place.
    for (;;) {
        ChunkInfo c;
        const RiffStatus st = readHeader(at, limit, c);
        if (st != RiffStatus::Ok)
            return st;
        bool match = true;
        switch (find) {
        case RiffFind::Next:
            break;
        case RiffFind::Chunk:
            match = c.id == chunk.id;
            break;
        case RiffFind::Riff:
            match = c.id == kChunkRiff && c.formType == chunk.formType;
            break;
        case RiffFind::List:
            match = c.id == kChunkList && c.formType == chunk.formType;
            break;
        }
        if (match) {
            chunk = c;
            pos_ = c.dataOffset + (c.isContainer() ? 4 : 0);
            return RiffStatus::Ok;
        }
        if (find == RiffFind::Next)
            return RiffStatus::NotFound;
        // Skip this chunk and its pad byte.
        at = c.dataEnd() + (c.size & 1);
    }
}

RiffStatus RiffStream::ascend(ChunkInfo& chunk) {
    if (!io_)
        return RiffStatus::NotOpen;
    if (chunk.created) {
        // The size is whatever lies between the data start and the cursor, so the cursor must be
        // at the end of the data when this is called. A RIFF chunk created at 0 holding one
        // 16-byte chunk has its data at 8 and the cursor at 36, giving 28.
        const std::int64_t end = std::max(pos_, chunk.dataOffset);
        const std::int64_t written = end - chunk.dataOffset;
        if (written > std::int64_t(UINT32_MAX))
            return RiffStatus::Corrupt;
        // The pad byte is not counted in this chunk's size, but the cursor moves past it, so an
        // enclosing chunk does count it.
        if (written & 1) {
            const std::uint8_t pad = 0;
            if (io_->writeAt(end, &pad, 1) != 1)
                return RiffStatus::IoError;
        }
        std::uint8_t sizeBytes[4];
        writeLe32(sizeBytes, std::uint32_t(written));
        if (io_->writeAt(chunk.dataOffset - 4, sizeBytes, 4) != 4)
            return RiffStatus::IoError;
        chunk.size = std::uint32_t(written);
        // From here on the chunk is treated like one that was read: another ascend only moves the
        // cursor and does not rewrite the size.
        chunk.created = false;
        pos_ = end + (written & 1);
        return RiffStatus::Ok;
    }
    // A missing pad byte after the file's last chunk is not an error.
    pos_ = std::min(chunk.dataEnd() + std::int64_t(chunk.size & 1), io_->size());
    if (pos_ < chunk.dataEnd())
        return RiffStatus::Corrupt;
    return RiffStatus::Ok;
}

// ---- RiffReader --------------------------------------------------------------------------------

bool RiffReader::openFile(std::string_view path) {
    // Closing first means that a failed open leaves the reader closed, not on the previous source.
    close();
    auto io = std::make_unique<FileIo>();
    if (!io->file.open(path, "rb"))
        return false;
    io->fileSize = io->file.size();
    if (io->fileSize < 0)
        return false;
    io_ = std::move(io);
    return true;
}

void RiffReader::openMemory(std::vector<std::uint8_t> bytes) {
    close();
    auto io = std::make_unique<MemoryIo>();
    io->owned = std::move(bytes);
    // Taken after the move, as the pointer must refer to the vector's final storage.
    io->data = io->owned.data();
    io->n = io->owned.size();
    io_ = std::move(io);
}

void RiffReader::openMemoryView(const void* data, std::size_t n) {
    close();
    auto io = std::make_unique<MemoryIo>();
    io->data = static_cast<const std::uint8_t*>(data);
    // A null block opens as an empty stream, so readAt returns before it touches the pointer.
    io->n = data ? n : 0;
    io_ = std::move(io);
}

void RiffReader::close() {
    io_.reset();
    pos_ = 0;
}

// ---- RiffWriter --------------------------------------------------------------------------------

RiffWriter::~RiffWriter() {
    // The result is lost here; a caller that needs to know whether the file was written must call
    // close() itself. Chunks not yet ascended keep their placeholder size.
    close();
}

bool RiffWriter::create(std::string_view path) {
    close();
    auto io = std::make_unique<FileIo>();
    if (!io->file.open(path, "w+b"))
        return false;
    io_ = std::move(io);
    failed_ = false;
    return true;
}

RiffStatus RiffWriter::createChunk(ChunkInfo& chunk) {
    if (!io_)
        return RiffStatus::NotOpen;
    std::uint8_t head[12];
    writeLe32(head, chunk.id);
    writeLe32(head + 4, chunk.size);
    std::size_t n = 8;
    if (chunk.isContainer()) {
        writeLe32(head + 8, chunk.formType);
        n = 12;
    }
    if (io_->writeAt(pos_, head, n) != n) {
        failed_ = true;
        return RiffStatus::IoError;
    }
    // For a container this is the form type's offset, not the cursor's, so ascend includes those 4
    // bytes in the size.
    chunk.dataOffset = pos_ + 8;
    chunk.created = true;
    pos_ += std::int64_t(n);
    return RiffStatus::Ok;
}

std::size_t RiffWriter::write(const void* buf, std::size_t n) {
    if (!io_ || !buf)
        return 0;
    const std::size_t put = io_->writeAt(pos_, buf, n);
    // The flag stays set until close() or the next create(), so a run of writes can be checked
    // once at the end.
    if (put != n)
        failed_ = true;
    pos_ += std::int64_t(put);
    return put;
}

bool RiffWriter::close() {
    if (!io_)
        return !failed_;
    // Flushing comes before the error check because buffered bytes may fail only when they reach
    // the file. It is also the left operand, so it runs even after an earlier failure.
    bool ok = io_->flush() && !failed_;
    // The cast holds because create() is what gives a writer its backend, and it installs a
    // FileIo.
    auto* fio = static_cast<FileIo*>(io_.get());
    ok = !fio->file.error() && ok;
    fio->file.close();
    io_.reset();
    pos_ = 0;
    failed_ = false;
    return ok;
}

bool loadModuleResource(std::string_view, std::string_view, std::vector<std::uint8_t>*) {
    return false;
}

} // namespace platform::audio
