#include "platform/audio/WaveFormat.h"

namespace platform::audio {

namespace {
std::uint16_t le16(const std::uint8_t *p) {
    return std::uint16_t(p[0] | (p[1] << 8));
}
std::uint32_t le32(const std::uint8_t *p) {
    return std::uint32_t(le16(p)) | (std::uint32_t(le16(p + 2)) << 16);
}
void put16(std::vector<std::uint8_t> &v, std::uint16_t x) {
    v.push_back(std::uint8_t(x));
    v.push_back(std::uint8_t(x >> 8));
}
void put32(std::vector<std::uint8_t> &v, std::uint32_t x) {
    put16(v, std::uint16_t(x));
    put16(v, std::uint16_t(x >> 16));
}
} // namespace

WaveFormat WaveFormat::pcm(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
    WaveFormat f;
    f.formatTag = kFormatPcm;
    f.channels = channels;
    f.samplesPerSec = rate;
    f.bitsPerSample = bits;
    f.blockAlign = std::uint16_t(channels * bits / 8);
    f.avgBytesPerSec = rate * f.blockAlign;
    return f;
}

bool WaveFormat::parse(const std::uint8_t *bytes, std::size_t n, WaveFormat *out) {
    if (!bytes || !out || n < kBaseBytes)
        return false;
    WaveFormat f;
    f.formatTag = le16(bytes);
    f.channels = le16(bytes + 2);
    f.samplesPerSec = le32(bytes + 4);
    f.avgBytesPerSec = le32(bytes + 8);
    f.blockAlign = le16(bytes + 12);
    f.bitsPerSample = le16(bytes + 14);
    if (n >= kRecordBytes) {
        const std::size_t extra = le16(bytes + 16);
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
    put16(v, formatTag);
    put16(v, channels);
    put32(v, samplesPerSec);
    put32(v, avgBytesPerSec);
    put16(v, blockAlign);
    put16(v, bitsPerSample);
    if (formatTag != kFormatPcm || !extra.empty()) {
        put16(v, std::uint16_t(extra.size()));
        v.insert(v.end(), extra.begin(), extra.end());
    }
    return v;
}

} // namespace platform::audio
