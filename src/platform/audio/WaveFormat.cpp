/*
 * Converts a wave format between its struct and the little-endian record, with parse and toBytes
 * walking the same field order.
 */
#include "platform/audio/WaveFormat.h"

#include "platform/base/Bytes.h"

namespace platform::audio {

WaveFormat WaveFormat::pcm(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
    WaveFormat f;
    f.formatTag = kFormatPcm;
    f.channels = channels;
    f.samplesPerSec = rate;
    f.bitsPerSample = bits;
    // For 16-bit stereo at 44100 Hz this gives 4 bytes a frame, so 176400 a second.
    f.blockAlign = std::uint16_t(channels * bits / 8);
    f.avgBytesPerSec = rate * f.blockAlign;
    return f;
}

bool WaveFormat::parse(const std::uint8_t* bytes, std::size_t n, WaveFormat* out) {
    if (!bytes || !out || n < kBaseBytes)
        return false;
    // Filled locally, so out stays untouched when the extra bytes turn out cut short.
    WaveFormat f;
    f.formatTag = readLe16(bytes);
    f.channels = readLe16(bytes + 2);
    f.samplesPerSec = readLe32(bytes + 4);
    f.avgBytesPerSec = readLe32(bytes + 8);
    f.blockAlign = readLe16(bytes + 12);
    f.bitsPerSample = readLe16(bytes + 14);
    // With 17 bytes the size field is incomplete and is ignored; from 18 on the subtraction below
    // cannot wrap.
    if (n >= kRecordBytes) {
        const std::size_t extra = readLe16(bytes + 16);
        if (extra > n - kRecordBytes)
            return false;
        f.extra.assign(bytes + kRecordBytes, bytes + kRecordBytes + extra);
    }
    *out = std::move(f);
    return true;
}

std::vector<std::uint8_t> WaveFormat::toBytes() const {
    std::vector<std::uint8_t> v;
    v.reserve(kRecordBytes + extra.size());
    appendLe16(v, formatTag);
    appendLe16(v, channels);
    appendLe32(v, samplesPerSec);
    appendLe32(v, avgBytesPerSec);
    appendLe16(v, blockAlign);
    appendLe16(v, bitsPerSample);
    // Any other tag gets the size field even when it is 0.
    if (formatTag != kFormatPcm || !extra.empty()) {
        appendLe16(v, std::uint16_t(extra.size()));
        v.insert(v.end(), extra.begin(), extra.end());
    }
    return v;
}

} // namespace platform::audio
