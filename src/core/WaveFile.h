#pragma once
// A RIFF WAVE file: its format record and its sample data, read from a loose file, from a member
// of the resource archive or from bytes in memory, and a writer that produces such a file.
//
// Reading: open() or openFromArchive() walks the chunks ("RIFF" of form "WAVE", its "fmt " chunk,
// then the "data" chunk) and leaves the reader on the first sample byte; read() copies samples and
// never gives more than the data chunk holds. Every chunk size is checked against its parent and
// the file, so a damaged file fails to open instead of being read past its end.
//
// Writing: open() in kModeWrite writes the header ("RIFF"/"WAVE", "fmt ", "fact", "data"),
// write() appends samples and close() fixes the chunk sizes.
//
// Every operation answers an HRESULT: S_OK, E_FAIL (file operation failed), E_INVALIDARG (missing
// name or buffer), kWaveNotOpen (nothing open) or E_NOTIMPL (unsupported combination). One object
// per file; main thread only.
#include "platform/audio/Riff.h"
#include "platform/audio/WaveFormat.h"
#include "platform/base/Result.h"

#include <cstdint>
#include <memory>
#include <vector>

class GobArchive;

/// Answer of the reader's operations while no file is open.
inline constexpr HRESULT kWaveNotOpen = static_cast<HRESULT>(0x800401F0u);

class WaveFile {
public:
    static constexpr std::uint32_t kModeRead = 1;
    static constexpr std::uint32_t kModeWrite = 2;

    WaveFile() = default;
    /// Closes the file (a writer finishes its header) and frees the format and any memory copy.
    ~WaveFile();
    WaveFile(const WaveFile&) = delete;
    WaveFile& operator=(const WaveFile&) = delete;

    /// kModeRead: opens the loose file (or, when it is missing, a module resource of that name,
    /// which this system never has), reads the format and positions on the data; format unused.
    /// kModeWrite: creates the file and writes the header for the given format.
    HRESULT open(const char* fileName, const platform::audio::WaveFormat* format, std::uint32_t mode);
    /// Reads the archive member into memory and reads it as a WAVE. A missing member is E_FAIL;
    /// no loose file is tried.
    HRESULT openFromArchive(GobArchive* archive, const char* name);
    /// Reads a WAVE held in the given bytes (the reader keeps its own copy).
    HRESULT openFromBytes(std::vector<std::uint8_t> bytes);
    /// Uses `size` bytes at `data` as the sample data with the given format; both stay the
    /// caller's and must outlive the reader. Only kModeRead (else E_NOTIMPL).
    HRESULT openFromMemory(const std::uint8_t* data, std::uint32_t size,
                           const platform::audio::WaveFormat* format, std::uint32_t mode);

    /// Byte size of the sample data.
    std::uint32_t getSize() const { return size; }
    /// The format of the open file (null before a successful open).
    const platform::audio::WaveFormat* getFormat() const { return format; }

    /// Copies up to count sample bytes into buffer; *bytesRead receives the count copied (0 at
    /// the end of the data).
    HRESULT read(std::uint8_t* buffer, std::uint32_t count, std::uint32_t* bytesRead);
    /// Reading: back to the first sample byte. Writing: starts the "data" chunk.
    HRESULT resetFile();
    /// Reading: closes. Writing: fixes the chunk sizes and the "fact" count, then closes; a failed
    /// step answers E_FAIL and leaves the file open.
    HRESULT close();
    /// Appends count sample bytes (writing only); *bytesWritten receives the count written.
    HRESULT write(std::uint32_t count, const std::uint8_t* buffer, std::uint32_t* bytesWritten);
    /// Reads the format from the open file: "RIFF" of form "WAVE", its "fmt " chunk of at least
    /// 16 bytes and, for a format other than PCM, the extra size and extra bytes.
    HRESULT readMMIO();

private:
    platform::audio::RiffStream* stream();
    HRESULT openReaderOn(std::unique_ptr<platform::audio::RiffReader> opened);
    HRESULT writeHeader(const platform::audio::WaveFormat& fmt);
    void dropFormat();

    const platform::audio::WaveFormat* format = nullptr;
    std::unique_ptr<platform::audio::WaveFormat> ownedFormat;
    std::unique_ptr<platform::audio::RiffReader> reader;
    std::unique_ptr<platform::audio::RiffWriter> writer;
    platform::audio::ChunkInfo chunk;
    platform::audio::ChunkInfo riffChunk;
    std::uint32_t size = 0;
    std::uint32_t mode = kModeRead;
    bool fromMemory = false;
    const std::uint8_t* data = nullptr;
    const std::uint8_t* cursor = nullptr;
    std::uint32_t dataSize = 0;
};
