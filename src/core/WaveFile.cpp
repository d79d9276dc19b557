/*
 * Reads and writes WAVE data held in files, module resources, archive members or memory. RIFF
 * sources all reach openReaderOn, where readMMIO enters the outer chunk and takes the format and
 * resetFile then descends into the "data" chunk; read hands out its bytes and counts chunk.size
 * down. Plain memory skips the chunks and needs only a start, a cursor and the caller's format.
 * Writing runs through open, writeHeader, resetFile and write, and the file is complete only once
 * close has succeeded.
 */
#include "core/WaveFile.h"

#include "core/GameFile.h"

#include <algorithm>
#include <cstring>

namespace audio = platform::audio;

namespace {

constexpr std::uint32_t kFormWave = audio::fourCC("WAVE");
constexpr std::uint32_t kChunkFmt = audio::fourCC("fmt ");
constexpr std::uint32_t kChunkData = audio::fourCC("data");
constexpr std::uint32_t kChunkFact = audio::fourCC("fact");

// Puts the low byte first whatever the machine's own byte order: the bytes 0x12 0x00 give 18.
std::uint16_t le16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | (p[1] << 8));
}

// Descends into the outer "RIFF" chunk of form "WAVE" at the start of the stream. Writers that
// stream (size 0xFFFFFFFF) or slip often give it a size that runs past the end of the file; the
// chunk is then taken to end with the file, as other readers do. Every chunk inside is still
// checked against that end.
bool descendIntoRiff(audio::RiffStream& s, audio::ChunkInfo& riff) {
    // A chunk that opens normally decides the matter at once: another id or form is refused, and
    // the repair below is not tried.
    if (s.descend(riff) == audio::RiffStatus::Ok)
        return riff.id == audio::kChunkRiff && riff.formType == kFormWave;
    std::uint8_t head[12] = {};
    if (!s.seek(0) || s.read(head, sizeof head) != sizeof head)
        return false;
    auto le32 = [&](int at) {
        return std::uint32_t(head[at]) | (std::uint32_t(head[at + 1]) << 8) |
               (std::uint32_t(head[at + 2]) << 16) | (std::uint32_t(head[at + 3]) << 24);
    };
    // The size field does not count the 8 bytes of id and size before it. A file of 1000 bytes
    // therefore has 992 available, and a header claiming 0xFFFFFFFF is cut to 992.
    const std::int64_t available = s.size() - 8;
    // A size that fits the file means that descend failed for some other reason, so only a size
    // that is too large is repaired.
    if (le32(0) != audio::kChunkRiff || le32(8) != kFormWave || std::int64_t(le32(4)) <= available)
        return false;
    riff = audio::ChunkInfo{};
    riff.id = audio::kChunkRiff;
    riff.formType = kFormWave;
    riff.dataOffset = 8;
    riff.size = std::uint32_t(std::min<std::int64_t>(available, 0xFFFFFFFF));
    // Leaves the stream just behind the form type, at the first inner chunk: 4 bytes each of id,
    // size and form make 12.
    return s.seek(12);
}

} // namespace

WaveFile::~WaveFile() {
    // The result is lost here, so a caller that must know whether a written file was finished
    // calls close itself.
    close();
}

audio::RiffStream* WaveFile::stream() {
    if (reader)
        return reader.get();
    return writer.get();
}

// format points either into ownedFormat or at a record of the caller's, so both are cleared
// together and no pointer to a deleted record remains.
void WaveFile::dropFormat() {
    ownedFormat.reset();
    format = nullptr;
}

// ---- reading ---------------------------------------------------------------------------------

HRESULT WaveFile::readMMIO() {
    audio::RiffStream* s = stream();
    if (!s)
        return kWaveNotOpen;
    riffChunk = audio::ChunkInfo{};
    if (!descendIntoRiff(*s, riffChunk))
        return E_FAIL;

    chunk = audio::ChunkInfo{};
    chunk.id = kChunkFmt;
    // The search is bounded by the outer chunk. A "fmt " chunk shorter than the base fields is
    // refused before anything is read from it.
    if (s->descend(chunk, &riffChunk, audio::RiffFind::Chunk) != audio::RiffStatus::Ok ||
        chunk.size < audio::WaveFormat::kBaseBytes)
        return E_FAIL;

    // Every read stays inside the "fmt " chunk: a short chunk fails instead of taking the bytes
    // of whatever follows it.
    std::uint8_t base[audio::WaveFormat::kBaseBytes] = {};
    if (s->read(base, sizeof base, &chunk) != sizeof base)
        return E_FAIL;
    auto fmt = std::make_unique<audio::WaveFormat>();
    audio::WaveFormat::parse(base, sizeof base, fmt.get());
    // Formats other than PCM carry a 16-bit count after the base fields and then that many extra
    // bytes. For PCM, anything left in the chunk is skipped by the ascend below.
    if (fmt->formatTag != audio::kFormatPcm) {
        std::uint8_t extraSize[2] = {};
        if (s->read(extraSize, sizeof extraSize, &chunk) != sizeof extraSize)
            return E_FAIL;
        fmt->extra.resize(le16(extraSize));
        if (s->read(fmt->extra.data(), fmt->extra.size(), &chunk) != fmt->extra.size())
            return E_FAIL;
    }
    if (s->ascend(chunk) != audio::RiffStatus::Ok)
        return E_FAIL;
    // The format is published only after every step has succeeded, so a failed read leaves no
    // half-filled one behind.
    ownedFormat = std::move(fmt);
    format = ownedFormat.get();
    return S_OK;
}

