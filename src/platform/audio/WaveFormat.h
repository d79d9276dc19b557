#pragma once
// The wave format record that describes sample data: the 16 bytes of a PCM "fmt " chunk, the
// 16-bit extra size of the extended record and its extra bytes. All values are little-endian in
// a file.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::audio {

inline constexpr std::uint16_t kFormatPcm = 1;

struct WaveFormat {
    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t samplesPerSec = 0;
    std::uint32_t avgBytesPerSec = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
    /// The bytes after the 18-byte record; the record's extra size is extra.size().
    std::vector<std::uint8_t> extra;

    static constexpr std::size_t kBaseBytes = 16;   ///< the PCM record
    static constexpr std::size_t kRecordBytes = 18; ///< the record with its extra size

    /// A PCM format with consistent block alignment and byte rate.
    static WaveFormat pcm(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits);

    /// Reads the 16 base bytes from `bytes` (at least 16 must be given; false otherwise). When
    /// 18 or more bytes are given, the extra size follows and that many extra bytes are taken,
    /// but never more than `n` holds (false when they are cut short).
    static bool parse(const std::uint8_t* bytes, std::size_t n, WaveFormat* out);

    /// The record as stored in a "fmt " chunk: 16 bytes for PCM without extra bytes, else 18
    /// plus the extra bytes.
    std::vector<std::uint8_t> toBytes() const;

    bool operator==(const WaveFormat&) const = default;
};

} // namespace platform::audio
