#pragma once
// An ARGB image in memory as a texture the effects sample, for the effect tests and the pixel VM
// benchmark (which include it without the test framework).
#include "platform/gpu/effect/ShaderEffect.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace effecttest {

/// An ARGB image usable as a texture.
struct Image : platform::gpu::SampledTexture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    Image() = default;
    Image(int w, int h, std::vector<std::uint32_t> px) : width(w), height(h), pixels(std::move(px)) {}
    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y * width + x)]; }
    platform::gpu::TextureView textureView() const override {
        platform::gpu::TextureView v;
        v.argb = pixels.data();
        v.width = width;
        v.height = height;
        v.pitchPixels = width;
        return v;
    }
};

/// A deterministic image with varied colours and alpha.
inline Image noiseImage(int w, int h, std::uint32_t seed) {
    Image img(w, h, std::vector<std::uint32_t>(std::size_t(w * h)));
    std::uint32_t s = seed;
    for (auto& p : img.pixels) {
        s = s * 1664525u + 1013904223u;
        p = s;
    }
    return img;
}

} // namespace effecttest