// Puts reading back to the first sample byte, or, for a file being written, opens the "data" chunk
// that write fills.
HRESULT WaveFile::resetFile() {
    if (fromMemory) {
        cursor = data;
        return S_OK;
    }
    audio::RiffStream* s = stream();
    if (!s)
        return kWaveNotOpen;
    if (mode == kModeRead) {
        // Starts again behind the form type, which takes the first 4 bytes of the chunk's data.
        // The new descend also restores the full chunk.size that read had counted down.
        if (!s->seek(riffChunk.dataOffset + 4))
            return E_FAIL;
        chunk = audio::ChunkInfo{};
        chunk.id = kChunkData;
        if (s->descend(chunk, &riffChunk, audio::RiffFind::Chunk) != audio::RiffStatus::Ok)
            return E_FAIL;
        return S_OK;
    }
    chunk = audio::ChunkInfo{};
    chunk.id = kChunkData;
    return writer->createChunk(chunk) == audio::RiffStatus::Ok ? S_OK : E_FAIL;
}

HRESULT WaveFile::openReaderOn(std::unique_ptr<audio::RiffReader> opened) {
    reader = std::move(opened);
    // Must come before resetFile, which seeks and searches by the riffChunk filled in here.
    if (HRESULT hr = readMMIO(); FAILED(hr)) {
        close();
        return hr;
    }
    const HRESULT hr = resetFile();
    // size keeps the whole length of the sample data, while chunk.size shrinks with each read.
    if (SUCCEEDED(hr))
        size = chunk.size;
    return hr;
}

HRESULT WaveFile::open(const char* fileName, const audio::WaveFormat* fmt, std::uint32_t openMode) {
    if (!fileName)
        return E_INVALIDARG;
    close();
    dropFormat();
    mode = openMode;
    fromMemory = false;
    size = 0;

    if (mode == kModeWrite) {
        if (!fmt)
            return E_INVALIDARG;
        auto w = std::make_unique<audio::RiffWriter>();
        if (!w->create(fileName))
            return E_FAIL;
        // The writer is kept only once its file has been created, so after a failed create close
        // has nothing to finish.
        writer = std::move(w);
        if (HRESULT hr = writeHeader(*fmt); FAILED(hr))
            return hr;
        return resetFile();
    }

    auto r = std::make_unique<audio::RiffReader>();
    if (!r->openFile(fileName)) {
        // A missing loose file falls back to a resource of the executable module.
        std::vector<std::uint8_t> bytes;
        // The resource type "WAVE" is tried first, then "WAV"; an empty resource counts as a
        // failure.
        if (!audio::loadModuleResource(fileName, "WAVE", &bytes) &&
            !audio::loadModuleResource(fileName, "WAV", &bytes))
            return E_FAIL;
        if (bytes.empty())
            return E_FAIL;
        r->openMemory(std::move(bytes));
    }
    return openReaderOn(std::move(r));
}

HRESULT WaveFile::openFromBytes(std::vector<std::uint8_t> bytes) {
    close();
    dropFormat();
    mode = kModeRead;
    fromMemory = false;
    size = 0;
    auto r = std::make_unique<audio::RiffReader>();
    r->openMemory(std::move(bytes));
    return openReaderOn(std::move(r));
}

HRESULT WaveFile::openFromArchive(GobArchive* archive, const char* name) {
    mode = kModeRead;
    fromMemory = false;
    if (!name)
        return E_INVALIDARG;
    close();
    dropFormat();
    size = 0;
    if (!archive)
        return E_FAIL;
    std::optional<std::vector<std::uint8_t>> bytes = readGameFile(name, archive);
    if (!bytes)
        return E_FAIL;
    // The member's bytes are moved on, not copied, and from here are treated like any other
    // complete WAVE file.
    return openFromBytes(std::move(*bytes));
}

// Takes bare sample bytes without any RIFF header, which is why the format comes from the caller.
// Neither the bytes nor the format is copied: both must outlive their use here.
HRESULT WaveFile::openFromMemory(const std::uint8_t* bytes, std::uint32_t n, const audio::WaveFormat* fmt,
                                 std::uint32_t openMode) {
    if (openMode != kModeRead)
        return E_NOTIMPL;
    close();
    dropFormat();
    mode = kModeRead;
    fromMemory = true;
    data = bytes;
    cursor = bytes;
    dataSize = n;
    size = n;
    format = fmt;
    return S_OK;
}

