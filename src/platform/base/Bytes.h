#pragma once
// Little-endian integers in byte buffers, as the layer's file formats store them (RIFF chunks,
// wave formats, bitmap and targa headers, archives).
//
// The readers and writers take a pointer to the first byte and do no bounds checking: callers
// check that the two or four bytes lie inside their buffer first. All functions are pure and may
// be called from any thread.
#include <cstdint>
#include <vector>

namespace platform {

/// The 16-bit little-endian number in p[0], p[1].
inline std::uint16_t readLe16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | (p[1] << 8));
}

/// The 32-bit little-endian number in p[0] .. p[3].
inline std::uint32_t readLe32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

/// Stores v little-endian in p[0] .. p[3].
inline void writeLe32(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}

/// Appends v little-endian (two bytes) to out.
inline void appendLe16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}

/// Appends v little-endian (four bytes) to out.
inline void appendLe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    appendLe16(out, std::uint16_t(v));
    appendLe16(out, std::uint16_t(v >> 16));
}

} // namespace platform