HRESULT WaveFile::read(std::uint8_t* buffer, std::uint32_t count, std::uint32_t* bytesRead) {
    if (fromMemory) {
        if (!data)
            return kWaveNotOpen;
        if (!buffer || !bytesRead)
            return E_INVALIDARG;
        // With 100 bytes in all and the cursor at 80, a request for 64 gives 20. The next one
        // gives 0 and still S_OK, so the end shows in bytesRead and not in the result.
        const std::uint32_t left = dataSize - std::uint32_t(cursor - data);
        const std::uint32_t n = std::min(count, left);
        std::memcpy(buffer, cursor, n);
        // The cursor moves on, so consecutive reads give consecutive bytes.
        cursor += n;
        *bytesRead = n;
        return S_OK;
    }
    if (!reader)
        return kWaveNotOpen;
    if (!buffer || !bytesRead)
        return E_INVALIDARG;
    *bytesRead = 0;
    // Limits the read to what is left of the "data" chunk, so chunks that follow it are never
    // handed out as sound.
    const std::uint32_t n = std::min(count, chunk.size);
    if (reader->read(buffer, n) != n)
        return E_FAIL;
    chunk.size -= n;
    *bytesRead = n;
    return S_OK;
}

// ---- writing ---------------------------------------------------------------------------------

HRESULT WaveFile::writeHeader(const audio::WaveFormat& fmt) {
    riffChunk = audio::ChunkInfo{};
    riffChunk.id = audio::kChunkRiff;
    riffChunk.formType = kFormWave;
    if (writer->createChunk(riffChunk) != audio::RiffStatus::Ok)
        return E_FAIL;

    audio::ChunkInfo fmtChunk;
    fmtChunk.id = kChunkFmt;
    // A format other than PCM is filled up with zeros to the full record length, so that its
    // extra-size field is there even when toBytes gives less.
    std::vector<std::uint8_t> record = fmt.toBytes();
    if (fmt.formatTag != audio::kFormatPcm && record.size() < audio::WaveFormat::kRecordBytes)
        record.resize(audio::WaveFormat::kRecordBytes, 0);
    if (writer->createChunk(fmtChunk) != audio::RiffStatus::Ok ||
        writer->write(record.data(), record.size()) != record.size() ||
        writer->ascend(fmtChunk) != audio::RiffStatus::Ok)
        return E_FAIL;

    audio::ChunkInfo factChunk;
    factChunk.id = kChunkFact;
    // Holds the place of the sample count; close overwrites these 4 bytes.
    const std::uint8_t unknownCount[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    if (writer->createChunk(factChunk) != audio::RiffStatus::Ok ||
        writer->write(unknownCount, sizeof unknownCount) != sizeof unknownCount ||
        writer->ascend(factChunk) != audio::RiffStatus::Ok)
        return E_FAIL;
    return S_OK;
}

HRESULT WaveFile::write(std::uint32_t count, const std::uint8_t* buffer, std::uint32_t* bytesWritten) {
    if (fromMemory)
        return E_NOTIMPL;
    if (!writer)
        return kWaveNotOpen;
    if (!buffer || !bytesWritten)
        return E_INVALIDARG;
    *bytesWritten = 0;
    // The count actually written is reported even when it falls short and the call fails.
    const std::size_t n = writer->write(buffer, count);
    *bytesWritten = std::uint32_t(n);
    return n == count ? S_OK : E_FAIL;
}

// Ends whichever stream is open and gives S_OK when there is none, so the open functions can call
// it first. The format and size are left alone; the open functions reset them.
HRESULT WaveFile::close() {
    if (reader) {
        reader->close();
        reader.reset();
        return S_OK;
    }
    if (!writer)
        return S_OK;
    // The inner chunk is ended before the outer one that contains it.
    if (writer->ascend(chunk) != audio::RiffStatus::Ok || writer->ascend(riffChunk) != audio::RiffStatus::Ok)
        return E_FAIL;
    // The sample count of the "fact" chunk is written as 0 once the data is complete.
    audio::ChunkInfo riff;
    audio::ChunkInfo fact;
    fact.id = kChunkFact;
    const std::uint8_t zero[4] = {0, 0, 0, 0};
    // Walks in again from the start of the file to reach the "fact" chunk. Four bytes replace
    // four, so nothing behind them moves.
    if (!writer->seek(0) || writer->descend(riff) != audio::RiffStatus::Ok ||
        writer->descend(fact, &riff, audio::RiffFind::Chunk) != audio::RiffStatus::Ok ||
        writer->write(zero, sizeof zero) != sizeof zero || writer->ascend(fact) != audio::RiffStatus::Ok ||
        writer->ascend(riff) != audio::RiffStatus::Ok)
        return E_FAIL;
    if (!writer->close())
        return E_FAIL;
    writer.reset();
    return S_OK;
}
